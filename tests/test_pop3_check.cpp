// popsentry against a real Dovecot on 127.0.0.1: the run's gates, the session, the
// store it writes and the result it reports.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// Runs popsentry as a separate program against a leased mailbox and judges it only by what it
// leaves behind: the registry values MailBox and DoIt, the store, the list of known IDs and its
// error output. A test delivers messages, changes the settings, writes the profile and only then
// starts the checker, which sees nothing that was not written by then. MailBox receives the number
// of messages or -1 for a failure, and DoIt falls to 0 once a request has been dealt with. A
// finished run uses up its request, so a second run needs the profile written again.
QByteArray message(
    const QByteArray &id, const QByteArray &from, const QByteArray &subject, const QByteArray &extra = {})
{
    return "Return-Path: <" + from + ">\r\n"
        + testing_support::crlfMessage({.id = id, .from = from, .subject = subject, .extraHeaders = extra});
}

class Pop3CheckTest : public ::testing::Test {
protected:
    // The store starts with a line that no run would write. Afterwards an empty store means that
    // the run cleared it, and the same line means that it was never touched.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile = profileFor(mailbox);
        profile.storeFile = dir.filePath("store.tmp");
        profile.knownIDFile = dir.filePath("known.tmp");
        writeFile(profile.storeFile, "stale line\r\n");
    }

    // Returns when the program has ended, so its results can be read at once. The test that
    // watches a run in progress starts the program itself.
    RunResult runChecker() { return runProgram(programPath("popsentry"), {}, 90000); }

    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    // A template in memory: a change to it has no effect on the checker until writeProfile is
    // called.
    TestProfile profile;
};

TEST_F(Pop3CheckTest, EmptyMailboxGivesZeroAndEmptyStore)
{
    writeProfile(profile);
    const RunResult r = runChecker();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "0");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    // The stale line must go even when there is nothing to store, or old messages would be shown
    // again.
    EXPECT_TRUE(readFile(profile.storeFile).isEmpty());
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
}

// Three messages come in and one is struck out, so both the reported count and the store must say
// two, in the order of delivery.
TEST_F(Pop3CheckTest, BlackListedMessageIsDeletedAndTheRestStored)
{
    mailbox.deliver(message("one@x", "alice@example.org", "Hello"));
    mailbox.deliver(message("two@x", "Spammer <win@spam.example>", "You win a prize"));
    mailbox.deliver(message("three@x", "bob@example.org", "Minutes", "X-Priority: 1 (Highest)\r\n"));
    setGlobal(Settings::UseBlackList, "1");
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    // One record holds both rules, an address part and a subject part. The second message matches
    // each of them, so this test does not tell whether one alone would do.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::RecordsCount, "1", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "EMail1", "spam.example", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "Subject1", "prize", REG_SZ);
    writeProfile(profile);

    const RunResult r = runChecker();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    const QStringList records = storeRecords(profile.storeFile);
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].startsWith("one@x|1|False|alice@example.org|Hello||")) << records[0].toStdString();
    // The second field is the urgency: the X-Priority header of 1 gives 2, while the first
    // message, which has no such header, gets 1.
    EXPECT_TRUE(records[1].startsWith("three@x|2|False|bob@example.org|Minutes||")) << records[1].toStdString();
    EXPECT_TRUE(records[1].endsWith("|0|False|False"));
    // Deleted at QUIT.
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 2);
}

TEST_F(Pop3CheckTest, CheckModeOneSkipsKnownAndKeepsOnlyThoseMetAgain)
{
    mailbox.deliver(message("Known@X", "a@example.org", "old"));
    mailbox.deliver(message("new@x", "b@example.org", "new"));
    profile.checkMode = 1;
    // The same ID is spelt with other capitals in the message and in the list, so the comparison
    // has to ignore case. The second entry belongs to no message in the mailbox.
    writeFile(profile.knownIDFile, "\"KNOWN@x\"\r\n\"gone@x\"\r\n");
    writeProfile(profile);

    const RunResult r = runChecker();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "1");
    const QStringList records = storeRecords(profile.storeFile);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].startsWith("new@x|"));
    // The entry met again is kept in small letters and the one no longer met is dropped. The new
    // ID is not added by the checker; the pop-up does that when it closes.
    EXPECT_EQ(readFile(profile.knownIDFile), "\"known@x\"\r\n");
}

TEST_F(Pop3CheckTest, WrongPasswordShowsBoxUnlessErrorsAreIgnored)
{
    profile.password = "not the password";
    profile.confName = "Work";
    writeProfile(profile);
    RunResult r = runChecker();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "-1");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    // The box is read from the program's error output: the profile's name comes first, then the
    // user and the reason.
    EXPECT_TRUE(r.err.contains("Work:\n" + mailbox.user().toUtf8() + ": Wrong password.")) << r.err.constData();

    setGlobal(Settings::IgnorePOP3Errors, "1");
    // The failed run has already set the request to 0. Without writing the profile again the
    // second run would do nothing.
    writeProfile(profile);
    r = runChecker();
    // With errors ignored, a failure reports the same 0 as an empty mailbox.
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "0");
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
}

