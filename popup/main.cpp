// newmailpane: the new-mail pop-up of one profile, started with the profile number
// as its whole command line.
#include "TMPview.h"
#include "platform/Ending.h"
#include "platform/SafeRewrite.h"
#include "widgets/QtMessageBox.h"
#include "widgets/QtSound.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // From the first moment: a signal before the window exists still closes it once
    // it is up, instead of ending the program on the spot.
    pw::catchEndSignals();
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    pw::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("newmailpane"));
    pw::installMessageBoxes();
    pw::installSoundOutput();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    TMPview window(args.join(QLatin1Char(' ')));
    QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, &window, &QWidget::close);
    window.Form_Load();
    // An end signal during the load's warning box has unloaded the window already; its
    // last-window quit came before any event loop ran, so there is none to wait for.
    if (window.isUnloaded())
        return 0;
    return app.exec();
}
