// xchgsentry: checks the requested simple-MAPI profiles once and reports their results.
#include "checkers/smapi/modMAPICheck.h"
#include "platform/core/Ending.h"
#include "platform/boxes/PluginMessageBoxes.h"
#include "platform/files/SafeRewrite.h"
#include "platform/core/TerminateHandler.h"

#include <memory>

int main(int argc, char *argv[])
{
    // Asked to end, the run stops between profiles, never inside a check.
    pw::catchEndSignals();
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    QCoreApplication::setApplicationName(QStringLiteral("xchgsentry"));
    // No application object and no GUI library until a box needs a display.
    std::unique_ptr<QCoreApplication> application;
    pw::installPluginMessageBoxes(argc, argv, application);
    xchgsentry::modMAPICheck::Main([] { return pw::stopRequested(); });
    return 0;
}
