// Rewrites that survive a kill: a real process that holds a file's lock is stopped (or
// killed) at each step of its rewrite, and what a reader then finds, and what the next
// holder of the lock leaves, is checked. Also: a writer that waited for the lock while
// the file was replaced writes the file now at the name, and a write beyond a file-size
// limit puts the former content back. Journals that do not count: left before a file
// was edited by hand, planted by another user (who runs as another uid, in a real
// folder, sticky or not), damaged, or too large; and a folder without the right to make
// one, where the file is written all the same.
#include "platform/core/RuntimeError.h"
#include "platform/files/FileLock.h"
#include "platform/files/SafeRewrite.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

QByteArray lines(const char *prefix, int n)
{
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += prefix + QByteArray::number(i) + "=\"value number " + QByteArray::number(i) + "\"\r\n";
    return out;
}

class SafeRewriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Starts the holder on file with the new content; fault as PW_FAULT_AT.
    void startHolder(QProcess &holder, const char *how, const QByteArray &next, const QString &fault)
    {
        writeFile(dir.filePath("next"), next);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!fault.isEmpty())
            env.insert(QStringLiteral("PW_FAULT_AT"), fault);
        holder.setProcessEnvironment(env);
        holder.start(
            programPath(QStringLiteral("rewrite_holder")), {QString::fromLatin1(how), file, dir.filePath("next")});
        ASSERT_TRUE(holder.waitForStarted());
    }
    static void kill(QProcess &holder)
    {
        signalProgram(holder, SIGKILL);
        holder.waitForFinished();
    }
    // The files next to the shared one, but for the one given to the holder.
    QStringList leftovers() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("shared.lst"));
        names.removeAll(QStringLiteral("next"));
        return names;
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shared.lst"));
};

