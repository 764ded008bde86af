// One transaction that reads and writes across keys of a hive: it commits all its
// writes or none, what it reads no other process changes before it ends, a busy hive
// refuses it before anything is done, and every commit is seen by reads that other
// processes (and this one) have kept.
#include "platform/registry/Registry.h"
#include "support/HiveWriteLock.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

using namespace pw::reg;
using testing_support::HiveHeldByAnotherProcess;
using testing_support::programPath;

namespace {

// Runs transact with functions that succeed, return an error or throw, then compares what this
// process, a second process and the hive's change counter show. Two keys are used so that a commit
// has to reach both. Many tests read a value before the transaction on purpose: that read may be
// kept, and the commit must outdate it. The later tests bring in rivals for the hive: stress
// processes, a transaction held open elsewhere, and a write lock taken in this process.
const QString kKey = QStringLiteral("Software\\Stress");
const QString kOther = QStringLiteral("Software\\Stress\\Other");

class RegistryTransaction : public ::testing::Test {
protected:
    // Creating kOther must also create its parent kKey, which set() then opens. C exists from the
    // start so that its deletion can be observed.
    void SetUp() override
    {
        Key key;
        ASSERT_EQ(Key::create(HKEY_CURRENT_USER, kOther, KEY_ALL, key), ERROR_SUCCESS);
        set(kKey, "A", "1");
        set(kOther, "B", "1");
        set(kKey, "C", "gone?");
    }

    // The path must exist already, as the key is opened and not created. A failed ASSERT leaves
    // only this helper; a test body that called it runs on with the failure recorded.
    static void set(const QString &path, const char *name, const char *text)
    {
        Key key;
        ASSERT_EQ(Key::open(HKEY_CURRENT_USER, path, KEY_ALL, key), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QString::fromLatin1(name), REG_SZ, szData(QString::fromLatin1(text))), ERROR_SUCCESS);
    }

    // The value as a program reads it (kept while the hive's counter stays), "-" when
    // missing.
    static QByteArray read(const QString &path, const char *name)
    {
        long type = REG_NONE;
        QByteArray data;
        if (queryValueOnce(HKEY_CURRENT_USER, path, QString::fromLatin1(name), &type, &data) != ERROR_SUCCESS)
            return "-";
        // Stored text carries its terminating zero. Building from constData() stops at that zero,
        // so the result compares equal to a plain "1".
        return QByteArray(data.constData());
    }

    // The value as another process reads it.
    static QByteArray readElsewhere(const QString &path, const char *name)
    {
        const auto r = testing_support::runProgram(
            programPath("pwreg"), {"query", "HKCU\\" + path, "/v", QString::fromLatin1(name)});
        if (r.exitCode != 0)
            return "-";
        // The value is the third of three tab-separated fields. Any other shape gives "?", so
        // changed output is not mistaken for a missing value. An empty last field would give "?"
        // too, since trimmed() also removes the tab before it.
        const QList<QByteArray> fields = r.out.trimmed().split('\t');
        return fields.size() == 3 ? fields[2] : QByteArray("?");
    }

