// Small shared services.
#pragma once

#include <QString>
#include <chrono>

namespace Misc {

// The message for a registry (Win32) error code.
QString strRegErrorText(long lCode);

// The fixed cipher key of this build, shared by every program.
QString strFixedKey();
QString strEncryptPassword(const QString &strPassword);
QString strDecryptPassword(const QString &strStored);

// The text with each written backslash-n (the two characters \ and n) turned into
// CR LF.
QString strExpandLineBreaks(const QString &strText);

// The text without the blanks at its ends; a TAB or a line break is no blank here.
QString strTrimBlanks(const QString &strText);

// A mail-profile key name with its "[" escapes decoded. Raises pw::RuntimeError (5)
// for an escape cut short by the end of the name or a code outside 0 to 255.
QString strDecodeProfileName(const QString &strName);

// The platform id: always 2 (the NT family), so the NT mail-profile key is used.
qint16 iGetPlatformId();

// Waits the given number of seconds on a monotonic clock, delivering the program's
// pending events on every pass (event handlers may run inside the pause).
void vPauseSeconds(double dSeconds);

// Plays a wave file synchronously; up to 4 attempts, each failure followed by a
// pause (1 second; tests shorten it). Failures are not reported.
inline constexpr std::chrono::milliseconds kWavePlayPause{1000};
void vPlayWaveFile(const QString &strFileName, std::chrono::milliseconds pause = kWavePlayPause);

} // namespace Misc
