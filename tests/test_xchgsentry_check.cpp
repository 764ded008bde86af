// xchgsentry run as a program on real Maildir folders: the backward walk with its
// deletions, the results of both check modes, mail download for server type 2, two
// profiles in one run and the stored password.
#include "common/Misc.h"
#include "common/Settings.h"
#include "platform/time/DateTimeText.h"
#include "support/MaildirCheckerFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace testing_support;

namespace {

// Minutes after 9:00 on a fixed day, so at(5) is 09:05 and the date text in an expected record can
// be worked out beforehand.
QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 14), QTime(9, 0)).addSecs(60 * minutes);
}

QByteArray plain(const QByteArray &from, const QByteArray &subject)
{
    return mailMessage({{"From", from}, {"Subject", subject}}, "Hello\n");
}

// Two parts, of which the second is marked as an attachment. This is what makes the third field of
// a record "True".
QByteArray withAttachment(const QByteArray &from, const QByteArray &subject)
{
    return mailMessage({{"From", from}, {"Subject", subject}, {"MIME-Version", "1.0"},
                           {"Content-Type", "multipart/mixed; boundary=\"b1\""}},
        "--b1\nContent-Type: text/plain\n\nSee it.\n--b1\nContent-Type: application/pdf\n"
        "Content-Disposition: attachment; filename=\"a.pdf\"\n\n%PDF\n--b1--\n");
}

// The line expected in the store file: ten fields joined by '|'. Fields no test here varies are
// written as constants. The texts passed in must not contain '|' themselves, or the fields behind
// them would shift.
QString record(const QString &id, bool attach, const QString &from, const QString &subject, const QDateTime &received)
{
    return QStringList{
        id, "1", attach ? "True" : "False", from, subject, "", pw::dateTimeText(received), "0", "False", "False"}
        .join('|');
}

QStringList subjects(const QStringList &records)
{
    QStringList out;
    // Counting from 0, the subject is field 4 of a record. value() gives an empty string for a
    // line that is too short, so a malformed record shows up as a failed comparison and not as a
    // crash.
    for (const QString &r : records)
        out << r.split(QLatin1Char('|')).value(4);
    return out;
}

class XchgSentryTest : public MaildirCheckerFixture {
protected:
    XchgSentryTest() : MaildirCheckerFixture(QStringLiteral("xchgsentry"), 1)
    {
        // Stored enciphered because the program refuses a clear password with a login error, and
        // then no test would get as far as the messages.
        profile.mapiPassword = Misc::strEncryptPassword(QStringLiteral("mail pass"));
    }
};

TEST_F(XchgSentryTest, BackwardWalkDeletesBlackListedMessagesAndMode0ReportsTheUnreadLeft)
{
    // The third argument puts the message into new/ and the fourth gives the Maildir flags, where
    // S means seen. E below is therefore unread although it lies in cur/.
    const QString idA = box.deliver(box.root(), plain("Ann Smith <ann@example.org>", "Minutes"), true, {}, at(0));
    const QString idB = box.deliver(box.root(), plain("win@spam.example", "Prize"), true, {}, at(1));
    const QString idC = box.deliver(box.root(), plain("carl@example.org", "Read"), false, "S", at(2));
    const QString idD = box.deliver(box.root(), plain("old@spam.example", "Old prize"), false, "S", at(3));
    const QString idE = box.deliver(box.root(), withAttachment("eve@example.org", "Report"), false, "", at(4));
    const QString idF = box.deliver(box.root(), plain("Desk <desk@spam.example>", "Last"), true, {}, at(5));
    // Matches B, D and F by the domain of the sender. D has been read already and is deleted all
    // the same.
    setLocalBlackList({{"spam.example", ""}});
    writeProfile(profile);

    const RunResult r = run();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    // Six messages less the three black-listed ones leave A, C and E; C has been read, so 2 are
    // reported.
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    // The last message first.
    EXPECT_EQ(storeRecords(profile.storeFile),
        (QStringList{record(idE, true, "eve@example.org <SMTP:eve@example.org>", "Report", at(4)),
            record(idA, false, "Ann Smith <SMTP:ann@example.org>", "Minutes", at(0))}));
    for (const QString &gone : {idB, idD, idF})
        EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), gone).isEmpty()) << gone.toStdString();
    for (const QString &kept : {idA, idC, idE})
        EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), kept).isEmpty()) << kept.toStdString();
    // Type 1: the new mail stays new.
    EXPECT_EQ(MaildirBuilder::filesIn(box.root(), "new"), (QStringList{idA}));
}