    // Opens the file anew on each call, so it sees the counter as it is now. A missing or short
    // file gives nullopt rather than a number that could pass for a real count.
    std::optional<std::uint64_t> generation() const
    {
        QFile file(registry.folder() + QStringLiteral("/HKEY_CURRENT_USER.db-gen"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.read(8);
        if (bytes.size() != 8)
            return std::nullopt;
        std::uint64_t g = 0;
        std::memcpy(&g, bytes.constData(), 8);
        return g;
    }

    testing_support::TempRegistry registry;
};

// How the transaction's function ends after its writes. The case with the missing key is listed as
// Success but returns earlier, with the status of its failed write.
enum class Ends { Success, Refusal, Throws };

// Each case starts from A and B at 1 and C present, and does the same work: 2 goes into A and B,
// and C is deleted. Afterwards the keys must show either all three changes or none of them.
TEST_F(RegistryTransaction, CommitsEverythingOrNothing)
{
    struct Case {
        const char *what;
        bool writeUnderMissingKey;
        Ends ends;
        long status; // what transact gives
    };
    const Case cases[] = {
        {"success", false, Ends::Success, ERROR_SUCCESS},
        {"refused by its function after every write", false, Ends::Refusal, ERROR_CANTWRITE},
        {"a write under a missing key, passed on", true, Ends::Success, ERROR_FILE_NOT_FOUND},
        {"an exception after every write", false, Ends::Throws, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set(kKey, "A", "1");
        set(kOther, "B", "1");
        set(kKey, "C", "gone?");
        // Kept by this process before the transaction.
        ASSERT_EQ(read(kKey, "A"), "1");
        ASSERT_EQ(read(kOther, "B"), "1");
        // Taken after the values are reset, because those writes raise the counter as well.
        const auto before = generation();
        ASSERT_TRUE(before.has_value());

        QByteArray seenInside;
        const auto body = [&](Transaction &t) -> long {
            long type = REG_NONE;
            QByteArray data;
            EXPECT_EQ(t.queryValue(kKey, QStringLiteral("a"), &type, &data), ERROR_SUCCESS);
            // "1" becomes 1, then 2, and "2" is written to both keys.
            const QByteArray next = QByteArray::number(QByteArray(data.constData()).toInt() + 1);
            EXPECT_EQ(t.setValue(kKey, QStringLiteral("A"), REG_SZ, next + '\0'), ERROR_SUCCESS);
            EXPECT_EQ(t.setValue(kOther, QStringLiteral("B"), REG_SZ, next + '\0'), ERROR_SUCCESS);
            EXPECT_EQ(t.deleteValue(kKey, QStringLiteral("C")), ERROR_SUCCESS);
            // Its own writes are what it reads next, in any letter case.
            EXPECT_EQ(t.queryValue(QStringLiteral("software\\STRESS\\other"), QStringLiteral("b"), &type, &data),
                ERROR_SUCCESS);
            seenInside = QByteArray(data.constData());
            EXPECT_EQ(t.queryValue(kKey, QStringLiteral("C"), &type, &data), ERROR_FILE_NOT_FOUND);
            // Transaction::setValue does not create the key, so this gives ERROR_FILE_NOT_FOUND
            // after three changes have already succeeded; returning it must undo them.
            if (c.writeUnderMissingKey)
                return t.setValue(kKey + QStringLiteral("\\Missing"), QStringLiteral("D"), REG_SZ, szData("x"));
            if (c.ends == Ends::Throws)
                throw std::runtime_error("failed half way");
            return c.ends == Ends::Success ? ERROR_SUCCESS : ERROR_CANTWRITE;
        };
        // Stays -1 when transact throws, which is the status the table lists for that case.
        long status = -1;
        if (c.ends == Ends::Throws)
            EXPECT_THROW(transact(HKEY_CURRENT_USER, body), std::runtime_error);
        else
            status = transact(HKEY_CURRENT_USER, body);
        EXPECT_EQ(status, c.status);
        // Holds for the undone cases too, and so proves that the function got past its writes
        // before it ended.
        EXPECT_EQ(seenInside, "2");

        const bool committed = c.status == ERROR_SUCCESS;
        const QByteArray a = committed ? "2" : "1";
        const QByteArray cValue = committed ? "-" : "gone?";
        EXPECT_EQ(read(kKey, "A"), a);
        EXPECT_EQ(read(kOther, "B"), a);
        EXPECT_EQ(read(kKey, "C"), cValue);
        EXPECT_EQ(readElsewhere(kKey, "A"), a);
        EXPECT_EQ(readElsewhere(kOther, "B"), a);
        EXPECT_EQ(readElsewhere(kKey, "C"), cValue);
        EXPECT_EQ(readElsewhere(kKey + QStringLiteral("\\Missing"), "D"), "-");
        // A commit raises the change counter once; nothing else does.
        EXPECT_EQ(*generation(), *before + (committed ? 1 : 0));
    }
}

// Calls that are refused or find nothing inside a transaction do not spoil it: the function's own
// return value decides, so the write of "outer" is still committed.
TEST_F(RegistryTransaction, MisuseIsRefused)
{
    // A transaction that only reads commits and raises nothing.
    const auto before = generation();
    EXPECT_EQ(transact(HKEY_CURRENT_USER,
                  [](Transaction &t) {
                      long type = REG_NONE;
                      QByteArray data;
                      return t.queryValue(kKey, QStringLiteral("A"), &type, &data);
                  }),
        ERROR_SUCCESS);
    EXPECT_EQ(generation(), before);

    // These start at -1, which none of the checks below expect, so a call that was never made
    // fails the test.
    long inner = -1;
    long missing = -1;
    long missingKey = -1;
    long oneStep = -1;
    long opened = -1;
    EXPECT_EQ(transact(HKEY_CURRENT_USER,
                  [&](Transaction &t) {
                      // The inner function would return success, so the error can only come from
                      // transact itself.
                      inner = transact(HKEY_CURRENT_USER, [](Transaction &) { return ERROR_SUCCESS; });
                      // Other registry calls from inside would wait for this very
                      // transaction: refused instead.
                      long type = REG_NONE;
                      QByteArray data;
                      oneStep = queryValueOnce(HKEY_CURRENT_USER, kKey, QStringLiteral("A"), &type, &data);
                      Key key;
                      opened = Key::open(HKEY_CURRENT_USER, kKey, KEY_READ, key);
                      missing = t.deleteValue(kKey, QStringLiteral("NoSuchValue"));
                      missingKey = t.deleteValue(kKey + QStringLiteral("\\NoSuchKey"), QStringLiteral("A"));
                      return t.setValue(kKey, QStringLiteral("A"), REG_SZ, szData("outer"));
                  }),
        ERROR_SUCCESS);
    EXPECT_EQ(inner, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(oneStep, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(opened, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(missing, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missingKey, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read(kKey, "A"), "outer");
    // Here too the function would succeed; the refusal comes from the hive handle.
    EXPECT_EQ(transact(0x80000007u, [](Transaction &) { return ERROR_SUCCESS; }), ERROR_INVALID_HANDLE);
}

// Several processes add one to a count in a transaction each, while others write the
// same hive value by value: no addition is lost, each new count is handed out once, and
// the copy in the second key always agrees.
TEST_F(RegistryTransaction, ConcurrentProcessesLoseNoUpdate)
{
    constexpr int kTransactors = 4;
    constexpr int kRounds = 120;
    set(kKey, "Total", "0");
    // Puts "0" in this process's memory, so the final read is right only if it notices commits
    // made by other processes.
    ASSERT_EQ(read(kKey, "Total"), "0"); // kept from here on
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int p = 0; p < kTransactors; ++p) {
        auto process = std::make_unique<QProcess>();
        process->start(programPath("registry_stress"), {"transact", QString::number(p), QString::number(kRounds)});
        processes.push_back(std::move(process));
    }
    for (int p = 0; p < 2; ++p) {
        auto process = std::make_unique<QProcess>();
        // Numbers 10 and 11 keep these writers apart from the transactors, which are 0 to 3.
        process->start(programPath("registry_stress"), {QString::number(10 + p), QString::number(150)});
        processes.push_back(std::move(process));
    }
    for (auto &process : processes) {
        // All processes already run side by side, so the waits overlap. If one times out, the test
        // returns and the QProcess destructors kill whatever still runs.
        ASSERT_TRUE(process->waitForFinished(25000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    // 4 processes times 120 rounds make 480.
    const QByteArray total = QByteArray::number(kTransactors * kRounds);
    EXPECT_EQ(read(kKey, "Total"), total);
    EXPECT_EQ(read(kOther, "Total"), total);

    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, kKey, KEY_READ, key), ERROR_SUCCESS);
    std::vector<ValueInfo> values;
    ASSERT_EQ(key.values(values), ERROR_SUCCESS);
    // Each count handed out is a value named T and the number, so "T17" gives 17. "Total" also
    // begins with T and is skipped. A count given out twice would be the same name, leaving the
    // set too small.
    std::set<int> handedOut;
    for (const ValueInfo &v : values)
        if (v.name.startsWith(QLatin1Char('T')) && v.name != QLatin1String("Total"))
            handedOut.insert(v.name.mid(1).toInt());
    ASSERT_EQ(handedOut.size(), static_cast<std::size_t>(kTransactors * kRounds));
    EXPECT_EQ(*handedOut.begin(), 1);
    // 480 different whole numbers with 1 the lowest and 480 the highest leave no room for a gap.
    EXPECT_EQ(*handedOut.rbegin(), kTransactors * kRounds);
}

TEST_F(RegistryTransaction, ABusyHiveRefusesItBeforeAnythingIsDone)
{
    set(kKey, "A", "1");
    const auto before = generation();
    {
        // The other process has written X in a transaction that stays open until end() or
        // release().
        HiveHeldByAnotherProcess holder("X", "theirs");
        ASSERT_TRUE(holder.held());
        // What the other transaction wrote is not seen before it ends.
        EXPECT_EQ(read(kKey, "X"), "-");
        {
            // Shortens the wait for this block only, so the refusal comes quickly; the transaction
            // further down needs the usual wait.
            testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(200));
            // Shows that the hive is claimed before the function is called, so a refused
            // transaction has no side effects to undo.
            bool ran = false;
            EXPECT_EQ(transact(HKEY_CURRENT_USER,
                          [&](Transaction &t) {
                              ran = true;
                              return t.setValue(kKey, QStringLiteral("A"), REG_SZ, szData("mine"));
                          }),
                ERROR_BUSY);
            EXPECT_FALSE(ran);
        }
        // The other side's function ends with a refusal, and its transact passes that status on.
        EXPECT_EQ(holder.end("rollback"), QByteArray::number(ERROR_CANTWRITE));
    }
    EXPECT_EQ(read(kKey, "A"), "1");
    EXPECT_EQ(read(kKey, "X"), "-");
    EXPECT_EQ(readElsewhere(kKey, "X"), "-");
    // Neither the refused transaction nor the one rolled back counts as a change.
    EXPECT_EQ(generation(), before);

    // A writer that lets go while the transaction waits: it goes on and builds on what
    // the other wrote.
    HiveHeldByAnotherProcess holder("X", "theirs");
    ASSERT_TRUE(holder.held());
    // Reads X as missing while the holder's write is pending, so a remembered miss would show in
    // the transaction below.
    EXPECT_EQ(read(kKey, "X"), "-");
    QByteArray seen;
    // Only tells the holder to commit; its result is collected by status() afterwards, so transact
    // may start while the hive is still held.
    holder.release("commit");
    EXPECT_EQ(transact(HKEY_CURRENT_USER,
                  [&](Transaction &t) {
                      long type = REG_NONE;
                      QByteArray data;
                      const long s = t.queryValue(kKey, QStringLiteral("X"), &type, &data);
                      seen = QByteArray(data.constData());
                      // The data is passed on as read, terminating zero included. If X were
                      // missing, its error would be returned and nothing committed.
                      return s == ERROR_SUCCESS ? t.setValue(kKey, QStringLiteral("A"), REG_SZ, data) : s;
                  }),
        ERROR_SUCCESS);
    EXPECT_EQ(holder.status(), QByteArray::number(ERROR_SUCCESS));
    EXPECT_EQ(seen, "theirs");
    EXPECT_EQ(read(kKey, "A"), "theirs");
    EXPECT_EQ(readElsewhere(kKey, "A"), "theirs");
    // One step for the holder's commit and one for this transaction.
    EXPECT_EQ(*generation(), *before + 2);
}

// The same refusal when the writer is another connection of this process's own
// folder (a long write that never ends within the wait).
TEST_F(RegistryTransaction, AStuckWriterRefusesItAndItCanBeRepeated)
{
    set(kKey, "A", "1");
    {
        testing_support::HiveWriteLock lock(registry.folder());
        ASSERT_TRUE(lock.held());
        // Declared after the lock and so destroyed before it; the repeat below runs with the usual
        // wait.
        testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        EXPECT_EQ(transact(HKEY_CURRENT_USER,
                      [](Transaction &t) { return t.setValue(kKey, QStringLiteral("A"), REG_SZ, szData("2")); }),
            ERROR_BUSY);
        // Reading still works while the write lock is held, and shows the old value.
        EXPECT_EQ(read(kKey, "A"), "1");
    }
    // The same call again, now that the lock is gone: the refused attempt must leave nothing open
    // that would block it.
    EXPECT_EQ(transact(HKEY_CURRENT_USER,
                  [](Transaction &t) { return t.setValue(kKey, QStringLiteral("A"), REG_SZ, szData("2")); }),
        ERROR_SUCCESS);
    EXPECT_EQ(read(kKey, "A"), "2");
}

} // namespace
