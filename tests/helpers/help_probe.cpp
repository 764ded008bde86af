// Started by test_help_opener on a private X server: opens a help page as the windows'
// help key does (the desktop's opener on the platform the environment names) and prints
// every box it would show as one line "box: TEXT", then "done". With a third argument
// it prints "returned" once the opener has returned, then runs its event loop (a "tick"
// line every 100 ms) until a box shows or that many milliseconds have passed.
#include "platform/boxes/MessageBox.h"
#include "widgets/HelpOpener.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The box's text on standard output: the box itself is Qt's and not under test here.
class PrintedBoxes : public pw::MessageBoxPresenter {
public:
    int show(const QString &prompt, int style, const QString &) override
    {
        std::printf("box: %s\n", prompt.toUtf8().constData());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return pw::defaultAnswer(style);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    pw::setMessageBoxPresenter(std::make_unique<PrintedBoxes>());
    pw::openHelp(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]));
    if (argc == 4) {
        std::puts("returned");
        std::fflush(stdout);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [] {
            std::puts("tick");
            std::fflush(stdout);
        });
        tick.start(100);
        QTimer::singleShot(std::atoi(argv[3]), &app, &QCoreApplication::quit);
        app.exec();
    }
    std::puts("done");
    return 0;
}
