// The configuration window of setupdesk (the library the program is built from) in a
// process of its own, deleting one profile as a user does: it selects the entry given,
// answers Yes to the delete question, prints "deleting" just before the click and
// "deleted <ms>" after it, then ends at once (no close, so nothing else is saved). The
// tests kill it part-way. Every box's text goes to standard output.
//   setupdesk_deleter ENTRY
#include "config/ConfigMessages.h"
#include "config/frmConfigWin.h"
#include "platform/boxes/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

using namespace setupdesk;

namespace {

class AnswerYes : public pw::MessageBoxPresenter {
public:
    int show(const QString &prompt, int, const QString &) override
    {
        std::printf("box %s\n", prompt.toUtf8().constData());
        std::fflush(stdout);
        return pw::vbYes;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: setupdesk_deleter ENTRY\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setupdesk"));
    pw::setMessageBoxPresenter(std::make_unique<AnswerYes>());
    frmConfigWin window;
    window.Form_Load();
    window.cbConfNum_Select(std::atoi(argv[1]));
    std::puts("deleting");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    window.keyDelConf_Click();
    std::printf("deleted %lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    std::_Exit(0);
}
