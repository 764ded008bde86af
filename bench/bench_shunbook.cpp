// The black-list editor with 5,000 local and 5,000 shared records: the time of its load
// (both lists read, the edit lock taken) and of its close (every local value rewritten,
// the shared file rewritten), and for comparison the local rewrite done with single
// writes instead of one transaction. Goal: load and close under 1 s in all.
// Then a shared file alone of 30,000 records (its close rewrites it, journal and syncs
// included; goal under 1 s) and of 100,000 (more than the editor holds: it shows it
// read-only and leaves it byte for byte; goal under 2 s).
//   bench_shunbook [--records N] [--rounds N]
#include "blacklist/BlackListView.h"
#include "blacklist/frmBlackList.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modRegistryAccess.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace shunbook;

namespace {

using Clock = std::chrono::steady_clock;
using namespace modRegistryAccess;

// canShow() is false and openFile() gives an empty name, so no file dialog from this picker can
// hold up a timed run that has nobody at the keyboard.
class NoPicker : public pw::FilePicker {
public:
    bool canShow() const override { return false; }
    QString openFile(QWidget *, const QString &, const QString &) override { return {}; }
};

// The double representation keeps the fraction: 1,500 microseconds give 1.5, where a cast to whole
// milliseconds would give 1.
double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's figures keep their order by round. v must hold at least one
// value. With an even count the upper of the two middle values is taken: of 4 values, the one at
// index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Hands the count and both texts of every record to the registry in one call: 10,001 values for n
// = 5000. With n = 0 the loop adds nothing and only RecordsCount = 0 is passed.
void writeLocalList(int n)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    std::vector<std::pair<QString, QString>> texts;
    texts.emplace_back(QStringLiteral("RecordsCount"), QString::number(n));
    for (int k = 1; k <= n; ++k) {
        texts.emplace_back(
            Settings::numbered(Settings::EMail, k), QStringLiteral("sender%1@local%2.example").arg(k).arg(k % 97));
        texts.emplace_back(Settings::numbered(Settings::Subject, k), QStringLiteral("free money&now win%1").arg(k));
    }
    vRegReplaceValues(HKEY_CURRENT_USER, Settings::strBlackListKey, {}, texts);
}

std::vector<modCheckBlackList::BlackListRecord> sharedRecordsOf(int n)
{
    std::vector<modCheckBlackList::BlackListRecord> records;
    // n must not be negative: the cast to an unsigned size would turn it into an enormous
    // reservation.
    records.reserve(static_cast<std::size_t>(n));
    // Not in the editor's order, so that its close rewrites the file.
    for (int k = 1; k <= n; ++k)
        records.push_back({QStringLiteral("domain%1.example").arg(k), QStringLiteral("lottery&prize %1").arg(k)});
    return records;
}

// The times are medians in milliseconds, shown is the row count of the last round, and identical
// holds only if the file was unchanged after every round.
struct SharedFigures {
    double load = 0, close = 0, total = 0;
    int shown = 0;
    bool identical = false;
};

// Load and close of the editor on a shared file of n records and no local list.
SharedFigures measureShared(const QString &shared, int n, int rounds)
{
    // Built once, outside the timed part: every round starts from these bytes, and they are the
    // reference for the comparison after the close.
    const QByteArray bytes
        = modCheckBlackList::strSharedListText(modCheckBlackList::astrSharedNoteDefaults(), sharedRecordsOf(n));
    std::vector<double> loads, closes, totals;
    SharedFigures figures;
    // Starts as true because each round is ANDed into it; a single round that leaves other bytes
    // makes it false for good.
    figures.identical = true;
    for (int r = 0; r < rounds; ++r) {
        // An earlier round's close may have rewritten the file, so it is put back first. It is
        // closed before the editor loads, so that no bytes are still waiting in this object's
        // buffer.
        QFile f(shared);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();

        // Built before the first clock reading, so constructing the window is not part of the load
        // figure.
        frmBlackList window(std::make_unique<NoPicker>());
        const auto t0 = Clock::now();
        window.Form_Load();
        // Events that the load left in the queue are handled here, so their cost counts as loading
        // and does not slip into the close.
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        window.close();
        const auto t2 = Clock::now();
        // The window object outlives its close(), so its rows can still be counted, after the last
        // clock reading.
        figures.shown = window.lvList(1)->count();
        QFile after(shared);
        after.open(QIODevice::ReadOnly);
        figures.identical = figures.identical && after.readAll() == bytes;
        loads.push_back(ms(t1 - t0));
        closes.push_back(ms(t2 - t1));
        // The total is kept for each round because medians do not add up: loads of 1, 2, 9 and
        // closes of 9, 1, 2 both have the median 2, but the totals 10, 3, 11 have the median 10.
        totals.push_back(ms(t2 - t0));
    }
    figures.load = median(loads);
    figures.close = median(closes);
    figures.total = median(totals);
    return figures;
}

} // namespace

