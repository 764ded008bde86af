// startgate: runs at log-on; starts the notifier, or offers to configure first.
#include "loader/modLoader.h"
#include "platform/core/Display.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "widgets/ProgramEnd.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    // Without a display it still starts the notifier; only the first-launch window
    // needs one.
    const pw::DisplayChoice display = pw::chooseDisplay();
    pw::PlatformArguments qtArguments(argc, argv, display);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("startgate"));
    pw::installMessageBoxes(display);
    // The whole command line is one argument text.
    const QString commandLine = QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    return pw::endWindowProgram(startgate::modLoader::Main(commandLine, display.visible));
}
