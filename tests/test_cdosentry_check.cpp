// cdosentry run as a program on real Maildir folders: the folder it checks, the lines
// it stores, the messages it deletes, the known-ID list, and its failures.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/mailstore/MailStoreProfiles.h"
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

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 14), QTime(9, 0)).addSecs(60 * minutes);
}

QByteArray plain(const QByteArray &from, const QByteArray &subject, const QByteArray &body = "Hello\n",
    std::vector<std::pair<QByteArray, QByteArray>> extra = {})
{
    std::vector<std::pair<QByteArray, QByteArray>> headers{{"From", from}, {"Subject", subject}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return mailMessage(headers, body);
}

// A message with a text part and one more part, given by its headers and body.
QByteArray withPart(const QByteArray &subject, const QByteArray &partHeaders, const QByteArray &partBody)
{
    return mailMessage({{"From", "Ann <ann@example.org>"}, {"Subject", subject}, {"MIME-Version", "1.0"},
                           {"Content-Type", "multipart/mixed; boundary=\"b1\""}},
        "--b1\nContent-Type: text/plain\n\nSee the attachment.\n--b1\n" + partHeaders + "\n\n" + partBody
            + "\n--b1--\n");
}

// Field i of every stored record.
QStringList column(const QStringList &records, int i)
{
    QStringList out;
    for (const QString &r : records)
        out << r.split(QLatin1Char('|')).value(i);
    return out;
}

class CdoSentryTest : public MaildirCheckerFixture {
protected:
    CdoSentryTest() : MaildirCheckerFixture(QStringLiteral("cdosentry"), 0) { }
};

TEST_F(CdoSentryTest, InboxCheckWritesUnreadMessagesAndDeletesBlackListedOnes)
{
    const QByteArray a
        = plain("Ann Smith <ann@example.org>", "Minutes", "Line one\nLine two\n", {{"Importance", "high"}});
    const QString idA = box.deliver(box.root(), a, true, {}, at(0));
    const QString idRead = box.deliver(box.root(), plain("bob@example.org", "Read already"), false, "S", at(1));
    const QByteArray c = withPart("Tools",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"setup.EXE\"", "MZ");
    const QString idC = box.deliver(box.root(), c, false, "F", at(2));
    const QString idPrize
        = box.deliver(box.root(), plain("Prize Desk <win@spam.example>", "You win a prize"), true, {}, at(3));
    const QString idReadPrize = box.deliver(box.root(), plain("x@spam.example", "prize inside"), false, "S", at(4));
    const QByteArray f = plain("win@spam.example", "Invoice", "Due.\n", {{"X-Priority", "5 (Lowest)"}});
    const QString idF = box.deliver(box.root(), f, true, {}, at(5));
    setLocalBlackList({{"spam.example", "prize"}});
    writeProfile(profile);
    TestProfile other = profile; // a simple-MAPI profile: not cdosentry's
    other.number = 1;
    other.serverType = 1;
    other.storeFile = dir.filePath("other.tmp");
    writeProfile(other);

    const RunResult r = run();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "3");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    const QStringList records = storeRecords(profile.storeFile);
    const QStringList expected{
        QStringList{idA, "2", "False", "ann@example.org", "Minutes", "Line one\r\nLine two\r\n",
            pw::dateTimeText(at(0)), QString::number(a.size()), "False", "False"}
            .join('|'),
        QStringList{idC, "1", "True", "ann@example.org", "Tools", "See the attachment.", pw::dateTimeText(at(2)),
            QString::number(c.size()), "False", "False"}
            .join('|'),
        QStringList{idF, "0", "False", "win@spam.example", "Invoice", "Due.\r\n", pw::dateTimeText(at(5)),
            QString::number(f.size()), "False", "False"}
            .join('|'),
    };
    EXPECT_EQ(records, expected);
    // Black-listed messages are gone, read or not; the read one that is not listed stays.
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idPrize).isEmpty());
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idReadPrize).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), idRead).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), idA).isEmpty());
    // The other checker's profile is left as it was.
    EXPECT_EQ(flashValue(Settings::DoIt, 1), "1");
    EXPECT_EQ(flashValue(Settings::MailBox, 1), "<missing>");
    // Check mode 0 never writes the known-ID file.
    EXPECT_FALSE(QFileInfo::exists(profile.knownIDFile));
}

