// cdosentry: checks the requested CDO profiles once and reports their results.
#include "checkers/cdo/modCDOCheck.h"
#include "platform/Ending.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Boxes need a display; without one they go to standard error.
    pw::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cdosentry"));
    pw::installMessageBoxes();
    pw::catchEndSignals();
    modCDOCheck::Main([] { return pw::stopRequested(); });
    return 0;
}
