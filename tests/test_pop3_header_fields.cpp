// popsentry, run as a program against the real Dovecot, on headers of real mail: fields
// are read by their names only, so a DKIM signature's list of signed fields, a Microsoft
// 365 line or a subject that holds "from: " never stands in for the field itself; and a
// message without a Message-ID has an identifier of its own, the same in every session.
#include "common/Settings.h"
#include "common/modKnownIDs.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct Stored {
    QString id, from, subject;
};

QList<Stored> stored(const QString &storeFile)
{
    QList<Stored> records;
    for (const QString &line : storeRecords(storeFile)) {
        const QStringList f = line.split(QLatin1Char('|'));
        records.append({f.value(0), f.value(3), f.value(4)});
    }
    return records;
}

QStringList ids(const QList<Stored> &records)
{
    QStringList list;
    for (const Stored &r : records)
        list << r.id;
    return list;
}

const QRegularExpression kDigest(QStringLiteral("^>[0-9a-f]{32}$"));

class Pop3HeaderFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile = profileFor(mailbox);
        profile.storeFile = dir.filePath("store.tmp");
        profile.knownIDFile = dir.filePath("known.tmp");
        writeFile(profile.knownIDFile, "");
    }

    // One check as the notifier asks for it; the result it reported.
    QString check()
    {
        writeProfile(profile);
        const RunResult r = runProgram(programPath("popsentry"), {}, 90000);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
        return flashValue(Settings::MailBox, 0);
    }

    TempRegistry registry;
    QTemporaryDir dir;
    MailboxLease mailbox;
    TestProfile profile;
};

// Check mode 1: each message is announced until the pop-up has listed it, and only that
// message is known afterwards. A Message-ID named in a DKIM signature or in a Microsoft
// 365 line is not the field, and two messages without a Message-ID are two messages.
TEST_F(Pop3HeaderFieldsTest, CheckModeOneAnnouncesEachMessageUntilItWasListed)
{
    profile.checkMode = 1;
    mailbox.deliver(mailFixture("gmail-dkim.eml"));
    mailbox.deliver(mailFixture("m365-exchange.eml"));
    mailbox.deliver(mailFixture("scanner-1.eml"));

    EXPECT_EQ(check(), "3");
    const QList<Stored> first = stored(profile.storeFile);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].id, "CAH3xk2Q9p1f+uG7oJzT0mW5b2dXy1nR8sVq4e6LhKc9aPz3wYg@mail.gmail.com");
    EXPECT_EQ(first[0].from, "Ann Example <ann.example@gmail.com>");
    EXPECT_EQ(first[1].id, "AM9PR07MB72013C4E5A1B2C3D4E5F6A7B8C9D0@AM9PR07MB7201.eurprd07.prod.outlook.com");
    EXPECT_EQ(first[1].from, "Carl Sender <carl.sender@contoso.example>");
    EXPECT_EQ(first[1].subject, "Quarterly figures");
    EXPECT_TRUE(kDigest.match(first[2].id).hasMatch()) << first[2].id.toStdString();
    EXPECT_EQ(readFile(profile.knownIDFile), "");

    // The pop-up lists the three and records them as it closes.
    ASSERT_TRUE(modKnownIDs::bAppendKnownIDs(profile.knownIDFile, ids(first)));
    // The scanner's next document, again without a Message-ID, and another Gmail message.
    mailbox.deliver(mailFixture("scanner-2.eml"));
    mailbox.deliver(mailFixture("gmail-dkim.eml")
                        .replace("Message-ID: <CAH3xk2Q9p1f", "Message-ID: <CAH3xk2Q9p1g")
                        .replace("Subject: Lunch on Thursday?", "Subject: Lunch moved"));

    // Twice without the pop-up in between: the same two, under the same identifiers.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(check(), "2") << run;
        const QList<Stored> second = stored(profile.storeFile);
        ASSERT_EQ(second.size(), 2) << run;
        EXPECT_TRUE(kDigest.match(second[0].id).hasMatch()) << second[0].id.toStdString();
        EXPECT_NE(second[0].id, first[2].id);
        EXPECT_EQ(second[0].subject, "Scanned document");
        EXPECT_EQ(second[1].id, "CAH3xk2Q9p1g+uG7oJzT0mW5b2dXy1nR8sVq4e6LhKc9aPz3wYg@mail.gmail.com");
        EXPECT_EQ(second[1].subject, "Lunch moved");
        // The list keeps what it knew and met again, lower-cased.
        EXPECT_EQ(readFile(profile.knownIDFile), ("\"" + ids(first).join("\"\r\n\"").toLower() + "\"\r\n").toUtf8());
    }
}

// "FROM: " counts only where it names the field: a friend's subject that mentions the
// address, or a mailing list's X-Original-From line, is not the sender the black list
// deletes; the spam whose display name holds another address is deleted by its own.
TEST_F(Pop3HeaderFieldsTest, OnlyTheFromFieldDecidesTheBlackListedSender)
{
    setLocalBlackList({{QStringLiteral("spam@evil.example"), QString()}});
    mailbox.deliver(mailFixture("friend-reply.eml"));
    mailbox.deliver(mailFixture("list-message.eml"));
    mailbox.deliver(mailFixture("spam.eml"));
    mailbox.deliver(mailFixture("bob.eml"));

    EXPECT_EQ(check(), "3");
    const QList<Stored> records = stored(profile.storeFile);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].from, "Carol <carol@friends.example>");
    EXPECT_EQ(records[0].subject, "Re: Cheap pills from: spam@evil.example");
    EXPECT_EQ(records[1].from, "\"'Dave' via Club\" <club@googlegroups.com>");
    EXPECT_EQ(records[1].id, "8e1f4c2a-77b0-4d1e-9a3c-5f6e7d8c9b0a@googlegroups.com");
    EXPECT_EQ(records[2].from, "Bob <bob@good.example>");
    EXPECT_EQ(serverSubjects(mailbox),
        QStringList({"Re: Cheap pills from: spam@evil.example", "Meeting moved to Friday",
            "Cheap pills? No, the real photos"}));
}

} // namespace