TEST_F(CdoSentryTest, ChosenFolderIsCheckedInsteadOfTheInbox)
{
    const QString second = dir.filePath("Archive");
    MaildirBuilder archive(second);
    registerMailProfile(kMailProfile, {box.root(), second});
    const QString work = box.addFolder(".Work");
    const QString reports = box.addFolder(".Work.Reports");
    box.deliver(box.root(), plain("a@example.org", "in the inbox"), true, {}, at(0));
    box.deliver(work, plain("a@example.org", "in work"), true, {}, at(1));
    box.deliver(reports, plain("a@example.org", "report one"), true, {}, at(2));
    box.deliver(reports, plain("a@example.org", "report two"), false, "", at(3));
    box.deliver(reports, plain("a@example.org", "report read"), false, "S", at(4));
    archive.deliver(second, plain("a@example.org", "archived"), true, {}, at(5));
    const QString storeId = pw::mailstore::storeIdForRoot(box.root());
    const QString secondId = pw::mailstore::storeIdForRoot(second);

    const struct {
        QString folderID;
        QStringList subjects;
    } cases[] = {
        {"", {"in the inbox"}},
        {".Work:" + storeId, {"in work"}},
        {".Work.Reports:" + storeId, {"report one", "report two"}},
        {"INBOX:" + secondId, {"archived"}},
    };
    for (const auto &c : cases) {
        profile.exFolderID = c.folderID;
        const RunResult r = rerun();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        EXPECT_EQ(flashValue(Settings::MailBox, 0), QString::number(c.subjects.size())) << c.folderID.toStdString();
        EXPECT_EQ(column(storeRecords(profile.storeFile), 4), c.subjects) << c.folderID.toStdString();
    }
}

TEST_F(CdoSentryTest, CheckMode1SkipsKnownMessagesAndKeepsOnlyThoseMetAgain)
{
    const QString idA = box.deliver(box.root(), plain("a@example.org", "first"), true, {}, at(0));
    box.deliver(box.root(), plain("a@example.org", "second"), true, {}, at(1));
    const QString idRead = box.deliver(box.root(), plain("a@example.org", "read"), false, "S", at(2));
    box.deliver(box.root(), plain("a@example.org", "third"), false, "", at(3));
    profile.checkMode = 1;
    writeProfile(profile);

    // No known-ID file yet: every unread message is new, and no file is made.
    run();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "3");
    EXPECT_FALSE(QFileInfo::exists(profile.knownIDFile));

    // The pop-up listed the first message (and one that is gone since, and the read one).
    writeFile(profile.knownIDFile, "\"" + idA.toUtf8() + "\"\r\n\"gone.M1P1.host\"\r\n\"" + idRead.toUtf8() + "\"\r\n");
    rerun();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(column(storeRecords(profile.storeFile), 4), (QStringList{"second", "third"}));
    EXPECT_EQ(readFile(profile.knownIDFile), "\"" + idA.toUtf8() + "\"\r\n");

    // Check mode 0 loads the list but neither uses nor saves it.
    profile.checkMode = 0;
    writeFile(profile.knownIDFile, "\"" + idA.toUtf8() + "\"\r\n\"gone.M1P1.host\"\r\n");
    rerun();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "3");
    EXPECT_EQ(readFile(profile.knownIDFile), "\"" + idA.toUtf8() + "\"\r\n\"gone.M1P1.host\"\r\n");
}

