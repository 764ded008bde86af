// shunbook: the black-list editor. Several may run at once; the shared list's edit
// lock decides which of them may change it.
#include "blacklist/frmBlackList.h"
#include "platform/core/Display.h"
#include "platform/core/Ending.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "widgets/EndRequest.h"
#include "widgets/ProgramEnd.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // A signal before the window exists still closes it, saving, once it is up.
    pw::catchEndSignals();
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    const pw::DisplayChoice display = pw::chooseDisplay();
    if (!display.windows)
        return pw::exitWithoutDisplay("shunbook", display);
    pw::PlatformArguments qtArguments(argc, argv, display);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("shunbook"));
    pw::installMessageBoxes(display);

    const int exitCode = [&app] {
        shunbook::frmBlackList window;
        pw::setBoxOwner(&window);
        // The open question answers first (changing nothing), a record dialog or file
        // picker closes as Cancel, then the window closes as its close box does.
        pw::closeWindowsOnEndRequest(&window, [&window] { window.vEndRequested(); });
        window.Form_Load();
        return app.exec();
    }();
    return pw::endWindowProgram(exitCode);
}
