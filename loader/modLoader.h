// The loader's decisions at log-on: start the notifier, offer the first-launch
// window, or end.
#pragma once

#include <QString>

namespace startgate {

namespace modLoader {

// The text table: eight built-in texts, no language keys.
struct Messages {
    QString strCaption;
    QString strAttention;
    QString strMessage;
    QString strStopNotify;
    QString strNo;
    QString strNoTip;
    QString strYes;
    QString strYesTip;
};
Messages vLoadDefaultMessages();

// Set by "Yes", cleared by "No" and by the window's load: decide again afterwards.
extern bool bCheckAgain;

// The whole argument text, turned to upper case, is "MANUAL".
bool bIsManual(const QString &strCommandLine);

// Reads ConfNumber: profiles exist when it is greater than 0.
bool bProfilesExist();

// An ordinary file of exactly that name exists.
bool bIsProgramFile(const QString &strFile);

// The whole program. Without windows (no display) the first-launch question goes
// to standard error and is answered "No". Returns the exit status.
int Main(const QString &strCommandLine, bool bCanShowWindows);

} // namespace modLoader

} // namespace startgate