TEST_F(CdoSentryTest, AttachmentExtensionsListedInExtListMarkTheMessageDangerous)
{
    const struct {
        QByteArray subject;
        QByteArray partHeaders; // empty: a message without attachments
    } messages[] = {
        {"upper case EXE",
            "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"setup.EXE\""},
        {"named exe", "Content-Type: application/octet-stream; name=\"exe\""},
        {"RFC 2231 com",
            "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n "
            "filename*=utf-8''r%C3%A9sum%C3%A9.com"},
        {"text file", "Content-Type: text/plain\nContent-Disposition: attachment; filename=\"notes.txt\""},
        {"attached message", "Content-Type: message/rfc822"},
        {"no attachment", ""},
    };
    int minute = 0;
    for (const auto &m : messages) {
        const QByteArray bytes = m.partHeaders.isEmpty()
            ? plain("a@example.org", m.subject)
            : withPart(m.subject, m.partHeaders,
                m.partHeaders.contains("rfc822") ? "From: b@example.org\nSubject: inner\n\nInner body" : "data");
        box.deliver(box.root(), bytes, true, {}, at(minute++));
    }
    const struct {
        QString extList; // null: no ExtList
        QStringList dangerous;
    } cases[] = {
        {"exe;com", {"True", "True", "True", "False", "False", "False"}},
        // The empty item matches the empty extension of an attachment that is no file.
        {"exe;com;", {"True", "True", "True", "False", "True", "False"}},
        {"bat", {"False", "False", "False", "False", "False", "False"}},
        {QString(), {"False", "False", "False", "False", "False", "False"}},
    };
    for (const auto &c : cases) {
        setInstallationValue(Settings::ExtList, c.extList);
        const RunResult r = rerun();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        const QStringList records = storeRecords(profile.storeFile);
        EXPECT_EQ(column(records, 2), (QStringList{"True", "True", "True", "True", "True", "False"}));
        EXPECT_EQ(column(records, 9), c.dangerous) << "ExtList " << c.extList.toStdString();
    }
}

TEST_F(CdoSentryTest, BodyExcerptsInTheStore)
{
    const QString longLine = QString(300, QLatin1Char('w'));
    const struct {
        QByteArray body;
        QString excerpt;
    } cases[] = {
        // Without a final line break the text is one line, kept whole.
        {longLine.toUtf8(), longLine},
        {"first\n" + QByteArray(120, 'a') + "\t" + QByteArray(79, 'b') + "\nthird\nfourth\nfifth\n",
            "first\r\n" + QString(120, QLatin1Char('a')) + " " + QString(26, QLatin1Char('b')) + "...\r\nthird"},
        {"   \n   \n", ""},
        {"", ""},
    };
    int minute = 0;
    for (const auto &c : cases)
        box.deliver(box.root(), plain("a@example.org", "s", c.body), true, {}, at(minute++));
    writeProfile(profile);
    run();
    const QStringList excerpts = column(storeRecords(profile.storeFile), 5);
    ASSERT_EQ(excerpts.size(), static_cast<qsizetype>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(excerpts[static_cast<qsizetype>(i)], cases[i].excerpt) << i;
}

TEST_F(CdoSentryTest, FilesWithoutHeaderOrBodyAreCheckedLikeOtherMessages)
{
    box.deliver(box.root(), "", true, {}, at(0));
    box.deliver(box.root(), QByteArray(4096, '\0'), true, {}, at(1));
    box.deliver(box.root(), "From: Ann <ann@example.org>\nSubject: header only\n", true, {}, at(2));
    box.deliver(box.root(), "From: Bob <bob@example.org>\nSubject: header, no newline", true, {}, at(3));
    box.deliver(
        box.root(), withPart("normal", "Content-Type: application/pdf; name=\"a.pdf\"", "%PDF"), true, {}, at(4));
    writeProfile(profile);
    const RunResult r = run();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "5");
    const QStringList records = storeRecords(profile.storeFile);
    EXPECT_EQ(column(records, 3), QStringList({"", "", "ann@example.org", "bob@example.org", "ann@example.org"}));
    EXPECT_EQ(column(records, 4), QStringList({"", "", "header only", "header, no newline", "normal"}));
    EXPECT_EQ(column(records, 2), QStringList({"False", "False", "False", "False", "True"}));
}

