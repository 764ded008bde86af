// cdosentry: checks the requested CDO profiles once and reports their results.
#include "checkers/cdo/modCDOCheck.h"
#include "platform/Ending.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <optional>

int main(int argc, char *argv[])
{
    // Asked to end, the run stops between profiles, never inside a check.
    pw::catchEndSignals();
    QCoreApplication::setApplicationName(QStringLiteral("cdosentry"));
    // No application object until a box needs a display.
    std::optional<QApplication> app;
    pw::installLazyMessageBoxes([&] { app.emplace(argc, argv); });
    modCDOCheck::Main([] { return pw::stopRequested(); });
    return 0;
}