TEST_F(XchgSentryTest, CheckMode1CountsItsLinesAndSkipsKnownMessages)
{
    const QString idA = box.deliver(box.root(), plain("a@example.org", "first"), true, {}, at(0));
    box.deliver(box.root(), plain("a@example.org", "second"), true, {}, at(1));
    box.deliver(box.root(), plain("a@example.org", "read"), false, "S", at(2));
    box.deliver(box.root(), plain("a@example.org", "third"), true, {}, at(3));
    profile.checkMode = 1;
    writeProfile(profile);

    // No known-ID file: every unread message is new; the file is made, empty.
    run();
    // Four messages were delivered and one carries the seen flag, which leaves 3.
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "3");
    EXPECT_TRUE(QFileInfo::exists(profile.knownIDFile));
    EXPECT_TRUE(readFile(profile.knownIDFile).isEmpty());

    // One ID that is in the Inbox and one that belongs to no message there.
    writeFile(profile.knownIDFile, "\"" + idA.toUtf8() + "\"\r\n\"gone.M1P1.host\"\r\n");
    rerun();
    // The known message is left out of both the count and the store file: 3 - 1 = 2.
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(subjects(storeRecords(profile.storeFile)), (QStringList{"third", "second"}));
    // The ID without a message has been dropped. Those of "second" and "third" are not added by
    // the check, so they would count as new again next time.
    EXPECT_EQ(readFile(profile.knownIDFile), "\"" + idA.toUtf8() + "\"\r\n");

    // Check mode 0 reports every unread message and leaves the list alone.
    profile.checkMode = 0;
    rerun();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "3");
    EXPECT_EQ(readFile(profile.knownIDFile), "\"" + idA.toUtf8() + "\"\r\n");
}

// A mail client deletes, moves or reads messages while the check walks the Inbox from
// its last message: the checker stops itself before each message's turn and the client
// acts then. A message gone is skipped, as cdosentry skips it; the check goes on.
TEST_F(XchgSentryTest, MessagesAClientDeletesOrMovesDuringTheCheckAreSkipped)
{
    const QString archive = box.addFolder(".Archive");
    const QString idA = box.deliver(box.root(), plain("ann@example.org", "A"), true, {}, at(0));
    const QString idB = box.deliver(box.root(), plain("bob@example.org", "B"), true, {}, at(1));
    const QString idC = box.deliver(box.root(), plain("carl@example.org", "C"), true, {}, at(2));
    const QString idD = box.deliver(box.root(), plain("win@spam.example", "D"), true, {}, at(3));
    const QString idE = box.deliver(box.root(), plain("eve@example.org", "E"), true, {}, at(4));
    setLocalBlackList({{"spam.example", ""}});
    profile.checkMode = 1;
    writeProfile(profile);

    const auto moveTo = [](const QString &from, const QString &folder, const QString &name) {
        // Renaming into cur/ with ":2,S" appended is how a Maildir client marks a message as read.
        // ASSERT_TRUE needs a function that returns void, and a failure leaves only this lambda,
        // not the whole test.
        ASSERT_TRUE(QFile::rename(from, folder + "/cur/" + name));
    };
    // The turns: E, D, C, B, A.
    const std::map<int, std::function<void()>> client = {
        // D's turn (black-listed): read by the client, new/ to cur/; still deleted.
        {2, [&] { moveTo(MaildirBuilder::fileOf(box.root(), idD), box.root(), idD + ":2,S"); }},
        {3, [&] { ASSERT_TRUE(QFile::remove(MaildirBuilder::fileOf(box.root(), idC))); }},
        {4, [&] { moveTo(MaildirBuilder::fileOf(box.root(), idB), archive, idB + ":2,S"); }},
    };
    // Stops are counted from 1, so E is stop 1 and D is stop 2. Stops 1 and 5 have no entry in the
    // map and leave the mailbox as it is.
    const RunResult r = runStoppingAt("checker-message", [&](int stop) {
        if (const auto it = client.find(stop); it != client.end())
            it->second();
    });
    EXPECT_EQ(r.out, "5");
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    // C was removed, B moved away and D deleted by the check, so E and A remain.
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    EXPECT_EQ(storeRecords(profile.storeFile),
        (QStringList{record(idE, false, "eve@example.org <SMTP:eve@example.org>", "E", at(4)),
            record(idA, false, "ann@example.org <SMTP:ann@example.org>", "A", at(0))}));
    // D was renamed into another directory just before its turn, so the deletion has to find the
    // file by its ID and not by a path remembered from the start.
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idD).isEmpty());
    // The moved message is left alone in its new folder under the name the client gave it.
    EXPECT_EQ(MaildirBuilder::fileOf(archive, idB), archive + "/cur/" + idB + ":2,S");
}