// A mail client deletes, moves or reads messages while the check walks the folder: the
// checker stops itself before each message's turn (after the walk has read its header)
// and the client acts then. A message gone is skipped; the check goes on.
TEST_F(CdoSentryTest, MessagesAClientDeletesOrMovesDuringTheCheckAreSkipped)
{
    const QString archive = box.addFolder(".Archive");
    // Large enough that its text is read from its file after its header.
    const QByteArray large = "X-Pad: " + QByteArray(40000, 'p') + "\n" + plain("carl@example.org", "Large");
    const QString idA = box.deliver(box.root(), plain("ann@example.org", "A"), true, {}, at(0));
    const QString idB = box.deliver(box.root(), plain("bob@example.org", "B"), true, {}, at(1));
    const QString idC = box.deliver(box.root(), large, true, {}, at(2));
    const QString idD = box.deliver(box.root(), plain("win@spam.example", "D"), true, {}, at(3));
    const QString idE = box.deliver(box.root(), plain("eve@example.org", "E"), true, {}, at(4));
    setLocalBlackList({{"spam.example", ""}});
    writeProfile(profile);

    const auto moveTo = [](const QString &from, const QString &folder, const QString &name) {
        ASSERT_TRUE(QFile::rename(from, folder + "/cur/" + name));
    };
    const std::map<int, std::function<void()>> client = {
        // A's turn: B is deleted before its own.
        {1, [&] { ASSERT_TRUE(QFile::remove(MaildirBuilder::fileOf(box.root(), idB))); }},
        // C's turn, its header read: moved to another folder before its text is read.
        {2, [&] { moveTo(MaildirBuilder::fileOf(box.root(), idC), archive, idC + ":2,"); }},
        // D's turn (black-listed): read by the client, new/ to cur/; still deleted.
        {3, [&] { moveTo(MaildirBuilder::fileOf(box.root(), idD), box.root(), idD + ":2,S"); }},
    };
    const RunResult r = runStoppingAt("checker-message", [&](int stop) {
        if (const auto it = client.find(stop); it != client.end())
            it->second();
    });
    EXPECT_EQ(r.out, "4"); // A, C, D, E
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    EXPECT_EQ(column(storeRecords(profile.storeFile), 0), QStringList({idA, idE}));
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idD).isEmpty());
    EXPECT_EQ(MaildirBuilder::fileOf(archive, idC), archive + "/cur/" + idC + ":2,");
}

TEST_F(CdoSentryTest, FailedChecksShowTheBoxAndReportMinusOne)
{
    box.deliver(box.root(), plain("a@example.org", "s"), true, {}, at(0));
    const struct {
        const char *what;
        QString folderID;
        QString checkMode; // written over the profile's number when not null
        QString err;
        QByteArray store; // the check empties it once it has begun
    } cases[] = {
        {"folder id without a colon", ".Work", QString(), "cdosentry: Office:\n 9: Subscript out of range\n", ""},
        {"check mode changed by hand", "", "often", "cdosentry: Office:\n 13: Type mismatch\n", "stale line\r\n"},
    };
    for (const auto &c : cases) {
        writeFile(profile.storeFile, "stale line\r\n");
        profile.exFolderID = c.folderID;
        profile.request = QStringLiteral("1");
        writeProfile(profile);
        if (!c.checkMode.isNull())
            modRegistryAccess::vRegSetKeyValue(modRegistryAccess::HKEY_CURRENT_USER, Settings::strProfilesKey,
                Settings::numbered(Settings::CheckMode, 0), c.checkMode, modRegistryAccess::REG_SZ);
        const RunResult r = run();
        EXPECT_EQ(QString::fromUtf8(r.err), c.err) << c.what;
        EXPECT_EQ(flashValue(Settings::MailBox, 0), "-1") << c.what;
        EXPECT_EQ(flashValue(Settings::DoIt, 0), "0") << c.what;
        EXPECT_EQ(readFile(profile.storeFile), c.store) << c.what;
    }
}

} // namespace
