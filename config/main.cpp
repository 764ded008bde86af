// setupdesk: the configuration program of the suite.
#include "config/frmMain.h"
#include "platform/core/Display.h"
#include "platform/core/Ending.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "widgets/ProgramEnd.h"
#include "widgets/QtMessageBox.h"
#include "widgets/QtSound.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // A signal before the window exists still closes it, and saves, once it is up.
    pw::catchEndSignals();
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    const pw::DisplayChoice display = pw::chooseDisplay();
    if (!display.windows)
        return pw::exitWithoutDisplay("setupdesk", display);
    pw::PlatformArguments qtArguments(argc, argv, display);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("setupdesk"));
    pw::installMessageBoxes(display);
    pw::installSoundOutput();
    return pw::endWindowProgram(setupdesk::frmMain::Main());
}
