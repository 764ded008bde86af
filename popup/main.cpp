// newmailpane: the new-mail pop-up of one profile, started with the profile number
// as its whole command line.
#include "PopupPlatform.h"
#include "TMPview.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>

int main(int argc, char **argv)
{
    pw::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("newmailpane"));
    pw::installMessageBoxes();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    TMPview window(args.join(QLatin1Char(' ')));
    PopupPlatform::vCloseOnEndSignals(&window);
    window.Form_Load();
    return app.exec();
}