TEST_F(SafeRewriteTest, StoppedAtEveryStepOfARewriteReadersAndTheNextHolderFindAWholeContent)
{
    const QByteArray former = lines("EMail", 400);
    const QByteArray rewritten = lines("Subject", 500);
    const QByteArray appended = former + lines("Extra", 300);
    const struct {
        const char *step;
        QByteArray next;
        bool newWhole; // the step comes after the new content was synced
    } cases[] = {
        {"journal-temp", rewritten, false},
        {"journal", rewritten, false},
        {"rewrite-half", rewritten, false},
        {"rewritten", rewritten, true},
        {"rewrite-half", appended, false},
        {"rewritten", appended, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.next == appended ? " (append)" : " (rewrite)"));
        writeFile(file, former);
        const QByteArray expected = c.newWhole ? c.next : former;
        QProcess holder;
        startHolder(holder, "inplace", c.next, QString::fromLatin1(c.step) + QStringLiteral(":STOP"));
        ASSERT_TRUE(waitUntilStopped(holder));
        if (QByteArrayView(c.step) == "rewrite-half") {
            // Stopped inside: the file itself is neither.
            const QByteArray torn = readFile(file);
            EXPECT_NE(torn, former);
            EXPECT_NE(torn, c.next);
        }
        EXPECT_EQ(pw::readSettled(file, pw::FileOwner::Anyone), expected);

        // Killed there: a reader still finds the same, and the next holder makes it so.
        kill(holder);
        EXPECT_EQ(pw::readSettled(file, pw::FileOwner::Anyone), expected);
        pw::LockedFile next(file, pw::LockedFile::Mode::Append, 0);
        pw::recoverFromJournal(next);
        next.close();
        EXPECT_EQ(readFile(file), expected);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(SafeRewriteTest, RewriteRunToItsEndLeavesTheNewContentAndNoJournal)
{
    const QByteArray former = lines("EMail", 50);
    for (const QByteArray &next : {lines("Subject", 80), former + lines("Extra", 2), QByteArray(), former}) {
        writeFile(file, former);
        QProcess holder;
        startHolder(holder, "inplace", next, QString());
        ASSERT_TRUE(holder.waitForFinished());
        EXPECT_EQ(holder.readAllStandardOutput(), "done\n");
        EXPECT_EQ(readFile(file), next);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(SafeRewriteTest, ReadsDuringRewritesOneAfterAnotherFindOneContentWhole)
{
    const QByteArray a = lines("EMail", 6000);
    const QByteArray b = lines("Subject", 4000);
    writeFile(file, a);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        pw::LockedFile held(file, pw::LockedFile::Mode::Append, 0);
        for (int i = 0; i < 30; ++i)
            pw::rewriteInPlace(held, i % 2 == 0 ? b : a);
        writing = false;
    });
    int reads = 0, torn = 0;
    while (writing) {
        const QByteArray seen = pw::readSettled(file, pw::FileOwner::Anyone);
        ++reads;
        if (seen != a && seen != b)
            ++torn;
    }
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(readFile(file), a);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(SafeRewriteTest, JournalOfAFileSinceReplacedIsNeitherUsedNorRestored)
{
    const QByteArray former = lines("EMail", 40);
    writeFile(file, former);
    QProcess holder;
    startHolder(holder, "inplace", lines("Subject", 60), QStringLiteral("rewrite-half"));
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_EQ(holder.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo::exists(pw::journalPath(file)));

    // Another program put a new file at the name (a rename, as a sync tool does).
    const QByteArray replacement = lines("Other", 7);
    writeFile(dir.filePath("replacement"), replacement);
    ASSERT_EQ(
        ::rename(QFile::encodeName(dir.filePath("replacement")).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(pw::readSettled(file, pw::FileOwner::Anyone), replacement);
    pw::LockedFile next(file, pw::LockedFile::Mode::Append, 0);
    EXPECT_EQ(pw::recoverFromJournal(next).finding, pw::JournalReport::Finding::SetAside);
    next.close();
    EXPECT_EQ(readFile(file), replacement);
    // Kept aside, not deleted: it holds the only copy of the former file's content.
    EXPECT_EQ(leftovers(), QStringList({"shared.lst-journal.set-aside"}));
}

TEST_F(SafeRewriteTest, WriterThatWaitedForTheLockWritesTheFileNowAtTheName)
{
    writeFile(file, "old\r\n");
    // Keeps the former file within reach after it is replaced.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("former")).constData()), 0);
    QProcess holder;
    holder.start(programPath(QStringLiteral("lock_holder")), {file});
    ASSERT_EQ(nextLine(holder), "locked");

    std::thread writer([&] { pw::appendUnderLock(file, "appended\r\n", 20000, pw::kSharedFileMode); });
    // Once the writer has the former file open and waits for its lock, it is replaced.
    const bool opened = waitFor(
        [&] {
            const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
            for (const QFileInfo &fd : fds)
                if (fd.symLinkTarget() == file)
                    return true;
            return false;
        },
        10000);
    writeFile(dir.filePath("replacement"), "new\r\n");
    ASSERT_EQ(
        ::rename(QFile::encodeName(dir.filePath("replacement")).constData(), QFile::encodeName(file).constData()), 0);
    holder.closeWriteChannel();
    holder.waitForFinished();
    writer.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(readFile(file), "new\r\nappended\r\n");
    EXPECT_EQ(readFile(dir.filePath("former")), "old\r\n");
}

TEST_F(SafeRewriteTest, ReplaceByRenameStoppedBeforeTheRenameLeavesTheFormerFileWhole)
{
    const QByteArray former = "\"a\"\r\n\"b\"\r\n";
    writeFile(file, former);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    QProcess holder;
    startHolder(holder, "rename", "\"c\"\r\n", QStringLiteral("replace-temp:STOP"));
    ASSERT_TRUE(waitUntilStopped(holder));
    EXPECT_EQ(readFile(file), former);
    kill(holder);
    EXPECT_EQ(readFile(file), former);
    EXPECT_EQ(leftovers().size(), 1); // the unfinished new file

    // The next replacement takes its place and tidies up; the file stays private.
    QProcess again;
    startHolder(again, "rename", "\"d\"\r\n", QString());
    ASSERT_TRUE(again.waitForFinished());
    EXPECT_EQ(again.readAllStandardOutput(), "done\n");
    EXPECT_EQ(readFile(file), "\"d\"\r\n");
    EXPECT_EQ(leftovers(), QStringList());
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SafeRewriteTest, RewriteBeyondTheFileSizeLimitKeepsTheFormerContent)
{
    const QByteArray former = lines("EMail", 300);
    const QByteArray next = lines("EMail", 400);
    const struct {
        const char *what;
        qint64 limit;
    } cases[] = {
        {"the journal does not fit", former.size() - 10},
        {"the journal fits, the new content does not", former.size() + 1000},
    };
    ASSERT_GT(next.size(), former.size() + 1000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, former);
        QProcess holder;
        limitFileSize(holder, c.limit);
        startHolder(holder, "inplace", next, QString());
        ASSERT_TRUE(holder.waitForFinished());
        // Not ended by SIGXFSZ: the failure is the disk-full one.
        EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(holder.readAllStandardOutput(), "error Disk full\n");
        EXPECT_EQ(readFile(file), former);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

// Runs rewrite_holder as another user (root only: tests run as root in CI).
RunResult holderAs(uid_t uid, const QStringList &args, const QString &fault = {})
{
    QStringList full{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
        QStringLiteral("--clear-groups"), QStringLiteral("--")};
    if (!fault.isEmpty())
        full = QStringList{QStringLiteral("PW_FAULT_AT=") + fault, QStringLiteral("setpriv")} + full;
    full << programPath(QStringLiteral("rewrite_holder")) << args;
    return runProgram(fault.isEmpty() ? QStringLiteral("setpriv") : QStringLiteral("env"), full);
}

void own(const QString &path, uid_t uid, mode_t mode)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, uid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST_F(SafeRewriteTest, JournalLeftBeforeTheRewriteNeverUndoesALaterEditAndIsKeptAside)
{
    const QByteArray former = lines("EMail", 40);
    const QByteArray record = "EMail41=\"spam.example\"\r\nSubject41=\"\"\r\n";
    const struct {
        const char *edit;
        std::function<void()> apply;
        QByteArray result;
    } cases[] = {
        {"a record appended", [&] { writeFile(file, former + record); }, former + record},
        {"another file copied in", [&] { writeFile(file, lines("Copied", 12)); }, lines("Copied", 12)},
        {"deleted and made again",
            [&] {
                QFile::remove(file);
                writeFile(file, lines("Again", 40));
            },
            lines("Again", 40)},
        {"the last record deleted", [&] { writeFile(file, lines("EMail", 39)); }, lines("EMail", 39)},
        {"emptied", [&] { writeFile(file, QByteArray()); }, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        for (const QString &name : leftovers())
            QFile::remove(dir.filePath(name));
        writeFile(file, former);
        // Ended between the journal and the rewrite: the file is still whole.
        QProcess holder;
        startHolder(holder, "inplace", lines("Subject", 50), QStringLiteral("journal"));
        ASSERT_TRUE(holder.waitForFinished());
        ASSERT_EQ(holder.exitStatus(), QProcess::CrashExit);
        ASSERT_EQ(readFile(file), former);
        c.apply();

        pw::JournalReport seen;
        EXPECT_EQ(pw::readSettled(file, pw::FileOwner::Anyone, pw::kMaxNamedFileBytes, &seen), c.result);
        pw::LockedFile next(file, pw::LockedFile::Mode::Append, 0);
        const pw::JournalReport found = pw::recoverFromJournal(next);
        next.close();
        EXPECT_EQ(found.finding, pw::JournalReport::Finding::SetAside);
        EXPECT_EQ(readFile(file), c.result);
        // Set aside, not deleted: it still holds the former content.
        EXPECT_EQ(leftovers(), QStringList({"shared.lst-journal.set-aside"}));
        EXPECT_TRUE(readFile(dir.filePath("shared.lst-journal.set-aside")).contains(former));
        EXPECT_EQ(found.aside, dir.filePath("shared.lst-journal.set-aside"));
    }
}

TEST_F(SafeRewriteTest, DamagedJournalBesideATornFileIsKeptAsideAndStopsWritesUntilRemoved)
{
    const QByteArray former = lines("EMail", 300);
    const QByteArray next = lines("Subject", 300);
    const struct {
        const char *damage;
        std::function<QByteArray(QByteArray)> apply;
    } cases[] = {
        {"a byte changed",
            [](QByteArray j) {
                j[j.size() - 5] = 'X';
                return j;
            }},
        {"cut short", [](QByteArray j) { return j.left(j.size() / 2); }},
        {"no head", [](QByteArray j) { return j.mid(30); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.damage);
        for (const QString &name : leftovers())
            QFile::remove(dir.filePath(name));
        writeFile(file, former);
        QProcess holder;
        startHolder(holder, "inplace", next, QStringLiteral("rewrite-half"));
        ASSERT_TRUE(holder.waitForFinished());
        const QByteArray torn = readFile(file);
        ASSERT_NE(torn, former);
        const QString journal = pw::journalPath(file);
        writeFile(journal, c.apply(readFile(journal)));

        // Twice: kept aside, the file untouched, until the user removes the journal.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QProcess again;
            startHolder(again, "inplace", next, QString());
            ASSERT_TRUE(again.waitForFinished());
            EXPECT_EQ(again.readAllStandardOutput(), "found damaged\n");
            EXPECT_EQ(readFile(file), torn);
            EXPECT_EQ(leftovers(), QStringList({"shared.lst-journal.damaged"}));
        }
        QFile::remove(dir.filePath("shared.lst-journal.damaged"));
        QProcess decided;
        startHolder(decided, "inplace", next, QString());
        ASSERT_TRUE(decided.waitForFinished());
        EXPECT_EQ(decided.readAllStandardOutput(), "done\n");
        EXPECT_EQ(readFile(file), next);
    }
}

TEST_F(SafeRewriteTest, JournalBeyondTheBoundIsNotReadButSaidAndKeptAside)
{
    const QByteArray former = lines("EMail", 20);
    writeFile(file, former);
    const QString journal = pw::journalPath(file);
    writeFile(journal, "Postwarden journal 2 ");
    // Sparse: it takes no room, yet a reader that took it whole would run out of memory.
    if (::truncate(QFile::encodeName(journal).constData(), 200LL * 1024 * 1024 * 1024) != 0) {
        ASSERT_EQ(::truncate(QFile::encodeName(journal).constData(), 2LL * 1024 * 1024 * 1024), 0);
    }
    ::chmod(QFile::encodeName(journal).constData(), 0644);
    pw::JournalReport seen;
    EXPECT_EQ(pw::readSettled(file, pw::FileOwner::Anyone, pw::kMaxNamedFileBytes, &seen), former);
    EXPECT_EQ(seen.finding, pw::JournalReport::Finding::TooLarge);

    QProcess holder;
    startHolder(holder, "inplace", lines("Subject", 20), QString());
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder.readAllStandardOutput(), "found too-large\ndone\n");
    EXPECT_EQ(readFile(file), lines("Subject", 20));
    EXPECT_EQ(leftovers(), QStringList({"shared.lst-journal.set-aside"}));
}

// Another user who may create files in the list's folder plants a journal (here: the
// one his own cut-off rewrite leaves). Readers and the owner's writer ignore it; in a
// sticky folder, where it cannot be moved, the owner's write goes on without a journal.
TEST_F(SafeRewriteTest, JournalOfAnotherUserIsIgnoredSaidAndNeverBlocksAWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    constexpr uid_t kOwner = 65534, kNeighbour = 65533;
    const struct {
        const char *folder;
        mode_t mode;
        QByteArray said;
        bool journalStays;
    } cases[] = {
        {"sticky", 01777, "found foreign\ndone not-crash-safe\n", true},
        {"open to all", 0777, "found foreign\ndone\n", false},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = dir.filePath(QString::fromLatin1(c.folder).replace(' ', '-'));
        ASSERT_TRUE(QDir().mkpath(folder));
        own(folder, 0, c.mode);
        const QString list = folder + QStringLiteral("/shared.lst");
        const QByteArray former = lines("EMail", 200);
        writeFile(list, former);
        own(list, kOwner, 0666);
        writeFile(dir.filePath("evil"), lines("Evil", 200));
        writeFile(dir.filePath("good"), lines("Good", 210));
        own(dir.filePath("evil"), 0, 0644);
        own(dir.filePath("good"), 0, 0644);

        const RunResult planted = holderAs(kNeighbour, {"inplace", list, dir.filePath("evil")}, "rewrite-half");
        ASSERT_TRUE(planted.out.isEmpty()) << planted.out.constData();
        const QString journal = pw::journalPath(list);
        ASSERT_TRUE(QFileInfo::exists(journal));
        const QByteArray torn = readFile(list);
        ASSERT_NE(torn, former);

        // Not taken by a reader: the file as it is, and the journal said.
        pw::JournalReport seen;
        EXPECT_EQ(pw::readSettled(list, pw::FileOwner::Anyone, pw::kMaxNamedFileBytes, &seen), torn);
        EXPECT_EQ(seen.finding, pw::JournalReport::Finding::Foreign);

        const RunResult owner = holderAs(kOwner, {"inplace", list, dir.filePath("good")});
        EXPECT_EQ(owner.exitCode, 0) << owner.err.constData();
        EXPECT_EQ(owner.out, c.said);
        EXPECT_EQ(readFile(list), lines("Good", 210));
        EXPECT_EQ(QFileInfo::exists(journal), c.journalStays);
        EXPECT_EQ(QFileInfo::exists(journal + QStringLiteral(".set-aside")), !c.journalStays);
        EXPECT_EQ(pw::readSettled(list, pw::FileOwner::Anyone), lines("Good", 210));
    }
}

// A list the user may write in a folder where he may make no file: no journal can be
// made, and the file is written all the same (appended to, or rewritten in place).
TEST_F(SafeRewriteTest, FolderWithoutTheRightToMakeAJournalStillTakesTheWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a user whom the folder's rights bind";
    constexpr uid_t kUser = 65534;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray former = lines("EMail", 100);
    const struct {
        const char *how;
        QByteArray next;
    } cases[] = {
        {"appended", former + lines("More", 3)},
        {"rewritten", lines("Subject", 90)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        writeFile(file, former);
        own(file, 0, 0666);
        writeFile(dir.filePath("next"), c.next);
        const RunResult run = holderAs(kUser, {"inplace", file, dir.filePath("next")});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(run.out, "done not-crash-safe\n");
        EXPECT_EQ(readFile(file), c.next);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

} // namespace
