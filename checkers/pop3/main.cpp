// popsentry: checks the requested POP3 profiles once and reports their results.
#include "checkers/pop3/modPOP3Check.h"
#include "platform/Ending.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Boxes need a display; without one they go to standard error.
    pw::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("popsentry"));
    pw::installMessageBoxes();
    pw::catchEndSignals();
    modPOP3Check::Main([] { return pw::stopRequested(); });
    return 0;
}