TEST_F(Pop3CheckTest, UnreachableServerReportsTheSocketError)
{
    profile.port = "1"; // nothing listens there
    profile.confName = "Home";
    writeProfile(profile);
    const RunResult r = runChecker();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "-1");
    // 10061 is the Winsock number for a refused connection, expected here although the program
    // runs on another platform.
    EXPECT_TRUE(r.err.contains("Home:\nError 10061: '")) << r.err.constData();

    // Above 65535, the highest port there is. The check must still end as a failure and give up
    // its request.
    profile.port = "70000";
    writeProfile(profile);
    runChecker();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "-1");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
}

TEST_F(Pop3CheckTest, EncodedSendersAndSubjectsAreDecoded)
{
    // The two headers use different encodings and character sets, Base64 with UTF-8 and quoted
    // with ISO 8859-1. The plain parts after them, the address and the "ok", must come through
    // with their space.
    mailbox.deliver(message("enc@x", "=?UTF-8?B?SsO8cmdlbg==?= <j@example.org>", "=?iso-8859-1?Q?Caf=E9?= ok"));
    writeProfile(profile);
    ASSERT_EQ(runChecker().exitCode, 0);
    const QStringList records = storeRecords(profile.storeFile);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].startsWith(QStringLiteral("enc@x|1|False|Jürgen <j@example.org>|Café ok|")))
        << records[0].toStdString();
}

TEST_F(Pop3CheckTest, LargeHeaderArrivesWhole)
{
    QByteArray big;
    // Each line is 64 to 66 bytes long, so the header comes to about 52 KB, too much to count on
    // getting it in one read.
    for (int i = 0; i < 800; ++i)
        big += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(50, 'f') + "\r\n";
    mailbox.deliver(message("big@x", "c@example.org", "Big one", big));
    // A small message follows, because an end of the large reply left unread would be taken for
    // the answer to the next command.
    mailbox.deliver(message("after@x", "d@example.org", "After"));
    writeProfile(profile);
    ASSERT_EQ(runChecker().exitCode, 0);
    const QStringList records = storeRecords(profile.storeFile);
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].startsWith("big@x|1|False|c@example.org|Big one|"));
    EXPECT_TRUE(records[1].startsWith("after@x|"));
}

// Each case fails one gate and passes the other two. A run stopped at a gate must change nothing,
// so the request afterwards is what it was before.
TEST_F(Pop3CheckTest, GatesLeaveTheRequestAndTheStoreAlone)
{
    mailbox.deliver(message("g@x", "a@example.org", "gated"));
    struct Case {
        const char *what;
        int serverType;
        const char *enabled;
        const char *request;
        const char *doItAfter;
    };
    const Case cases[] = {
        {"not requested", 3, "-1", "0", "0"},
        {"another server type", 0, "-1", "1", "1"},
        {"disabled", 3, "0", "1", "1"},
    };
    for (const Case &c : cases) {
        profile.serverType = c.serverType;
        profile.enabled = c.enabled;
        profile.request = c.request;
        writeProfile(profile);
        // Removes any result from before, so that "<missing>" proves that this run reported none.
        vRegDeleteValue(HKEY_CURRENT_USER, Settings::strFlashKey, "MailBox0");
        ASSERT_EQ(runChecker().exitCode, 0) << c.what;
        EXPECT_EQ(flashValue(Settings::DoIt, 0), c.doItAfter) << c.what;
        EXPECT_EQ(flashValue(Settings::MailBox, 0), "<missing>") << c.what;
        EXPECT_EQ(readFile(profile.storeFile), "stale line\r\n") << c.what;
    }
}

TEST_F(Pop3CheckTest, DialUpGateWithoutConnectionKeepsTheRequest)
{
    // This machine's first point-to-point interface, if any, must not be connected.
    QFile devices("/proc/net/dev");
    // If the device list cannot be opened, the test is not skipped but runs.
    if (devices.open(QIODevice::ReadOnly)
        && (devices.readAll().contains("ppp") || QFile::exists("/sys/class/net/tun0")))
        PW_SKIP_FOR_MACHINE() << "this machine has a dial-up interface";
    profile.rasDependent = "1";
    writeProfile(profile);
    ASSERT_EQ(runChecker().exitCode, 0);
    // The request stays at 1, so a later run can carry it out once there is a connection.
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "1");
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "<missing>");
}

