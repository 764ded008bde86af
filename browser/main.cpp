// boxglance: the mailbox browser of one profile, chosen by "/PROFILE:" and its number
// or by the profile chooser.
#include "browser/modMain.h"
#include "platform/core/Display.h"
#include "platform/core/Ending.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "widgets/ProgramEnd.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // From the first moment: a signal during the start-up still ends it in order.
    pw::catchEndSignals();
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    const pw::DisplayChoice display = pw::chooseDisplay();
    if (!display.windows)
        return pw::exitWithoutDisplay("boxglance", display);
    pw::PlatformArguments qtArguments(argc, argv, display);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("boxglance"));
    pw::installMessageBoxes(display);

    QStringList args = QApplication::arguments();
    args.removeFirst();
    const int exitCode = boxglance::modMain::Main(args.join(QLatin1Char(' '))) ? app.exec() : 0;
    return pw::endWindowProgram(exitCode);
}
