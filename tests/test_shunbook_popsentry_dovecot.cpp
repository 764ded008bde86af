// While a black-list editor holds the shared list's edit lock, the POP3 checker still
// reads the shared list and deletes by it: the editor program against popsentry and a
// real Dovecot on 127.0.0.1.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return testing_support::crlfMessage({.from = from, .subject = subject});
}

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

TEST(ShunbookPopsentry, CheckerReadsTheSharedListWhileAnEditorHoldsItsLock)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    const QString shared = dir.filePath("shared.lst");
    writeFile(shared, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\r\nEMail1=\"spam.example\"\r\nSubject1=\"prize\"\r\n");
    TestProfile profile = profileFor(mailbox);
    profile.storeFile = dir.filePath("store.tmp");
    profile.knownIDFile = dir.filePath("known.tmp");
    writeProfile(profile);
    setGlobal(Settings::UseBlackList, "1");
    setGlobal(Settings::UseSharedList, "1");
    setGlobal(Settings::SharedFile, shared);
    mailbox.deliver(message("Winner <lucky@spam.example>", "Your prize is waiting"));
    mailbox.deliver(message("Friend <friend@good.example>", "Lunch"));

    QProcess editor;
    editor.start(programPath("shunbook"), {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    waitFor([&] { return lockedByOther(shared); }, 30000);
    ASSERT_TRUE(lockedByOther(shared)) << "the editor did not take the edit lock";

    const RunResult r = runProgram(programPath("popsentry"), {}, 90000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "1");
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 1);
    const QStringList stored = storeRecords(profile.storeFile);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].contains("Lunch"));
    EXPECT_TRUE(lockedByOther(shared));

    editor.terminate();
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitCode(), 0);
}

} // namespace