TEST_F(XchgSentryTest, MailIsDownloadedForServerType2Only)
{
    const struct {
        int serverType;
        int leftInNew;
    } cases[] = {{1, 2}, {2, 0}};
    for (const auto &c : cases) {
        // A folder of its own for each type, since downloading moves files and would change what
        // the next case starts with.
        const QString folder = dir.filePath(QStringLiteral("Type%1").arg(c.serverType));
        MaildirBuilder typed(folder);
        typed.deliver(folder, plain("a@example.org", "one"), true, {}, at(0));
        typed.deliver(folder, plain("a@example.org", "two"), true, {}, at(1));
        typed.deliver(folder, plain("a@example.org", "old"), false, "S", at(2));
        // Registers the same profile name again, now with this case's folder, so the profile
        // settings need no other change.
        registerMailProfile(kMailProfile, {folder});
        profile.serverType = c.serverType;
        const RunResult r = rerun();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        EXPECT_EQ(MaildirBuilder::filesIn(folder, "new").size(), c.leftInNew) << "type " << c.serverType;
        // Two messages start in new/ and one in cur/. Type 1 leaves 3 - 2 = 1 in cur/, and type 2
        // moves both over, giving 3 - 0 = 3.
        EXPECT_EQ(MaildirBuilder::filesIn(folder, "cur").size(), 3 - c.leftInNew) << "type " << c.serverType;
        // Downloaded mail is still unread.
        EXPECT_EQ(flashValue(Settings::MailBox, 0), "2") << "type " << c.serverType;
    }
}

TEST_F(XchgSentryTest, TwoProfilesInOneRunEachCountTheirOwnLines)
{
    const QString homeRoot = dir.filePath("Home");
    MaildirBuilder home(homeRoot);
    registerMailProfile("Home Mail", {homeRoot});
    box.deliver(box.root(), plain("a@example.org", "office one"), true, {}, at(0));
    box.deliver(box.root(), plain("a@example.org", "office two"), true, {}, at(1));
    for (int i = 0; i < 3; ++i)
        home.deliver(homeRoot, plain("b@example.org", "home " + QByteArray::number(i)), true, {}, at(i));
    home.deliver(homeRoot, plain("b@example.org", "home read"), false, "S", at(5));
    profile.checkMode = 1;
    writeProfile(profile);
    // Copies the first profile, then replaces its number, names and both files. If the two shared
    // a store or known-ID file, their lines would mix and the separate counts below would prove
    // nothing.
    TestProfile second = profile;
    second.number = 1;
    second.confName = QStringLiteral("Home");
    second.user = QStringLiteral("Home Mail");
    second.storeFile = dir.filePath("home.tmp");
    second.knownIDFile = dir.filePath("home-known.tmp");
    writeProfile(second);

    const RunResult r = run();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    // Four messages were delivered to this folder, one of them read. Neither profile has a
    // known-ID file yet, so all their unread messages are new.
    EXPECT_EQ(flashValue(Settings::MailBox, 1), "3");
    EXPECT_EQ(subjects(storeRecords(profile.storeFile)), (QStringList{"office two", "office one"}));
    EXPECT_EQ(subjects(storeRecords(second.storeFile)), (QStringList{"home 2", "home 1", "home 0"}));
}