// Whoever waits for the result watches the request and reads the result when it turns 0. In the
// reverse order that reader could pick up the old value.
TEST_F(Pop3CheckTest, ResultIsWrittenBeforeTheRequestIsReset)
{
    for (int i = 0; i < 5; ++i)
        mailbox.deliver(message("m" + QByteArray::number(i) + "@x", "a@example.org", "s"));
    writeProfile(profile);
    // A known old value makes it visible if the request is reset too early.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, "MailBox0", "stale", REG_SZ);
    QProcess checker;
    checker.start(programPath("popsentry"), {});
    ASSERT_TRUE(checker.waitForStarted());
    // Whenever the request reads as done, the fresh result must be there.
    QElapsedTimer clock;
    clock.start();
    bool sawDone = false;
    while (clock.elapsed() < 60000) {
        // The request is read before the result. The other way round, the checker could finish
        // between the two reads, and a correct run would look wrong.
        const QString doIt = flashValue(Settings::DoIt, 0);
        const QString result = flashValue(Settings::MailBox, 0);
        if (doIt == "0") {
            sawDone = true;
            EXPECT_EQ(flashValue(Settings::MailBox, 0), "5");
            break;
        }
        // While the request is open, the result may be the old one or the finished one, but no
        // partial count.
        EXPECT_TRUE(result == "stale" || result == "5");
        if (checker.state() == QProcess::NotRunning && flashValue(Settings::DoIt, 0) != "0")
            break;
    }
    checker.waitForFinished(60000);
    // Without this a loop that ran out of time would pass, having checked nothing.
    EXPECT_TRUE(sawDone);
}

// A failure of the first profile must be reported, leave the named object alone and not keep the
// second profile from its check.
TEST_F(Pop3CheckTest, StoreNameThatIsNoFileOfTheUsersFailsThatCheckOnly)
{
    mailbox.deliver(message("m@x", "a@example.org", "still checked"));
    const QString target = dir.filePath("own-file");
    writeFile(target, "a file of the user's\r\n");
    const QString link = dir.filePath("link.tmp");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const QString fifo = dir.filePath("fifo.tmp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char *what;
        QString store;
    };
    const Case cases[] = {{"a link", link}, {"a FIFO", fifo}, {"a device", "/dev/null"}, {"a folder", dir.path()}};
    for (const bool ignore : {false, true}) {
        setGlobal(Settings::IgnorePOP3Errors, ignore ? "1" : "0");
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ignore ? ", errors ignored" : ""));
            // The planted profile and the next one are copies that share a mailbox, so the single
            // message counts for the second whatever becomes of the first.
            TestProfile planted = profile;
            planted.confName = "Planted";
            planted.storeFile = c.store;
            writeProfile(planted);
            TestProfile next = profile; // the run goes on with the next profile
            next.number = 1;
            writeProfile(next);
            QElapsedTimer clock;
            clock.start();
            const RunResult r = runChecker();
            // Opening a FIFO for writing normally waits for a reader, and there is none here.
            EXPECT_LT(clock.elapsed(), 30000) << "the FIFO blocked the check";
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
            EXPECT_EQ(flashValue(Settings::MailBox, 0), ignore ? "0" : "-1");
            EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
            if (ignore)
                EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
            else
                EXPECT_TRUE(r.err.contains("Planted:\n75: Path/File access error")) << r.err.constData();
            // Writing through the link would have replaced this text.
            EXPECT_EQ(readFile(target), "a file of the user's\r\n");
            EXPECT_EQ(flashValue(Settings::MailBox, 1), "1");
            EXPECT_EQ(storeRecords(profile.storeFile).size(), 1);
        }
    }
    // The link itself must survive too: it may be neither deleted nor replaced by a real store.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(Pop3CheckTest, KnownIDNameOfADeviceIsAnEmptyList)
{
    mailbox.deliver(message("one@x", "a@example.org", "one"));
    mailbox.deliver(message("two@x", "b@example.org", "two"));
    profile.checkMode = 1;
    // This device never ends, so reading it whole would hang the run. It has to count as an empty
    // list, which makes both messages new, and no error is shown.
    profile.knownIDFile = "/dev/zero";
    writeProfile(profile);
    const RunResult r = runChecker();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(storeRecords(profile.storeFile).size(), 2);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
}

TEST_F(Pop3CheckTest, IgnoredErrorsLeaveNoBoxAndReportZero)
{
    setGlobal(Settings::IgnorePOP3Errors, "1");
    struct Case {
        const char *what;
        QString server;
        QString port;
    };
    // One case fails on connecting and the other already on looking up the name; the ending
    // .invalid is reserved and never resolves.
    const Case cases[] = {
        {"nobody listens", "127.0.0.1", "1"},
        {"unknown host", "no-such-host.invalid", "110"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        profile.server = c.server;
        profile.port = c.port;
        writeProfile(profile);
        const RunResult r = runChecker();
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(flashValue(Settings::MailBox, 0), "0");
        EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        // The failed check still clears the old store, in keeping with the 0 it reports.
        EXPECT_TRUE(readFile(profile.storeFile).isEmpty());
    }
}

} // namespace
