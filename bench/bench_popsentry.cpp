// popsentry against a Python poplib loop over the same Dovecot mailbox of 2,000 small
// messages, run alternately; then popsentry's cold start with nothing requested.
// Usage: bench_popsentry [MESSAGES] [ROUNDS]   (starts and stops its own Dovecot)
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace modRegistryAccess;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// Runs a program (no shell) and measures its wall time and peak memory.
Run run(const std::vector<std::string> &argv, bool quiet = true)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.maxRssKb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString envValue(const QByteArray &env, const QByteArray &key)
{
    for (const QByteArray &line : env.split('\n'))
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString fixture = QStringLiteral(PW_SOURCE_DIR) + "/tests/dovecot/dovecot-fixture.sh";

    QTemporaryDir state, work;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(work.filePath("registry")));
    if (run({fixture.toStdString(), "start", state.path().toStdString()}, false).status != 0) {
        std::fprintf(stderr, "cannot start Dovecot\n");
        return 1;
    }
    QFile envFile(state.filePath("env"));
    envFile.open(QIODevice::ReadOnly);
    const QByteArray env = envFile.readAll();
    const QString port = envValue(env, "PORT"), dir = envValue(env, "DIR"), password = envValue(env, "PASSWORD");
    const uid_t uid = envValue(env, "MAIL_UID").toUInt();
    const gid_t gid = envValue(env, "MAIL_GID").toUInt();
    const QString maildir = dir + "/mail/testuser/Maildir/new/";
    for (int i = 0; i < messages; ++i) {
        const QString name = maildir + QStringLiteral("1700000000.M%1P1.bench").arg(i, 6, 10, QLatin1Char('0'));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write("Message-ID: <m" + QByteArray::number(i) + "@bench>\r\nDate: Tue, 6 Mar 2001 14:05:00 +0100\r\n"
                "From: Sender " + QByteArray::number(i) + " <s@example.org>\r\nSubject: Message number "
                + QByteArray::number(i) + "\r\n\r\nShort body.\r\n");
        f.close();
        if (::chown(QFile::encodeName(name).constData(), uid, gid) != 0) {
        }
    }

    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    const auto set = [](const QString &key, const char *name, const QString &value) {
        vRegSetKeyValue(HKEY_CURRENT_USER, key, name, value, REG_SZ);
    };
    set(Settings::strProductKey, Settings::ConfNumber, "1");
    set(Settings::strProfilesKey, "EServType0", "3");
    set(Settings::strProfilesKey, "ProfileEnabled0", "-1");
    set(Settings::strProfilesKey, "INetServer0", "127.0.0.1");
    set(Settings::strProfilesKey, "INetPort0", port);
    set(Settings::strProfilesKey, "UserName0", "testuser");
    set(Settings::strProfilesKey, "UserPassword0", Misc::strEncryptPassword(password));
    set(Settings::strProfilesKey, "CheckMode0", "0");
    set(Settings::strProfilesKey, "TMPStorage0", work.filePath("store"));

    const std::string poplib =
        "import poplib\n"
        "p = poplib.POP3('127.0.0.1', " + port.toStdString() + ")\n"
        "p.user('testuser'); p.pass_('" + password.toStdString() + "')\n"
        "n = len(p.list()[1])\n"
        "for i in range(1, n + 1): p.top(i, 0)\n"
        "p.quit()\n";

    std::vector<double> ours, theirs;
    long peakKb = 0;
    for (int r = 0; r < rounds; ++r) {
        set(Settings::strFlashKey, "DoIt0", "1");
        const Run a = run({(bin + "/popsentry").toStdString()});
        ours.push_back(a.seconds);
        peakKb = std::max(peakKb, a.maxRssKb);
        const Run b = run({"/usr/bin/python3", "-c", poplib});
        theirs.push_back(b.seconds);
        const QString result =
            vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, "MailBox0").toText();
        if (result != QString::number(messages) || b.status != 0)
            std::fprintf(stderr, "round %d: popsentry result %s, poplib status %d\n", r, qPrintable(result), b.status);
    }

    set(Settings::strFlashKey, "DoIt0", "0");
    std::vector<double> cold;
    for (int r = 0; r < 20; ++r)
        cold.push_back(run({(bin + "/popsentry").toStdString()}).seconds);

    run({fixture.toStdString(), "stop", state.path().toStdString()});

    std::printf("messages: %d, rounds: %d\n", messages, rounds);
    std::printf("popsentry check:  median %.3f s\n", median(ours));
    std::printf("python poplib:    median %.3f s\n", median(theirs));
    std::printf("ratio popsentry/poplib: %.2f (goal <= 1.0)\n", median(ours) / median(theirs));
    std::printf("popsentry peak memory on the check: %.1f MB\n", peakKb / 1024.0);
    std::printf("popsentry cold start, nothing requested: median %.1f ms (goal < 20 ms)\n", median(cold) * 1000);
    return 0;
}
