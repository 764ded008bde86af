// Rewrites that survive a kill: a real process that holds a file's lock is stopped (or
// killed) at each step of its rewrite, and what a reader then finds, and what the next
// holder of the lock leaves, is checked. Also: a writer that waited for the lock while
// the file was replaced writes the file now at the name, and a write beyond a file-size
// limit puts the former content back.
#include "platform/files/FileLock.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/SafeRewrite.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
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
    pw::recoverFromJournal(next);
    next.close();
    EXPECT_EQ(readFile(file), replacement);
    EXPECT_EQ(leftovers(), QStringList());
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

} // namespace
