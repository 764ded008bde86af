// cdosentry and a real Dovecot on 127.0.0.1 share one Maildir: the mail profile's
// store is the Maildir that Dovecot serves over POP3. A black-listed message that
// cdosentry deletes is gone from Dovecot's listing as well.
#include "common/Settings.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/MaildirBuilder.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

QByteArray message(const QByteArray &from, const QByteArray &subject)
{
    return testing_support::crlfMessage({.from = from, .subject = subject});
}

TEST(CdoSentryWithDovecot, BlackListedMessageDeletedByTheCheckerIsGoneFromTheServer)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    mailbox.deliver(message("alice@example.org", "Hello"));
    const QString prize = mailbox.deliver(message("Prize Desk <win@spam.example>", "You win a prize"));
    mailbox.deliver(message("bob@example.org", "Minutes"));
    ASSERT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 3);

    registerMailProfile(QStringLiteral("Served Mail"), {DovecotServer::instance().maildir(mailbox.user())});
    setLocalBlackList({{"spam.example", "prize"}});
    TestProfile profile;
    profile.serverType = 0;
    profile.user = QStringLiteral("Served Mail");
    profile.storeFile = dir.filePath("store.tmp");
    profile.knownIDFile = dir.filePath("known.tmp");
    writeProfile(profile);

    const RunResult r = runProgram(programPath("cdosentry"), {});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(storeRecords(profile.storeFile).size(), 2);
    // The server may have moved it from new/ to cur/ meanwhile: look for its id.
    const QString maildir = DovecotServer::instance().maildir(mailbox.user());
    EXPECT_TRUE(MaildirBuilder::fileOf(maildir, QFileInfo(prize).fileName()).isEmpty());
    EXPECT_EQ(maildirMessageCount(mailbox.user()), 2);

    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 2);
    EXPECT_EQ(serverSubjects(mailbox), (QStringList{"Hello", "Minutes"}));
}

} // namespace