TEST_F(XchgSentryTest, PasswordIsAcceptedOnlyEnciphered)
{
    box.deliver(box.root(), plain("a@example.org", "s"), true, {}, at(0));
    // An empty password counts as acceptable. The clear one fails with error 32003, which is
    // printed under the profile's name.
    const struct {
        const char *what;
        QString stored;
        QString mailBox;
        QString err;
    } cases[] = {
        {"enciphered", Misc::strEncryptPassword("mail pass"), "1", ""},
        {"empty", "", "1", ""},
        {"kept in clear", "mail pass", "-1",
            "xchgsentry: Office:\n32003: Login has failed: the password is not stored enciphered\n"},
    };
    for (const auto &c : cases) {
        profile.mapiPassword = c.stored;
        // A leftover from an earlier check. The failing case expects no records, so the old line
        // must go even when the login does not succeed.
        writeFile(profile.storeFile, "stale line\r\n");
        const RunResult r = rerun();
        EXPECT_EQ(QString::fromUtf8(r.err), c.err) << c.what;
        // A failed check is reported as -1, which keeps it apart from an empty mailbox with 0.
        EXPECT_EQ(flashValue(Settings::MailBox, 0), c.mailBox) << c.what;
        // DoIt must return to 0 after a failed login too, not just after a completed check.
        EXPECT_EQ(flashValue(Settings::DoIt, 0), "0") << c.what;
        EXPECT_EQ(storeRecords(profile.storeFile).size(), c.mailBox == "1" ? 1 : 0) << c.what;
    }
}

TEST_F(XchgSentryTest, FilesWithoutHeaderOrBodyAreCheckedLikeOtherMessages)
{
    // A file of length 0, then one of 4096 zero bytes: neither has a header to read. Both still
    // count as unread mail and get a record with the sender " <>" and an empty subject.
    const QString empty = box.deliver(box.root(), "", true, {}, at(0));
    const QString nul = box.deliver(box.root(), QByteArray(4096, '\0'), true, {}, at(1));
    // The header ends with the file, without the blank line that would start a body. Sender and
    // subject must still be read.
    const QString headerOnly
        = box.deliver(box.root(), "From: Ann <ann@example.org>\nSubject: header only\n", true, {}, at(2));
    const QString idD = box.deliver(box.root(), withAttachment("Dan <dan@example.org>", "normal"), true, {}, at(3));
    writeProfile(profile);
    const RunResult r = run();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "4");
    // The backward walk writes the last message first.
    EXPECT_EQ(storeRecords(profile.storeFile),
        QStringList({record(idD, true, "Dan <SMTP:dan@example.org>", "normal", at(3)),
            record(headerOnly, false, "Ann <SMTP:ann@example.org>", "header only", at(2)),
            record(nul, false, " <>", "", at(1)), record(empty, false, " <>", "", at(0))}));
}

TEST_F(XchgSentryTest, EmptyInboxGivesZero)
{
    writeProfile(profile);
    const RunResult r = run();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    // 0 and not -1: finding nothing is a successful check.
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "0");
    EXPECT_TRUE(readFile(profile.storeFile).isEmpty());
}

} // namespace
