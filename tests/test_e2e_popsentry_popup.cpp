// The announcement on real parts: popsentry checks a Dovecot mailbox and writes the
// store, newmailpane lists it (offscreen), is ended by SIGTERM as by its close box,
// and the next check no longer reports what the pop-up showed.
#include "common/Settings.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

QByteArray message(const QByteArray &id, const QByteArray &subject)
{
    return testing_support::crlfMessage(
        {.id = id, .date = "Wed, 16 Dec 2026 09:30:00 +0000", .to = {}, .subject = subject, .body = "Hello.\r\n"});
}

TEST(PopsentryAndPopup, ShownMessagesAreNotReportedAgain)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    mailbox.deliver(message("First@Example.org", "first"));
    mailbox.deliver(message("second@example.org", "second"));

    TestProfile profile = profileFor(mailbox);
    profile.checkMode = 1;
    profile.storeFile = dir.filePath("pws-store.tmp");
    profile.knownIDFile = dir.filePath("pws-known.tmp");
    writeProfile(profile);

    ASSERT_EQ(runProgram(programPath("popsentry"), {}).exitCode, 0);
    ASSERT_EQ(flashValue(Settings::MailBox, 0), "2");

    QProcess popup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    popup.setProcessEnvironment(env);
    popup.start(programPath("newmailpane"), {"0"});
    ASSERT_TRUE(popup.waitForStarted(10000));
    // The pop-up writes RunClnt0 "0" while it opens; its rows are listed before it
    // handles the signal.
    waitFor([] { return flashValue(Settings::RunClnt, 0) == "0"; }, 15000);
    ASSERT_EQ(flashValue(Settings::RunClnt, 0), "0");
    ASSERT_TRUE(signalProgram(popup, SIGTERM));
    ASSERT_TRUE(popup.waitForFinished(15000));
    EXPECT_EQ(popup.exitCode(), 0);
    EXPECT_EQ(readFile(profile.knownIDFile), "\"First@Example.org\"\r\n\"second@example.org\"\r\n");

    // The next check skips both; new mail is reported alone.
    mailbox.deliver(message("third@example.org", "third"));
    profile.request = "1";
    writeProfile(profile);
    ASSERT_EQ(runProgram(programPath("popsentry"), {}).exitCode, 0);
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "1");
    const QStringList records = storeRecords(profile.storeFile);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].startsWith("third@example.org|1|False|Ann <ann@example.org>|third||"))
        << records[0].toStdString();
    // The list keeps the identifiers met again, in lower case.
    EXPECT_EQ(readFile(profile.knownIDFile), "\"first@example.org\"\r\n\"second@example.org\"\r\n");
}

} // namespace
