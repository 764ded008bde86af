// Small shared services.
#pragma once

#include <QString>

namespace Misc {

// The message for a registry (Win32) error code.
QString strRegErrorText(long lCode);

// The fixed cipher key of this build, shared by every program.
QString strFixedKey();
QString strEncryptPassword(const QString &strPassword);
QString strDecryptPassword(const QString &strStored);

} // namespace Misc
