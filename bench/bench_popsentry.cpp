// popsentry against two Python loops over the same Dovecot mailbox of 2,000 small
// messages, run alternately: a bare poplib loop (LIST, then TOP n 0 for each message,
// nothing parsed or written) and a notifier as one would write it in Python (each header
// parsed with the email package, From and Subject decoded, a line written per message).
// Then the check in check mode 1 with 80,000 known IDs against the same check with none,
// and popsentry's cold start with nothing requested.
// Usage: bench_popsentry [MESSAGES] [ROUNDS] [POPSENTRY]   (starts and stops its own Dovecot;
// POPSENTRY is the program to measure, by default the one beside this benchmark)
#include "bench/BenchDovecot.h"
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
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                _exit(126);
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

// Identifiers of one length: a look-up cannot tell them apart by their size alone.
QByteArray knownID(int i, const char *host)
{
    return "m" + QByteArray::number(i).rightJustified(7, '0') + "@" + host;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const QString bin = QCoreApplication::applicationDirPath();
    const std::string popsentry = argc > 3 ? argv[3] : (bin + "/popsentry").toStdString();

    QTemporaryDir work;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(work.filePath("registry")));
    const bench::Dovecot dovecot;
    if (!dovecot.started()) {
        std::fprintf(stderr, "cannot start Dovecot\n");
        return 1;
    }
    const QString &port = dovecot.port, &password = dovecot.password;
    dovecot.deliver(
        messages, [](int i) { return knownID(i, "bench"); }, [](int i) { return i; });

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

    const std::string login = dovecot.poplibLogOn() + "n = len(p.list()[1])\n";
    const std::string poplib = login + "for i in range(1, n + 1): p.top(i, 0)\np.quit()\n";
    const std::string notifier = login
        + "import email, email.header, email.policy\n"
          "def text(v):\n"
          "    return str(email.header.make_header(email.header.decode_header(v or '')))\n"
          "with open('"
        + work.filePath("python-lines").toStdString()
        + "', 'w', encoding='utf-8') as out:\n"
          "    for i in range(1, n + 1):\n"
          "        m = email.message_from_bytes(b'\\r\\n'.join(p.top(i, 0)[1]), policy=email.policy.compat32)\n"
          "        out.write('%s\\t%s\\t%s\\t%s\\n' % (m.get('Message-ID', ''), text(m.get('From')),"
          " text(m.get('Subject')), m.get('Date', '')))\n"
          "p.quit()\n";

    const auto check = [&](const char *what) {
        set(Settings::strFlashKey, "DoIt0", "1");
        const Run r = run({popsentry});
        const QString result = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, "MailBox0").toText();
        if (r.status != 0)
            std::fprintf(stderr, "%s: popsentry status %d, result %s\n", what, r.status, qPrintable(result));
        return std::pair{r, result};
    };

    std::vector<double> ours, bare, python;
    long peakKb = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto [a, result] = check("check");
        ours.push_back(a.seconds);
        peakKb = std::max(peakKb, a.maxRssKb);
        if (result != QString::number(messages))
            std::fprintf(stderr, "round %d: popsentry result %s\n", r, qPrintable(result));
        const Run b = run({"/usr/bin/python3", "-c", poplib});
        bare.push_back(b.seconds);
        const Run c = run({"/usr/bin/python3", "-c", notifier});
        python.push_back(c.seconds);
        if (b.status != 0 || c.status != 0)
            std::fprintf(stderr, "round %d: poplib status %d, python notifier status %d\n", r, b.status, c.status);
    }

    // Check mode 1: every message's identifier looked up among 80,000 known ones (the
    // mailbox's own among them, so nothing is reported), against an empty list.
    constexpr int kKnown = 80000;
    QByteArray known;
    for (int i = 0; i < kKnown; ++i)
        known += "\"" + (i < kKnown - messages ? knownID(i, "other") : knownID(i - (kKnown - messages), "bench"))
            + "\"\r\n";
    const QString knownFile = work.filePath("known");
    set(Settings::strProfilesKey, "CheckMode0", "1");
    set(Settings::strProfilesKey, "TMPStorageBis0", knownFile);
    std::vector<double> withKnown, withNone;
    for (int r = 0; r < rounds; ++r) {
        QFile f(knownFile);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(known);
        f.close();
        const auto [a, resultKnown] = check("mode 1, known IDs");
        withKnown.push_back(a.seconds);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.close();
        const auto [b, resultNone] = check("mode 1, no known IDs");
        withNone.push_back(b.seconds);
        if (resultKnown != "0" || resultNone != QString::number(messages))
            std::fprintf(
                stderr, "round %d: mode 1 results %s and %s\n", r, qPrintable(resultKnown), qPrintable(resultNone));
    }
    set(Settings::strProfilesKey, "CheckMode0", "0");

    set(Settings::strFlashKey, "DoIt0", "0");
    std::vector<double> cold;
    for (int r = 0; r < 20; ++r)
        cold.push_back(run({popsentry}).seconds);

    std::printf("program: %s\n", popsentry.c_str());
    std::printf("messages: %d, rounds: %d (medians, run alternately)\n", messages, rounds);
    std::printf("popsentry check:            %.3f s\n", median(ours));
    std::printf("python poplib loop:         %.3f s\n", median(bare));
    std::printf("python notifier loop:       %.3f s\n", median(python));
    std::printf("ratio popsentry/poplib:     %.2f (goal <= 0.95)\n", median(ours) / median(bare));
    std::printf("ratio popsentry/notifier:   %.2f (goal <= 0.6)\n", median(ours) / median(python));
    std::printf("check mode 1, %d known IDs: %.3f s; with none: %.3f s; ratio %.2f\n", kKnown, median(withKnown),
        median(withNone), median(withKnown) / median(withNone));
    std::printf("popsentry peak memory on the check: %.1f MB\n", static_cast<double>(peakKb) / 1024.0);
    std::printf("popsentry cold start, nothing requested: median %.1f ms (goal < 20 ms)\n", median(cold) * 1000);
    return 0;
}
