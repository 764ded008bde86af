// The black-list editor with 5,000 local and 5,000 shared records: the time of its load
// (both lists read, the edit lock taken) and of its close (every local value rewritten,
// the shared file rewritten), and for comparison the local rewrite done with single
// writes instead of one transaction. Goal: load and close under 1 s in all.
// Then load and close with a shared file of 30,000 records (goal: under 1 s) and with
// one of 100,000 records of about 600 bytes each, which the editor must show read-only
// (goal: under 2 s, and the file byte for byte as it was).
//   bench_shunbook [--records N] [--rounds N]
#include "BlackListView.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modRegistryAccess.h"
#include "frmBlackList.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace modRegistryAccess;

class NoPicker : public pw::FilePicker {
public:
    bool canShow() const override { return false; }
    QString getOpenFileName(QWidget *, const QString &, const QString &) override { return {}; }
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

// Load and close of the editor on a shared file of n records, each about recordBytes
// long; the local list is empty. Prints the median time; false when a goal is missed.
bool benchSharedFile(const QString &shared, int n, int recordBytes, int rounds, double goalMs)
{
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strBlackListKey, QStringLiteral("RecordsCount"));
    std::vector<modCheckBlackList::BlackListRecord> records;
    records.reserve(static_cast<std::size_t>(n));
    const QString padding(std::max(0, recordBytes - 40), QLatin1Char('w'));
    for (int k = 1; k <= n; ++k)
        records.push_back(
            {QStringLiteral("sender%1@shared.example").arg(k), QStringLiteral("offer&%1 ").arg(k) + padding});
    const QByteArray bytes = modCheckBlackList::strSharedListText(modCheckBlackList::astrSharedNoteDefaults(), records);
    std::vector<double> loads, totals;
    bool readOnly = false, identical = true;
    int shown = 0;
    for (int r = 0; r < rounds; ++r) {
        QFile f(shared);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        frmBlackList window(std::make_unique<NoPicker>());
        const auto t0 = Clock::now();
        window.Form_Load();
        QCoreApplication::processEvents();
        loads.push_back(ms(Clock::now() - t0));
        readOnly = window.bReadOnly;
        shown = window.lvList(1)->count();
        window.close();
        totals.push_back(ms(Clock::now() - t0));
        QFile back(shared);
        back.open(QIODevice::ReadOnly);
        identical = identical && back.readAll() == bytes;
    }
    const double total = median(totals);
    std::printf("shared file of %d records (%.1f MB): shown %d, %s%s\n", n, bytes.size() / 1e6, shown,
        readOnly ? "read-only" : "read-write", readOnly ? (identical ? ", file unchanged" : ", FILE CHANGED") : "");
    std::printf("  load %8.1f ms, load and close %8.1f ms (goal: under %.0f ms)\n", median(loads), total, goalMs);
    return total < goalMs && (!readOnly || identical);
}

} // namespace

int main(int argc, char **argv)
{
    int records = 5000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.filePath("registry")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);

    const QString shared = dir.filePath("shared.lst");
    std::vector<modCheckBlackList::BlackListRecord> sharedRecords;
    for (int k = 1; k <= records; ++k)
        sharedRecords.push_back({QStringLiteral("domain%1.example").arg(k), QStringLiteral("lottery&prize %1").arg(k)});
    const QByteArray sharedBytes
        = modCheckBlackList::strSharedListText(modCheckBlackList::astrSharedNoteDefaults(), sharedRecords);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseBlackList, "1", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseSharedList, "1", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile, shared, REG_SZ);

    std::vector<double> loads, closes, totals, singles;
    int shownLocal = 0, shownShared = 0;
    for (int r = 0; r < rounds; ++r) {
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
        shownLocal = window.lvList(0)->count();
        shownShared = window.lvList(1)->count();
        loads.push_back(ms(t1 - t0));
        closes.push_back(ms(t2 - t1));
        totals.push_back(ms(t2 - t0));

        // The same rewrite of the local list with one write per value.
        const auto s0 = Clock::now();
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
    const bool ok = median(totals) < 1000.0;
    // The headless boxes (the read-only reason) go to standard error.
    const bool ok30k = benchSharedFile(shared, 30000, 60, rounds, 1000.0);
    const bool ok100k = benchSharedFile(shared, 100000, 600, std::max(1, rounds / 2), 2000.0);
    return ok && ok30k && ok100k ? 0 : 1;
}
