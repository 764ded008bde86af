// xchgsentry: checks the requested simple-MAPI profiles once and reports their results.
#include "checkers/smapi/modMAPICheck.h"
#include "platform/Ending.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <optional>

int main(int argc, char *argv[])
{
    // Asked to end, the run stops between profiles, never inside a check.
    pw::catchEndSignals();
    QCoreApplication::setApplicationName(QStringLiteral("xchgsentry"));
    // No application object until a box needs a display.
    std::optional<QApplication> app;
    pw::installLazyMessageBoxes([&] { app.emplace(argc, argv); });
    modMAPICheck::Main([] { return pw::stopRequested(); });
    return 0;
}
