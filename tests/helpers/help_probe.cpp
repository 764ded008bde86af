// Started by test_help_opener on a private X server: opens a help page as the windows'
// help key does (the desktop's opener on the platform the environment names) and prints
// every box it would show as one line "box: TEXT", then "done".
#include "platform/boxes/MessageBox.h"
#include "widgets/HelpOpener.h"

#include <QApplication>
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
        return pw::defaultAnswer(style);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    pw::setMessageBoxPresenter(std::make_unique<PrintedBoxes>());
    pw::openHelp(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]));
    std::puts("done");
    return 0;
}
