// Whole-file write locks: writers exclude each other (in this process through a second
// open file description, across processes through util-linux flock(1), which takes the
// same flock(2) lock), readers are never held back, and a writer empties the file only
// once it holds the lock.
#include "platform/files/FileLock.h"
#include "platform/core/RuntimeError.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using pw::LockedFile;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class FileLockTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // The run-time error number that opening raises, 0 when it opens.
    static long openError(const QString &path, LockedFile::Mode mode, int waitMs = 0)
    {
        try {
            LockedFile f(path, mode, waitMs);
            return 0;
        } catch (const pw::RuntimeError &e) {
            return e.number();
        }
    }

    QTemporaryDir dir;
};

TEST(LockWait, WritersWaitFiveSecondsUnlessShortened)
{
    EXPECT_EQ(pw::lockWaitMs(), 5000);
    {
        const testing_support::LockWaitFor shortWait(40);
        EXPECT_EQ(pw::lockWaitMs(), 40);
    }
    EXPECT_EQ(pw::lockWaitMs(), 5000);
}

TEST_F(FileLockTest, SecondWriterIsRefusedAndTruncatesNothing)
{
    const QString path = file("store");
    writeFile(path, "old line\r\n");

    LockedFile first(path, LockedFile::Mode::Truncate);
    first.writeLine(QStringLiteral("new line"));

    // Both modes wait for the lock; the refused truncating writer left the file alone.
    EXPECT_EQ(openError(path, LockedFile::Mode::Truncate), 70);
    EXPECT_EQ(openError(path, LockedFile::Mode::Append, 200), 70);
    EXPECT_EQ(readFile(path), "new line\r\n");

    // A reader takes no lock and sees what was written so far.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(reader.readAll(), "new line\r\n");

    first.close();
    EXPECT_FALSE(first.isOpen());
    first.close(); // a second close does nothing
    LockedFile second(path, LockedFile::Mode::Truncate, 0);
    EXPECT_EQ(readFile(path), "");
}

TEST_F(FileLockTest, LockIsReleasedWhenTheObjectGoes)
{
    const QString path = file("store");
    {
        LockedFile held(path, LockedFile::Mode::Append);
        EXPECT_EQ(openError(path, LockedFile::Mode::Append), 70);
        LockedFile moved = std::move(held);
        EXPECT_FALSE(held.isOpen());
        EXPECT_EQ(openError(path, LockedFile::Mode::Append), 70);
    }
    EXPECT_EQ(openError(path, LockedFile::Mode::Append), 0);
}

TEST_F(FileLockTest, AppendKeepsContentAndCreatesWithTheGivenMode)
{
    const QString path = file("ids");
    pw::appendUnderLock(path, "\"a\"\r\n", pw::kLockWaitMs, pw::kPrivateFileMode);
    pw::appendUnderLock(path, "\"b\"\r\n", pw::kLockWaitMs, pw::kPrivateFileMode);
    {
        LockedFile f(path, LockedFile::Mode::Append);
        f.writeLine(QByteArray("\"c\""));
    }
    EXPECT_EQ(readFile(path), "\"a\"\r\n\"b\"\r\n\"c\"\r\n");
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileLockTest, OpenFailures)
{
    struct Case {
        const char *what;
        QString path;
        long number;
    };
    const Case cases[] = {
        {"folder missing", file("missing/store"), 76},
        {"a folder, not a file", dir.path(), 75},
        {"under a regular file", file("plain/store"), 76},
    };
    writeFile(file("plain"), "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(openError(c.path, LockedFile::Mode::Truncate), c.number);
        EXPECT_EQ(openError(c.path, LockedFile::Mode::Append), c.number);
    }
    LockedFile f(file("store"), LockedFile::Mode::Append);
    f.close();
    EXPECT_THROW(f.write("x"), pw::RuntimeError);
}

