// popsentry: checks the requested POP3 profiles once and reports their results.
#include "checkers/pop3/modPOP3Check.h"
#include "platform/Ending.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <optional>

int main(int argc, char *argv[])
{
    // Asked to end, the run stops between profiles, never inside a check.
    pw::catchEndSignals();
    QCoreApplication::setApplicationName(QStringLiteral("popsentry"));
    // No application object until a box needs a display: a run with nothing to do,
    // or one without a display, starts in a few milliseconds.
    std::optional<QApplication> app;
    pw::installLazyMessageBoxes([&] { app.emplace(argc, argv); });
    modPOP3Check::Main([] { return pw::stopRequested(); });
    return 0;
}
