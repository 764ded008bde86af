// The configuration window of setupdesk (the library the program is built from) in a
// process of its own, saving as a user does: the shown profile's name and the global
// option DefaultExClient (the Exchange client box) are set to one text, and the window
// saves them (ProfileControl mode 0, as a change of the shown profile does). Every box's
// text goes to standard output ("box <text>"); it ends at once after the saves (no close,
// so nothing else is saved).
//   setupdesk_saver once TEXT   one save of profile 0 with TEXT between the lines
//                               "saving" and "saved"
//   setupdesk_saver loop        prints "saving", then saves profiles 0 and 1 by turns
//                               until killed, round i with the text "N<i>"
// SETUPDESK_SAVER_BUSY_MS shortens the registry's wait for another writer.
#include "config/frmConfigWin.h"
#include "platform/boxes/MessageBox.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace setupdesk;

namespace {

class AnswerOk : public pw::MessageBoxPresenter {
public:
    int show(const QString &prompt, int, const QString &) override
    {
        std::printf("box %s\n", prompt.toUtf8().constData());
        std::fflush(stdout);
        return pw::vbOK;
    }
};

void save(frmConfigWin &window, int profile, const QString &text)
{
    window.findChild<QLineEdit *>(QStringLiteral("txtConfName"))->setText(text);
    window.findChild<QLineEdit *>(QStringLiteral("txtExClient"))->setText(text);
    window.ProfileControl(0, profile);
}

} // namespace

int main(int argc, char **argv)
{
    const bool once = argc == 3 && std::strcmp(argv[1], "once") == 0;
    if (!once && !(argc == 2 && std::strcmp(argv[1], "loop") == 0)) {
        std::fputs("usage: setupdesk_saver once TEXT | setupdesk_saver loop\n", stderr);
        return 1;
    }
    if (const int ms = qEnvironmentVariableIntValue("SETUPDESK_SAVER_BUSY_MS"); ms > 0)
        pw::reg::setBusyTimeout(std::chrono::milliseconds(ms));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setupdesk"));
    pw::setMessageBoxPresenter(std::make_unique<AnswerOk>());
    frmConfigWin window;
    window.Form_Load();
    std::puts("saving");
    std::fflush(stdout);
    if (once) {
        save(window, 0, QString::fromLocal8Bit(argv[2]));
        std::puts("saved");
        std::fflush(stdout);
        std::_Exit(0);
    }
    for (long i = 0;; ++i)
        save(window, static_cast<int>(i % 2), QStringLiteral("N%1").arg(i));
}
