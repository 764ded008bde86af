// The mailbox browser on large mailboxes: its POP3 read of a Dovecot mailbox against a
// Python poplib LIST + TOP n 0 loop over the same mailbox (run alternately), sorting
// every column, deleting 100 selected rows with the read after it, and the CDO and
// simple-MAPI reads of a Maildir.
// Usage: bench_boxglance [MESSAGES] [ROUNDS]   (starts and stops its own Dovecot)
#include "BrowserMessages.h"
#include "bench/BenchDovecot.h"
#include "bench/BenchMaildir.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "frmMailBoxView.h"
#include "platform/MailStoreProfiles.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace modRegistryAccess;

namespace {

// Seconds a program (no shell, output thrown away) runs; negative when it failed.
double timedRun(const std::vector<std::string> &argv)
{
    QElapsedTimer timer;
    timer.start();
    const int status = bench::runQuietly(argv);
    return status == 0 ? timer.nsecsElapsed() / 1e9 : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void set(const QString &key, const QString &name, const QString &value)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, key, name, value, REG_SZ);
}

void writeProfile(int serverType, const QString &user, const QString &port, const QString &password)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    set(Settings::strProductKey, Settings::ConfNumber, "1");
    set(Settings::strProfilesKey, "EServType0", QString::number(serverType));
    set(Settings::strProfilesKey, "ConfName0", "Bench");
    set(Settings::strProfilesKey, "INetServer0", "127.0.0.1");
    set(Settings::strProfilesKey, "INetPort0", port);
    set(Settings::strProfilesKey, "UserName0", user);
    set(Settings::strProfilesKey, "UserPassword0", Misc::strEncryptPassword(password));
}

// Loads a browser window on profile 0; the seconds until every row is listed.
double timedLoad(std::unique_ptr<frmMailBoxView> &window)
{
    QElapsedTimer timer;
    timer.start();
    window = std::make_unique<frmMailBoxView>(QStringLiteral("/PROFILE:0"));
    window->Form_Load();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir work;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(work.filePath("registry")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.path()));
    auto dovecot = std::make_unique<bench::Dovecot>();
    if (!dovecot->started()) {
        std::fprintf(stderr, "cannot start Dovecot\n");
        return 1;
    }
    const QString port = dovecot->port, password = dovecot->password;
    dovecot->deliver(
        messages, [](int i) { return "m" + QByteArray::number(i) + "@bench"; }, [](int i) { return i % 97; });
    writeProfile(3, "testuser", port, password);

    const std::string poplib = dovecot->poplibLogOn()
        + "n = len(p.list()[1])\n"
          "for i in range(1, n + 1): p.top(i, 0)\n"
          "p.quit()\n";

    std::unique_ptr<frmMailBoxView> window;
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(timedLoad(window));
        if (window->lvwDB->topLevelItemCount() != messages)
            std::fprintf(stderr, "round %d: %d rows\n", r, window->lvwDB->topLevelItemCount());
        const double seconds = timedRun({"/usr/bin/python3", "-c", poplib});
        if (seconds < 0)
            std::fprintf(stderr, "poplib failed\n");
        theirs.push_back(seconds);
    }
    std::printf("messages: %d, rounds: %d\n", messages, rounds);
    std::printf("POP3 read, start to all rows listed: median %.3f s\n", median(ours));
    std::printf("python poplib LIST + TOP n 0:       median %.3f s\n", median(theirs));
    std::printf("ratio boxglance/poplib: %.2f (goal <= 1.5)\n", median(ours) / median(theirs));

    double slowestSort = 0;
    for (int c = 1; c <= 5; ++c)
        for (int k = 0; k < 2; ++k) {
            QElapsedTimer timer;
            timer.start();
            window->lvwDB_ColumnClick(c);
            QApplication::processEvents();
            slowestSort = std::max(slowestSort, timer.nsecsElapsed() / 1e6);
        }
    std::printf("sorting any column (both directions): slowest %.1f ms (goal < 150 ms)\n", slowestSort);

    // Delete 100 rows spread over the list; the read that follows is part of it.
    window->lvwDB->clearSelection();
    const int rows = window->lvwDB->topLevelItemCount();
    for (int i = 0; i < 100 && i < rows; ++i)
        window->lvwDB->topLevelItem(i * (rows / 100))->setSelected(true);
    QElapsedTimer timer;
    timer.start();
    window->keyDeleteMail_Click();
    const double deleteSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("delete 100 selected rows and read again: %.3f s, %d rows left; ratio to the read alone %.2f "
                "(goal <= 1.5)\n",
        deleteSeconds, window->lvwDB->topLevelItemCount(), deleteSeconds / median(ours));
    window.reset();
    dovecot.reset();

    for (const auto &[name, serverType] : {std::pair{"CDO", 0}, std::pair{"simple MAPI", 1}}) {
        QTemporaryDir folder;
        const QString root = folder.path() + "/Maildir";
        bench::buildMaildir(root, messages, [](int i) {
            return "From: Sender <s" + QByteArray::number(i % 50) + "@example.org>\nSubject: Message "
                + QByteArray::number(i) + "\nDate: Sat, 14 Mar 2026 09:00:00 +0000\n\nHello\n";
        });
        pw::reg::Key key;
        pw::reg::Key::create(
            pw::reg::HKEY_CURRENT_USER, pw::mailstore::mailProfilesKey + "\\Bench" + name, pw::reg::KEY_ALL, key);
        key.setValue("Store1", pw::reg::REG_SZ, pw::reg::szData(root));
        writeProfile(serverType, QStringLiteral("Bench") + name, port, password);
        const double seconds = timedLoad(window);
        std::printf("%s read of a %d-message Maildir: %.3f s, %d rows (goal < 1 s)\n", name, messages, seconds,
            window->lvwDB->topLevelItemCount());
        window.reset();
    }
    return 0;
}
