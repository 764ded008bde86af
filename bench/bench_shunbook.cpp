// The black-list editor with 5,000 local and 5,000 shared records: the time of its load
// (both lists read, the edit lock taken) and of its close (every local value rewritten,
// the shared file rewritten), and for comparison the local rewrite done with single
// writes instead of one transaction. Goal: load and close under 1 s in all.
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
    return median(totals) < 1000.0 ? 0 : 1;
}
