// Several processes write and read the same hive at once: no write may be lost and no
// operation may fail (a busy database must be waited for, not reported). A process keeps
// the values it has read while the hive's change counter stays: every write of another
// process, pwreg's included, is seen by its next read, and a counter that cannot be
// trusted leaves it reading the database every time.
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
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
        QProcess &process = *processes[static_cast<std::size_t>(p)];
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

const QString kStress = QStringLiteral("Software\\Stress");

TEST(RegistryMultiProcess, EveryProcessSeesTheTokenAndWhatCameBeforeIt)
{
    constexpr int kPeers = 4;
    constexpr int kTurns = 150;
    // A fresh folder: the processes race to make the hive and its counter, and must all
    // end up with the same counter.
    testing_support::TempRegistry registry;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int p = 0; p < kPeers; ++p) {
        auto process = std::make_unique<QProcess>();
        process->start(testing_support::programPath("registry_stress"),
            {"relay", QString::number(p), QString::number(kPeers), QString::number(kTurns)});
        processes.push_back(std::move(process));
    }
    for (int p = 0; p < kPeers; ++p) {
        QProcess &process = *processes[static_cast<std::size_t>(p)];
        ASSERT_TRUE(process.waitForFinished(120000)) << "process " << p << " did not end";
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    long type = REG_NONE;
    QByteArray data;
    ASSERT_EQ(queryValueOnce(HKEY_CURRENT_USER, kStress, QStringLiteral("Token"), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, QByteArray("600", 4));
}

// A program's reads, one value per request, in a process of its own.
class Reader {
public:
    Reader()
    {
        m_process.start(testing_support::programPath("registry_stress"), {"reader"});
        m_process.waitForStarted(10000);
    }
    ~Reader()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }
    QByteArray read(const QByteArray &name)
    {
        m_process.write(name + '\n');
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine() && t.elapsed() < 10000)
            m_process.waitForReadyRead(100);
        return m_process.readLine().trimmed();
    }
    // Reads until the value is the one given, for at most two seconds.
    QByteArray readUntil(const QByteArray &name, const QByteArray &wanted)
    {
        QByteArray value;
        QElapsedTimer t;
        t.start();
        do
            value = read(name);
        while (value != wanted && t.elapsed() < 2000);
        return value;
    }

private:
    QProcess m_process;
};

class KeptReads : public ::testing::Test {
protected:
    void SetUp() override { pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "1", "/f"}); }

    QString hive() const { return registry.folder() + QStringLiteral("/HKEY_CURRENT_USER.db"); }
    QByteArray counter() const { return QFile::encodeName(hive() + QStringLiteral("-gen")); }

    void pwreg(const QStringList &args)
    {
        const testing_support::RunResult r = testing_support::runProgram(testing_support::programPath("pwreg"), args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    // A writer that does not raise the counter: SQLite itself, beside the layer.
    void writeBehindTheLayer(const QByteArray &text)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(hive()).constData(), &db), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE vals SET data = ?1 WHERE fold = 'a'", -1, &s, nullptr), SQLITE_OK);
        const QByteArray data = text + '\0';
        sqlite3_bind_blob(s, 1, data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }

    testing_support::TempRegistry registry;
};

// What a process reads after a write that raises no counter shows whether it kept the
// value; a write through the layer (pwreg here) is seen in every case.
TEST_F(KeptReads, OnlyAWholeCounterOfTheUsersOwnIsTrusted)
{
    enum class Counter { Intact, CutShort, NotWritable, AnotherUsers, Unmakeable };
    struct Case {
        const char *what;
        Counter counter;
        QByteArray afterHiddenWrite;
    };
    const Case cases[] = {
        {"intact: the read is kept", Counter::Intact, "1"},
        {"cut short", Counter::CutShort, "2"},
        {"not writable by its owner", Counter::NotWritable, "2"},
        {"another user's", Counter::AnotherUsers, "2"},
        {"a folder in its place", Counter::Unmakeable, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "1", "/f"});
        struct stat st { };
        ASSERT_EQ(::stat(counter().constData(), &st), 0) << "the layer made no counter";
        EXPECT_EQ(st.st_size, 8);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Made under a name of its own and linked into place: nothing of that is left.
        EXPECT_EQ(QDir(registry.folder()).entryList({"*-gen*"}, QDir::AllEntries | QDir::System),
            QStringList{"HKEY_CURRENT_USER.db-gen"});
        switch (c.counter) {
        case Counter::Intact:
            break;
        case Counter::CutShort:
            ASSERT_EQ(::truncate(counter().constData(), 3), 0);
            break;
        case Counter::NotWritable:
            ASSERT_EQ(::chmod(counter().constData(), 0400), 0);
            break;
        case Counter::AnotherUsers:
            if (::geteuid() != 0) {
                ASSERT_EQ(::chmod(counter().constData(), 0400), 0); // as near as a user gets
                break;
            }
            ASSERT_EQ(::chown(counter().constData(), 65534, 65534), 0);
            break;
        case Counter::Unmakeable:
            ASSERT_EQ(::unlink(counter().constData()), 0);
            ASSERT_EQ(::mkdir(counter().constData(), 0700), 0);
            break;
        }
        {
            Reader reader;
            EXPECT_EQ(reader.read("A"), "1");
            EXPECT_EQ(reader.read("A"), "1");
            EXPECT_EQ(reader.read("NoSuchValue"), "-");
            writeBehindTheLayer("2");
            EXPECT_EQ(reader.read("A"), c.afterHiddenWrite);
            pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "3", "/f"});
            EXPECT_EQ(reader.read("A"), "3");
            pwreg({"add", "HKCU\\Software\\Stress", "/v", "NoSuchValue", "/d", "now", "/f"});
            EXPECT_EQ(reader.read("NoSuchValue"), "now");
            pwreg({"delete", "HKCU\\Software\\Stress", "/v", "A", "/f"});
            EXPECT_EQ(reader.read("A"), "-");
            pwreg({"delete", "HKCU\\Software\\Stress", "/f"});
            EXPECT_EQ(reader.read("NoSuchValue"), "-");
        }
        ::rmdir(counter().constData());
        ::chmod(counter().constData(), 0600);
        ::unlink(counter().constData());
    }
}

