// The stand-in notifier on real parts: one round with --once against Dovecot.
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/HiveWriteLock.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// A POP3 profile on the test server's mailbox, not requested yet: the notifier requests.
TestProfile mailboxProfile(const MailboxLease &mailbox, const QString &storeFile)
{
    TestProfile pop = profileFor(mailbox);
    pop.storeFile = storeFile;
    pop.request = "";
    return pop;
}

// An e-mail client that leaves a mark, started on new mail of profile 0.
void makeClient(const QString &client)
{
    writeFile(client, "#!/bin/sh\ntouch \"$0.ran\"\n");
    QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "RunEClient0", "1", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "EClient0", client, REG_SZ);
}

TEST(PwnotifyOnce, RequestsChecksAndStartsTheClientOnNewMail)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    mailbox.deliver("Message-ID: <n1@x>\r\nFrom: a@example.org\r\nSubject: hi\r\n\r\nbody\r\n");

    TestProfile pop = mailboxProfile(mailbox, dir.filePath("store0"));
    writeProfile(pop);
    const QString client = dir.filePath("mail client");
    makeClient(client);

    // A disabled profile is not requested.
    TestProfile off = pop;
    off.number = 1;
    off.enabled = "0";
    off.storeFile = dir.filePath("store1");
    writeProfile(off);

    const RunResult r = runProgram(programPath("pwnotify"), {"--once"}, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString log = QString::fromUtf8(r.out);
    EXPECT_TRUE(log.contains("request: profile 0")) << log.toStdString();
    EXPECT_FALSE(log.contains("request: profile 1"));
    EXPECT_TRUE(log.contains("result: profile 0: 1"));
    EXPECT_TRUE(log.contains("client: start " + client));
    EXPECT_TRUE(log.trimmed().endsWith("end"));
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    EXPECT_EQ(flashValue(Settings::DoIt, 1), "<missing>");
    EXPECT_TRUE(waitFor([&] { return QFile::exists(client + ".ran"); }, 2000));
}

} // namespace

namespace {

TEST(PwnotifyOnce, EndsWhenThePopupCannotBeStarted)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    mailbox.deliver("Message-ID: <p1@x>\r\nFrom: a@example.org\r\nSubject: hi\r\n\r\nbody\r\n");
    // A copy of the notifier and the checker in a folder without the pop-up.
    for (const char *program : {"pwnotify", "popsentry"})
        ASSERT_TRUE(QFile::copy(programPath(program), dir.filePath(program)));

    TestProfile pop = mailboxProfile(mailbox, dir.filePath("store0"));
    writeProfile(pop);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "PopupWin0", "1", REG_SZ);

    const RunResult r = runProgram(dir.filePath("pwnotify"), {"--once"}, 30000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString log = QString::fromUtf8(r.out);
    EXPECT_TRUE(log.contains("result: profile 0: 1")) << log.toStdString();
    EXPECT_TRUE(log.contains("popup: newmailpane 0 could not be started")) << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith("end"));
}

} // namespace

namespace {

TEST(PwnotifyDaemon, ChecksAtStartWhenAskedAndStartsTheClientOnNewMail)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    mailbox.deliver("Message-ID: <d1@x>\r\nFrom: a@example.org\r\nSubject: hi\r\n\r\nbody\r\n");
    TestProfile pop = mailboxProfile(mailbox, dir.filePath("store0"));
    writeProfile(pop);
    setGlobal(Settings::CheckAtStartup, "1");
    const QString client = dir.filePath("client");
    makeClient(client);

    // Its log goes to a pipe whose reader has gone (bash waits for it to end): it must go
    // on all the same. (bash execs the notifier, which keeps the pid QProcess knows.)
    QProcess daemon;
    daemon.start("bash", {"-c", "trap - PIPE; exec > >(exit 0); wait $!; exec \"$0\"", programPath("pwnotify")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    for (int i = 0; i < 500 && !QFile::exists(client + ".ran"); ++i)
        daemon.waitForFinished(20);
    const bool ran = QFile::exists(client + ".ran");
    const bool stillRunning = daemon.state() == QProcess::Running;
    daemon.terminate();
    daemon.waitForFinished(10000);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(stillRunning) << "the daemon ended";
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "1");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
}

} // namespace

namespace {

// Another process keeps the hive busy for the whole round: the request cannot be
// written, the log says so and why, no checker runs, and no result is logged for a
// check that never ran. Before, the log said "result: profile 0: 0". (The notifier
// waits its usual ten seconds for the hive before it gives up.)
TEST(PwnotifyOnce, LogsARequestThatAnotherProcessKeptFromBeingWritten)
{
    TempRegistry registry;
    QTemporaryDir dir;
    TestProfile pop;
    pop.confName = "Busy";
    pop.storeFile = dir.filePath("store0");
    pop.request = "";
    writeProfile(pop);
    RunResult r;
    {
        HiveHeldByAnotherProcess other;
        ASSERT_TRUE(other.held());
        r = runProgram(programPath("pwnotify"), {"--once"}, 60000);
        EXPECT_TRUE(other.release());
    }
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QString log = QString::fromUtf8(r.out);
    EXPECT_TRUE(
        log.contains("request: profile 0 (Busy) could not be written: " + Misc::strRegErrorText(pw::reg::ERROR_BUSY)))
        << log.toStdString();
    EXPECT_FALSE(log.contains("result: profile 0")) << log.toStdString();
    EXPECT_FALSE(log.contains("start popsentry")) << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith("end")) << log.toStdString();
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "<missing>");
}

} // namespace
