// A black-list editor a test can steer from another process: the editor's own window
// (the library the program is built from), with commands on standard input, one a line:
//   add ADDRESS KEYWORDS   Add on the shared list, the dialog answered with these texts
//   addlocal ADDRESS KEYWORDS   the same on the local list; its report line tells the
//                          local list instead: "addedlocal localreadonly=1 local=3"
//   lostfocus              the name box loses the focus
//   where                  prints "where X Y": the screen point on the first local record
//   dialog                 Add on the shared list, the dialog left open; prints where
//                          the focus is and whether the window is still topmost
//   close                  the window's close box; the report says "kept" instead of
//                          "closed" when the window stayed open (a refused save)
//   locallist              prints "locallist readonly=R local=N" for the local list
// SIGTERM, SIGINT and SIGHUP close the window as the program's own do.
// After the load and after each command it prints one line: what happened, whether the
// shared list is read-only, and its records ("loaded readonly=1 shared=2").
#include "blacklist/BlackListView.h"
#include "blacklist/frmBlackList.h"
#include "blacklist/frmEditItem.h"
#include "platform/core/Ending.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace shunbook;

namespace {

class NoPicker : public pw::FilePicker {
public:
    bool canShow() const override { return false; }
    QString openFile(QWidget *, const QString &, const QString &) override { return {}; }
};

void report(const frmBlackList &window, const char *what)
{
    std::printf("%s readonly=%d shared=%d\n", what, window.bReadOnly ? 1 : 0, window.lvList(1)->count());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Tests that hold the hive from another process need not wait the usual ten seconds.
    if (const int ms = qEnvironmentVariableIntValue("SHUNBOOK_DRIVER_BUSY_MS"); ms > 0)
        pw::reg::setBusyTimeout(std::chrono::milliseconds(ms));
    pw::catchEndSignals();
    QApplication app(argc, argv);
    frmBlackList window(std::make_unique<NoPicker>());
    QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, &window, &frmBlackList::vEndRequested);
    window.Form_Load();
    report(window, "loaded");

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) == "add" || words.value(0) == "addlocal") {
                const bool local = words.value(0) == "addlocal";
                const QString email = QString::fromUtf8(words.value(1)), subject = QString::fromUtf8(words.value(2));
                QTimer::singleShot(0, [&window, email, subject] {
                    auto *dialog = window.findChild<frmEditItem *>();
                    if (!dialog)
                        return;
                    dialog->findChild<QLineEdit *>(QStringLiteral("txtEMail"))->setText(email);
                    dialog->findChild<QLineEdit *>(QStringLiteral("txtSubject"))->setText(subject);
                    dialog->findChild<QPushButton *>(QStringLiteral("keyAdd"))->click();
                });
                window.keyAdd_Click(local ? 0 : 1);
                if (local) {
                    std::printf("addedlocal localreadonly=%d local=%d\n", window.bLocalReadOnly() ? 1 : 0,
                        window.lvList(0)->count());
                    std::fflush(stdout);
                } else {
                    report(window, "added");
                }
            } else if (words.value(0) == "dialog") {
                // Reported once the dialog is up and has had its focus.
                QTimer::singleShot(300, [&window] {
                    QWidget *focus = QApplication::focusWidget();
                    std::printf("dialog focus=%s topmost=%d\n",
                        focus ? focus->objectName().toUtf8().constData() : "none",
                        window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0);
                    std::fflush(stdout);
                });
                window.keyAdd_Click(1);
                report(window, "dialog-closed");
            } else if (words.value(0) == "where") {
                BlackListView *local = window.lvList(0);
                const QRect row = local->visualItemRect(local->topLevelItem(0));
                const QPoint at = local->viewport()->mapToGlobal(QPoint(row.left() + 40, row.center().y()));
                std::printf("where %d %d\n", at.x(), at.y());
                std::fflush(stdout);
            } else if (words.value(0) == "lostfocus") {
                window.txtSharedFile_LostFocus();
                report(window, "lostfocus");
            } else if (words.value(0) == "close") {
                const bool closed = window.close();
                report(window, closed ? "closed" : "kept");
                if (closed)
                    QCoreApplication::quit();
            } else if (words.value(0) == "locallist") {
                std::printf("locallist readonly=%d local=%d\n", window.bLocalReadOnly() ? 1 : 0,
                    window.lvList(0)->count());
                std::fflush(stdout);
            }
        }
    });
    return app.exec();
}
