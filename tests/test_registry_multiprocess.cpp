// Several processes write and read the same hive at once: no write may be lost and no
// operation may fail (a busy database must be waited for, not reported).
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

using namespace pw::reg;

namespace {

constexpr int kProcesses = 6;
constexpr int kRounds = 300;

QByteArray written(int process, int round)
{
    return szData(QStringLiteral("%1:%2").arg(process).arg(round));
}

TEST(RegistryMultiProcess, ConcurrentWritersLoseNothingAndNeverFail)
{
    // A fresh folder: the processes also race to create the hive file itself.
    testing_support::TempRegistry registry;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int p = 0; p < kProcesses; ++p) {
        auto process = std::make_unique<QProcess>();
        process->start(testing_support::programPath("registry_stress"), {QString::number(p), QString::number(kRounds)});
        processes.push_back(std::move(process));
    }
    for (int p = 0; p < kProcesses; ++p) {
        QProcess &process = *processes[p];
        ASSERT_TRUE(process.waitForFinished(60000)) << "process " << p << " did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, QStringLiteral("Software\\Stress"), KEY_READ, key), ERROR_SUCCESS);
    std::vector<ValueInfo> values;
    ASSERT_EQ(key.values(values), ERROR_SUCCESS);
    std::map<QString, QByteArray> byName;
    for (const ValueInfo &v : values)
        byName[v.name] = v.data;

    std::set<QByteArray> everyWrite;
    int lost = 0;
    for (int p = 0; p < kProcesses; ++p) {
        for (int r = 0; r < kRounds; ++r) {
            everyWrite.insert(written(p, r));
            const auto it = byName.find(QStringLiteral("P%1_%2").arg(p).arg(r));
            if (it == byName.end() || it->second != written(p, r))
                ++lost;
        }
        // Each process's last write of its own overwritten value is the one that stays.
        EXPECT_EQ(byName[QStringLiteral("Count%1").arg(p)], written(p, kRounds - 1)) << "process " << p;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(byName.size(), static_cast<size_t>(kProcesses * kRounds + kProcesses + 1));
    ASSERT_TRUE(byName.contains(QStringLiteral("Shared")));
    EXPECT_TRUE(everyWrite.contains(byName[QStringLiteral("Shared")])) << byName["Shared"].toStdString();

    // The subkeys each process created and deleted are gone.
    QStringList subKeys;
    ASSERT_EQ(key.subKeyNames(subKeys), ERROR_SUCCESS);
    EXPECT_TRUE(subKeys.isEmpty()) << subKeys.join(' ').toStdString();
}

} // namespace