// Measures both lists together first, then the shared file alone at two sizes, and turns the goals
// into the exit status.
int main(int argc, char **argv)
{
    int records = 5000;
    int rounds = 5;
    // Options are read in pairs, and i + 1 < argc guarantees that the value exists. With
    // "--records 100 --rounds" the records become 100, while the last option, having no value, is
    // ignored and the rounds stay at 5. Unknown pairs are skipped.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    // Has to be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin. No display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // The registry and the runtime directory are placed in the temporary directory before the
    // first registry call below, and go away with it at the end.
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.filePath("registry")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);

    const QString shared = dir.filePath("shared.lst");
    std::vector<modCheckBlackList::BlackListRecord> sharedRecords;
    for (int k = 1; k <= records; ++k)
        sharedRecords.push_back({QStringLiteral("domain%1.example").arg(k), QStringLiteral("lottery&prize %1").arg(k)});
    const QByteArray sharedBytes
        = modCheckBlackList::strSharedListText(modCheckBlackList::astrSharedNoteDefaults(), sharedRecords);
    // The window is given only a picker, so the use of both lists and the shared file's name have
    // to reach it through these settings, written before the first load.
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseBlackList, "1", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseSharedList, "1", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile, shared, REG_SZ);

    std::vector<double> loads, closes, totals, singles;
    int shownLocal = 0, shownShared = 0;
    for (int r = 0; r < rounds; ++r) {
        // Both lists are put back at the start of each round, since the close and the single
        // writes further down change what is stored.
        writeLocalList(records);
        QFile f(shared);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(sharedBytes);
        f.close();

        frmBlackList window(std::make_unique<NoPicker>());
        const auto t0 = Clock::now();
        window.Form_Load();
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        window.close();
        const auto t2 = Clock::now();
        // These counts are printed with the figures, so a load that did not show all the records
        // can be told from a fast one.
        shownLocal = window.lvList(0)->count();
        shownShared = window.lvList(1)->count();
        loads.push_back(ms(t1 - t0));
        closes.push_back(ms(t2 - t1));
        totals.push_back(ms(t2 - t0));

        // The same rewrite of the local list with one write per value.
        const auto s0 = Clock::now();
        // Runs after the last reading for the close, so it does not enter the totals. For 5,000
        // records it makes 20,001 registry calls: 10,000 deletions, the count, and 10,000 writes.
        for (int k = 1; k <= records; ++k) {
            vRegDeleteValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::EMail, k));
            vRegDeleteValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::Subject, k));
        }
        vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::RecordsCount, QString::number(records), REG_SZ);
        for (int k = 1; k <= records; ++k) {
            vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::EMail, k),
                QStringLiteral("sender%1@local.example").arg(k), REG_SZ);
            vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::Subject, k),
                QStringLiteral("free money&now"), REG_SZ);
        }
        singles.push_back(ms(Clock::now() - s0));
    }
    std::printf("records: %d local, %d shared (shown %d and %d); %d rounds, medians\n", records, records, shownLocal,
        shownShared, rounds);
    std::printf("load (both lists read, lock taken):      %8.1f ms\n", median(loads));
    std::printf("close (registry list, shared file):      %8.1f ms\n", median(closes));
    std::printf("load and close:                          %8.1f ms (goal: under 1000 ms)\n", median(totals));
    std::printf("local rewrite with single writes:        %8.1f ms (for comparison; the close uses one transaction)\n",
        median(singles));

    // The shared file alone, large.
    writeLocalList(0);
    // Here the file is expected to change: "rewritten: yes" is printed when at least one round
    // left other bytes than it started with.
    const SharedFigures f30 = measureShared(shared, 30000, rounds);
    std::printf(
        "shared file of 30,000 records (shown %d, rewritten at close: %s)\n", f30.shown, f30.identical ? "no" : "yes");
    std::printf(
        "  load %8.1f ms, close %8.1f ms, both %8.1f ms (goal: under 1000 ms)\n", f30.load, f30.close, f30.total);
    // Half the rounds, but at least one: 5 become 2, and 1 would become 0 without the max. Of two
    // rounds, median() reports the slower.
    const SharedFigures f100 = measureShared(shared, 100000, std::max(1, rounds / 2));
    std::printf("shared file of 100,000 records (shown %d, byte-identical after: %s)\n", f100.shown,
        f100.identical ? "yes" : "NO");
    std::printf("  load %8.1f ms, close %8.1f ms, both %8.1f ms (goal: under 2000 ms, the file unchanged)\n", f100.load,
        f100.close, f100.total);
    // All three time goals and the untouched large file are needed for status 0. Whether the
    // 30,000-record file was rewritten is only printed and does not affect the status.
    const bool met = median(totals) < 1000.0 && f30.total < 1000.0 && f100.total < 2000.0 && f100.identical;
    return met ? 0 : 1;
}
