// xchgsentry: checks the requested simple-MAPI profiles once and reports their results.
#include "checkers/smapi/modMAPICheck.h"
#include "platform/Ending.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Boxes need a display; without one they go to standard error.
    pw::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("xchgsentry"));
    pw::installMessageBoxes();
    pw::catchEndSignals();
    modMAPICheck::Main([] { return pw::stopRequested(); });
    return 0;
}
