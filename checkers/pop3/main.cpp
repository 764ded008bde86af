// popsentry: checks the requested POP3 profiles once and reports their results.
#include "checkers/pop3/modPOP3Check.h"
#include "checkers/run/CheckerHelp.h"
#include "platform/boxes/PluginMessageBoxes.h"
#include "platform/core/Ending.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"

#include <memory>

int main(int argc, char *argv[])
{
    if (checkrun::bAnswerHelp(
            argc, argv, "popsentry", "Checks the requested POP3 profiles once and reports their results."))
        return 0;
    // Asked to end, the run stops between profiles, never inside a check.
    pw::catchEndSignals();
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    QCoreApplication::setApplicationName(QStringLiteral("popsentry"));
    // No application object and no GUI library until a box needs a display.
    std::unique_ptr<QCoreApplication> application;
    pw::installPluginMessageBoxes(argc, argv, application);
    popsentry::modPOP3Check::Main([] { return pw::stopRequested(); });
    return pw::endProgramWithBoxes(application, 0);
}