// Root writing another user's hive makes the missing counter that user's, so that the
// user's programs can raise it and trust it; root's own don't keep reads against it.
TEST_F(KeptReads, ACounterRootMakesForAnotherUsersHiveIsThatUsers)
{
    if (::geteuid() != 0)
        PW_SKIP_FOR_MACHINE() << "only root writes another user's hive";
    ASSERT_EQ(::chown(QFile::encodeName(hive()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::unlink(counter().constData()), 0);
    pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "2", "/f"});
    struct stat st { };
    ASSERT_EQ(::stat(counter().constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Reader reader;
    EXPECT_EQ(reader.read("A"), "2");
    writeBehindTheLayer("3");
    EXPECT_EQ(reader.read("A"), "3"); // not kept: the counter is not root's
}

// A hive deleted and made again by a write: the write raises the counter, and the next
// read finds the new file.
TEST_F(KeptReads, AHiveDeletedAndWrittenAgainIsReadAtOnce)
{
    Reader reader;
    EXPECT_EQ(reader.read("A"), "1");
    EXPECT_EQ(reader.read("A"), "1");
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(hive() + QLatin1String(suffix));
    pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "5", "/f"});
    EXPECT_EQ(reader.read("A"), "5");
}

// A counter cut short while a process has it mapped: that process goes on, reading the
// database every time, and never ends on the lost page.
TEST_F(KeptReads, ACounterCutShortInUseLeavesPlainReads)
{
    Reader reader;
    EXPECT_EQ(reader.read("A"), "1");
    EXPECT_EQ(reader.read("A"), "1");
    ASSERT_EQ(::truncate(counter().constData(), 0), 0);
    EXPECT_EQ(reader.read("A"), "1");
    writeBehindTheLayer("2");
    EXPECT_EQ(reader.read("A"), "2");
    pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "3", "/f"});
    EXPECT_EQ(reader.read("A"), "3");
    writeBehindTheLayer("4");
    EXPECT_EQ(reader.read("A"), "4");
}

// Files replaced by other means than the layer raise no counter: the reader sees them at
// its next look at the files, a few hundredths of a second later at most.
TEST_F(KeptReads, FilesReplacedUnderneathAreSeen)
{
    Reader reader;
    EXPECT_EQ(reader.read("A"), "1");

    // Another hive, made elsewhere, moved over this one.
    QTemporaryDir other;
    const QByteArray previous = qgetenv("POSTWARDEN_REGISTRY");
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(other.path()));
    pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "7", "/f"});
    qputenv("POSTWARDEN_REGISTRY", previous);
    QFile::remove(hive() + "-wal");
    QFile::remove(hive() + "-shm");
    ASSERT_EQ(::rename(QFile::encodeName(other.path() + "/HKEY_CURRENT_USER.db").constData(),
                  QFile::encodeName(hive()).constData()),
        0);
    EXPECT_EQ(reader.readUntil("A", "7"), "7");

    // The counter deleted and made again by a writer: the reader's is no longer it.
    EXPECT_EQ(reader.read("A"), "7");
    ASSERT_EQ(::unlink(counter().constData()), 0);
    pwreg({"add", "HKCU\\Software\\Stress", "/v", "A", "/d", "8", "/f"});
    EXPECT_EQ(reader.readUntil("A", "8"), "8");

    // And the hive deleted with nothing written after it: the value is gone.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(hive() + QLatin1String(suffix));
    EXPECT_EQ(reader.readUntil("A", "-"), "-");
}

} // namespace
