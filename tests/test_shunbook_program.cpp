// The editor program itself on lists it once damaged at its close: a shared file with
// lines ended by LF alone, a shared file of more records than a list holds, and a local
// list whose count says 2147483647. Real program (headless: its boxes go to standard
// error), real files, a real registry; the close comes from an end signal, as the
// window's close box.
#include "test_shunbook_fixture.h"

#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace shunbook_test;

namespace {

// Whether another process holds the file's write lock (a lock of our own is tried and let go).
bool lockedByOther(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

class ShunbookProgramTest : public ShunbookFixture {
protected:
    // Starts the editor, waits until loaded() says it has loaded, then ends it as its close
    // box does. Gives what it wrote on standard error.
    QByteArray runUntil(const std::function<bool(const QByteArray &err)> &loaded)
    {
        QProcess editor;
        editor.start(programPath("shunbook"), {});
        EXPECT_TRUE(editor.waitForStarted(10000));
        QByteArray err;
        const bool seen = pollWhileRunning(editor, [&] {
            err += editor.readAllStandardError();
            return loaded(err);
        });
        EXPECT_TRUE(seen) << "the editor did not load: " << err.constData();
        EXPECT_TRUE(signalProgram(editor, SIGTERM));
        EXPECT_TRUE(editor.waitForFinished(30000));
        EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(editor.exitCode(), 0);
        return err + editor.readAllStandardError();
    }
};

// Before, the close wrote the banner alone: an LF was no line end, so the file was one
// line holding no record.
TEST_F(ShunbookProgramTest, LfOnlySharedFileKeepsItsRecords)
{
    writeFile(sharedPath(),
        QByteArray("banner\n").repeated(8)
            + "EMail1=\"spam.example\"\nSubject1=\"prize\"\nEMail2=\"x@y.example\"\nSubject2=\"\"\n");
    useSharedFile(sharedPath());
    const QByteArray err = runUntil([&](const QByteArray &) { return lockedByOther(sharedPath()); });
    EXPECT_EQ(readFile(sharedPath()),
        kBanner + "EMail1=\"spam.example\"\r\nSubject1=\"prize\"\r\nEMail2=\"x@y.example\"\r\nSubject2=\"\"\r\n");
    EXPECT_TRUE(err.isEmpty()) << err.constData();
}

// Before, the close cut the file to its first 32767 records.
TEST_F(ShunbookProgramTest, SharedFileOfMoreRecordsThanAListHoldsIsNeverRewritten)
{
    QByteArray bytes = kBanner;
    for (int k = 1; k <= 100000; ++k)
        bytes += "EMail" + QByteArray::number(k) + "=\"sender" + QByteArray::number(k) + "@spam.example\"\r\nSubject"
            + QByteArray::number(k) + "=\"offer & " + QByteArray::number(k) + "\"\r\n";
    writeFile(sharedPath(), bytes);
    useSharedFile(sharedPath());
    const QByteArray reason = "holds 100000 records, more than the 32767 a list can hold; only the first 32767 are "
                              "shown. It is shown read-only and will not be changed.";
    const QByteArray err = runUntil([&](const QByteArray &e) { return e.contains(reason); });
    EXPECT_EQ(readFile(sharedPath()), bytes);
    EXPECT_EQ(err.count(reason), 1) << err.constData();
    // Read-only, it holds no lock: the browser's add and other editors meet no lock of
    // its, and refuse the file by the same rule.
    EXPECT_FALSE(lockedByOther(sharedPath()));
}

// Before, the close wrote the count 32767 and 32766 empty records, which matched an
// empty sender.
TEST_F(ShunbookProgramTest, LocalCountOfTwoBillionBecomesTheCountOfRecords)
{
    setLocalRecords({{"first.example", ""}, {"", ""}, {"third.example", "x"}});
    setBlackListValue("RecordsCount", "2147483647");
    writeFile(sharedPath(), kBanner);
    useSharedFile(sharedPath());
    runUntil([&](const QByteArray &) { return lockedByOther(sharedPath()); });
    EXPECT_EQ(blackListValue("RecordsCount"), "2");
    EXPECT_EQ(localRecords(), QStringList({"first.example|", "third.example|x"}));
    EXPECT_EQ(blackListValue("EMail3"), "<missing>");
    EXPECT_EQ(blackListValue("Subject3"), "<missing>");
}

} // namespace
