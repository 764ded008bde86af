// newmailpane: the new-mail pop-up of one profile, started with the profile number
// as its whole command line.
#include "platform/core/Display.h"
#include "platform/core/Ending.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "popup/TMPview.h"
#include "popup/TMPviewSettings.h"
#include "widgets/ProgramEnd.h"
#include "widgets/QtMessageBox.h"
#include "widgets/QtSound.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    // From the first moment: a signal before the window exists still closes it once
    // it is up, instead of ending the program on the spot.
    pw::catchEndSignals();
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    const pw::DisplayChoice display = pw::chooseDisplay();
    if (!display.windows)
        return pw::exitWithoutDisplay("newmailpane", display);
    pw::PlatformArguments qtArguments(argc, argv, display);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("newmailpane"));
    pw::installMessageBoxes(display);
    pw::installSoundOutput();

    const int exitCode = [&app] {
        QStringList args = QApplication::arguments();
        args.removeFirst();
        const QString commandLine = args.join(QLatin1Char(' '));
        // A pop-up for no profile would show nothing and leave a value of no profile behind.
        if (const std::int16_t n = newmailpane::TMPviewSettings::iProfileFromCommandLine(commandLine);
            newmailpane::TMPviewSettings::bNamesNoProfile(n)) {
            std::fprintf(stderr, "newmailpane: no profile %d\n", n);
            return 1;
        }
        newmailpane::TMPview window(commandLine);
        QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, &window, &QWidget::close);
        window.Form_Load();
        // An end signal during the load's warning box has unloaded the window already; its
        // last-window quit came before any event loop ran, so there is none to wait for.
        if (window.isUnloaded())
            return 0;
        return app.exec();
    }();
    return pw::endWindowProgram(exitCode);
}