TEST_F(FileLockTest, AnotherProcessHoldsOrWaitsForTheSameLock)
{
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty())
        GTEST_SKIP() << "util-linux flock(1) is not installed (scripts/install-deps.sh installs it)";
    const QString path = file("store");
    writeFile(path, "kept\r\n");

    // We hold it: the other process cannot take it (-E: exit code on conflict).
    {
        LockedFile held(path, LockedFile::Mode::Append);
        const auto r = testing_support::runProgram(flock, {"-n", "-E", "42", path, "true"});
        EXPECT_EQ(r.exitCode, 42);
    }
    EXPECT_EQ(testing_support::runProgram(flock, {"-n", "-E", "42", path, "true"}).exitCode, 0);

    // It holds it until its input ends: a writer that does not wait is refused and leaves
    // the content; one that waits gets it once the other process ends.
    QProcess other;
    other.start(flock, {"-x", path, "cat"});
    ASSERT_TRUE(other.waitForStarted());
    bool otherHolds = false;
    for (int i = 0; i < 100 && !otherHolds; ++i) {
        otherHolds = openError(path, LockedFile::Mode::Append) == 70;
        if (!otherHolds)
            QThread::msleep(10);
    }
    ASSERT_TRUE(otherHolds);
    EXPECT_EQ(openError(path, LockedFile::Mode::Truncate), 70);
    EXPECT_EQ(readFile(path), "kept\r\n");
    other.closeWriteChannel();
    LockedFile waited(path, LockedFile::Mode::Truncate, 20000);
    EXPECT_EQ(readFile(path), "");
    EXPECT_TRUE(other.waitForFinished());
    EXPECT_EQ(other.exitCode(), 0);
}

} // namespace

namespace {

// The whole content replaced through the lock held: no other writer can come between.
TEST_F(FileLockTest, ReplaceContentKeepsTheLockThroughout)
{
    const QString path = file("shared");
    writeFile(path, "a much longer former content\r\n");
    LockedFile held(path, LockedFile::Mode::Append, 0);
    held.replaceContent("new\r\n");
    EXPECT_EQ(readFile(path), "new\r\n");
    EXPECT_EQ(openError(path, LockedFile::Mode::Truncate), 70);
    held.replaceContent("newer\r\nlines\r\n");
    EXPECT_EQ(readFile(path), "newer\r\nlines\r\n");
    EXPECT_EQ(openError(path, LockedFile::Mode::Append), 70);
    held.close();
    try {
        held.replaceContent("x");
        ADD_FAILURE() << "a closed file was written";
    } catch (const pw::RuntimeError &e) {
        EXPECT_EQ(e.number(), 52);
    }
    EXPECT_EQ(readFile(path), "newer\r\nlines\r\n");
}

// A check's store gathers its lines in one buffer: nothing reaches the file before the
// buffer fills or the file is closed, and a file dropped on a failure keeps its lines.
TEST_F(FileLockTest, BufferedLinesReachTheFileAtCloseOrWhenTheBufferIsFull)
{
    const QString path = file("store");
    writeFile(path, "old line\r\n");
    {
        LockedFile store(path, LockedFile::Mode::Truncate, 0);
        store.setBuffered(16);
        store.writeLine(QStringLiteral("one"));
        store.writeLine(QStringLiteral("two"));
        EXPECT_EQ(readFile(path), "");
        store.writeLine(QStringLiteral("three")); // 17 bytes gathered: written
        EXPECT_EQ(readFile(path), "one\r\ntwo\r\nthree\r\n");
        store.writeLine(QStringLiteral("four"));
        EXPECT_EQ(readFile(path), "one\r\ntwo\r\nthree\r\n");
        store.close();
        EXPECT_EQ(readFile(path), "one\r\ntwo\r\nthree\r\nfour\r\n");
    }
    {
        LockedFile store(path, LockedFile::Mode::Truncate, 0);
        store.setBuffered(1024);
        store.writeLine(QStringLiteral("before a failure"));
        EXPECT_EQ(readFile(path), "");
        // Unwinding: the lines gathered so far stay, as written-through lines did.
    }
    EXPECT_EQ(readFile(path), "before a failure\r\n");
    EXPECT_EQ(openError(path, LockedFile::Mode::Append), 0);
}

// Gathered lines that cannot be written fail at close, once, as a written-through line
// would have failed at its write; the lock is given up all the same.
TEST_F(FileLockTest, BufferedLinesThatCannotBeWrittenFailAtClose)
{
    const QString path = file("store");
    struct rlimit old { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    long number = 0;
    {
        LockedFile store(path, LockedFile::Mode::Truncate, 0);
        store.setBuffered(1024 * 1024);
        store.write(QByteArray(3000, 'x'));
        // Files of this process may hold 1,000 bytes only, for the close.
        struct rlimit small = old;
        small.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            store.close();
        } catch (const pw::RuntimeError &e) {
            number = e.number();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(store.isOpen());
        store.close(); // nothing left to fail
    }
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(number, 61); // "Disk full"
    EXPECT_EQ(readFile(path), QByteArray(1000, 'x'));
    EXPECT_EQ(openError(path, LockedFile::Mode::Append), 0);
}

} // namespace
