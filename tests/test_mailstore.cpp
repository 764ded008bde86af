// The mail-store stand-in (CDO-like objects and the simple-MAPI controls) on real
// Maildir++ folders built in a temporary folder, with the mail profiles in a throwaway
// registry.
#include "platform/core/RuntimeError.h"
#include "platform/mailstore/MailStoreCdo.h"
#include "platform/mailstore/MailStoreErrors.h"
#include "platform/mailstore/MailStoreHeaderWords.h"
#include "platform/mailstore/MailStoreMime.h"
#include "platform/mailstore/MailStoreSimpleMapi.h"
#include "platform/mailstore/MailStoreTextDecoding.h"
#include "platform/registry/Registry.h"
#include "support/MaildirBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pw;
using testing_support::MaildirBuilder;
using testing_support::mailMessage;
using testing_support::registerMailProfile;
using testing_support::TempRegistry;

namespace {

const QString kProfile = QStringLiteral("Office Mail");

// The number and source of the error that f raises; 0 when it raises none.
std::pair<long, QString> raised(const std::function<void()> &f)
{
    // Only RuntimeError is turned into a result; an exception of another type passes through and
    // fails the test. The description is checked here, so each error a test expects must also
    // carry a text.
    try {
        f();
    } catch (const RuntimeError &e) {
        EXPECT_FALSE(e.description().isEmpty());
        return {e.number(), e.source()};
    }
    return {0, {}};
}

// Builds a message whose From and Subject come first and whose extra fields follow in the order
// given. Nothing is encoded on the way by this helper, so raw 8-bit bytes and encoded words are
// handed on as the case wrote them.
QByteArray plain(const QByteArray &subject, const QByteArray &from = "Ann <ann@example.org>",
    std::vector<std::pair<QByteArray, QByteArray>> extra = {}, const QByteArray &body = "Hello\n")
{
    std::vector<std::pair<QByteArray, QByteArray>> headers{{"From", from}, {"Subject", subject}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return mailMessage(headers, body);
}

// The message with a header field long enough that it is parsed from its file rather
// than read whole; its text and attachments stay the same.
QByteArray large(const QByteArray &message)
{
    return "X-Pad: " + QByteArray(40000, 'p') + "\n" + message;
}

// Delivery times count from 9:00 local time on 14 March 2026: at(75) is 10:15 and at(130) is
// 11:10. Tests give ascending minutes to get a known order of listing, and compare the received
// time with the same call.
QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 14), QTime(9, 0)).addSecs(60 * minutes);
}

class MailStoreTest : public ::testing::Test {
protected:
    TempRegistry registry;
    QTemporaryDir dir;
    // The path comes from dir, so dir must be declared before box: members are built in the order
    // of declaration and destroyed in reverse, which keeps the temporary folder alive as long as
    // the builder.
    MaildirBuilder box{dir.path() + QStringLiteral("/Maildir")};

    // The standard profile has a single store, the Maildir of box. Tests that need more stores, or
    // a missing one, register further profiles beside it.
    void SetUp() override { registerMailProfile(kProfile, {box.root()}); }

    // Each call makes a new session, so a test that calls it twice compares what two independent
    // logons see. Errors of Logon pass to the caller, which can catch them with raised().
    std::shared_ptr<cdo::Session> logon(const QString &profile = kProfile)
    {
        auto session = cdo::CreateObject(QStringLiteral("MAPI.Session"));
        session->Logon(profile, QString(), false, false, 0, true);
        return session;
    }

    // The Inbox holds just the cases' messages, a minute apart in their order: as they
    // stand, or each made large enough to be parsed from its file.
    template <typename Case, std::size_t N> void deliverOnly(const Case (&cases)[N], bool big)
    {
        // Only cur/ is emptied, which is enough because the deliveries below go to cur/ as well.
        // The assertion leaves just this function when it fails, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        for (const QString &file : MaildirBuilder::filesIn(box.root(), "cur"))
            ASSERT_TRUE(QFile::remove(box.root() + "/cur/" + file));
        // The index serves as the minute of delivery, so the i-th message of the listing belongs
        // to cases[i]. The callers rely on this when they walk messages and table side by side.
        for (std::size_t i = 0; i < N; ++i)
            box.deliver(
                box.root(), big ? large(cases[i].message) : cases[i].message, false, "", at(static_cast<int>(i)));
    }

    // Subjects of a folder's messages, walked with GetFirst/GetNext.
    static QStringList subjects(const std::shared_ptr<cdo::Folder> &folder)
    {
        QStringList out;
        // The collection is held in a variable because GetFirst and GetNext share a position in
        // it; asking the folder for Messages() at each step would not be the same walk.
        auto messages = folder->Messages();
        for (auto m = messages->GetFirst(); m; m = messages->GetNext())
            out << m->Subject();
        return out;
    }
};

TEST_F(MailStoreTest, LogonFailuresRaiseWithNumberAndSource)
{
    QTemporaryDir other;
    {
        // A profile key without Store values.
        pw::reg::Key key;
        ASSERT_EQ(pw::reg::Key::create(
                      pw::reg::HKEY_CURRENT_USER, mailstore::mailProfilesKey + "\\Empty", pw::reg::KEY_ALL, key),
            0);
        // The profile key exists but has only a store's name and no root, so the logon must fail
        // for want of a store, not for want of a profile.
        key.setValue("Store1Name", pw::reg::REG_SZ, pw::reg::szData("no root"));
    }
    struct Case {
        const char *what;
        std::function<void()> call;
        long number;
    };
    // Each call logs on by itself, so the order of the cases does not matter. The name with a
    // backslash matters because profiles are registry keys: it would otherwise address a key below
    // the profile.
    const Case cases[] = {
        {"unknown profile", [&] { logon("Nobody"); }, mailstore::cdoLogonFailed},
        {"empty profile name", [&] { logon(""); }, mailstore::cdoLogonFailed},
        {"name reaching below a profile", [&] { logon(kProfile + "\\x"); }, mailstore::cdoLogonFailed},
        {"profile without stores", [&] { logon("Empty"); }, mailstore::cdoLogonFailed},
        {"Inbox before Logon", [&] { cdo::Session::create()->Inbox(); }, mailstore::cdoNotInitialized},
        {"InfoStores after Logoff",
            [&] {
                auto s = logon();
                s->Logoff();
                s->InfoStores();
            },
            mailstore::cdoNotInitialized},
    };
    for (const auto &c : cases) {
        const auto [number, source] = raised(c.call);
        EXPECT_EQ(number, c.number) << c.what;
        EXPECT_EQ(source, "MAPI.Session") << c.what;
    }
    // The number is pinned as a literal as well, since the table compares it only with its own
    // constant. It is 0x80040111 as a signed 32-bit value: 2147746065 - 4294967296 = -2147221231.
    EXPECT_EQ(mailstore::cdoLogonFailed, -2147221231L);
    EXPECT_EQ(raised([] { cdo::CreateObject("Outlook.Application"); }).first, 429);
    // Profile names compare without regard to letter case, as key names do.
    EXPECT_EQ(raised([&] { logon("OFFICE mail")->Inbox(); }).first, 0);
}

TEST_F(MailStoreTest, MissingStoreFolderRaisesWhenUsed)
{
    const QString gone = dir.path() + "/NoSuchMaildir";
    registerMailProfile("Gone", {gone});
    // This logon must succeed although the folder does not exist. Listing a store does not touch
    // its folder, and the error comes only when the Inbox or the root folder is asked for.
    auto session = logon("Gone");
    EXPECT_EQ(raised([&] { session->Inbox(); }).first, mailstore::cdoNotFound);
    EXPECT_EQ(raised([&] { session->InfoStores()->Item(1)->RootFolder(); }).first, mailstore::cdoNotFound);
    // The store is listed all the same, with the folder's base name.
    EXPECT_EQ(session->InfoStores()->Item(1)->Name(), "NoSuchMaildir");

    smapi::MAPISession mapi;
    mapi.setUserName("Gone");
    mapi.setLogonUI(false);
    // The simple-MAPI control behaves differently from the CDO session here: it raises already at
    // SignOn, with its own login error and source, and does not wait for the Inbox to be used.
    const auto [number, source] = raised([&] { mapi.SignOn(); });
    EXPECT_EQ(number, mailstore::mapLoginFail);
    EXPECT_EQ(source, "MAPISession");
}

TEST_F(MailStoreTest, StoresAndFolderTree)
{
    MaildirBuilder second(dir.path() + "/Archive");
    second.addFolder(".Sent");
    second.addFolder(".Work");
    const QString sub = second.addFolder(".Work.Sub");
    // Maildir++ folder names are in modified UTF-7: "&APw-" holds the bytes 00 FC in base64, which
    // is the letter ü. The name must come out decoded as "Entwürfe", while the id keeps the
    // encoded form.
    second.addFolder(".Entw&APw-rfe");
    second.addFolder(".Old.2023"); // its parent ".Old" has no folder of its own
    second.addFolder(".Re:50%");
    // A plain directory without the Maildir subfolders. It must be left out of the tree, and
    // asking for it by id must raise not found.
    QDir().mkpath(second.root() + "/.NotAMaildir");
    second.deliver(sub, plain("in sub"), true);
    // The second store gets an empty name, so its shown name falls back to the base name of its
    // folder, "Archive".
    registerMailProfile("Two", {box.root(), second.root()}, {"Main box", ""});

    auto session = logon("Two");
    auto stores = session->InfoStores();
    ASSERT_EQ(stores->Count(), 2);
    EXPECT_EQ(stores->Item(1)->Name(), "Main box");
    EXPECT_EQ(stores->Item(2)->Name(), "Archive");
    EXPECT_NE(stores->Item(1)->ID(), stores->Item(2)->ID());
    EXPECT_EQ(raised([&] { stores->Item(3); }).first, mailstore::cdoNotFound);

    // Walk the tree as a folder picker does: name paths with their ids.
    QStringList seen;
    // A std::function, because the lambda has to call itself for the subfolders. It captures by
    // reference, so every level appends to the one list and the result shows the order of the
    // whole walk.
    std::function<void(const std::shared_ptr<cdo::Folder> &, const QString &)> visit
        = [&](const std::shared_ptr<cdo::Folder> &folder, const QString &path) {
              auto folders = folder->Folders();
              long count = 0;
              for (auto f = folders->GetFirst(); f; f = folders->GetNext()) {
                  ++count;
                  EXPECT_EQ(f->Class(), cdo::CdoFolder);
                  // A colon makes an id invalid, as the "a:b" case below shows, so one that stands
                  // in a folder name must be escaped in the id.
                  EXPECT_FALSE(f->ID().contains(':'));
                  seen << path + f->Name() + "=" + f->ID();
                  visit(f, path + f->Name() + "/");
              }
              // The walk must give as many folders as Count() says, and GetNext after the end must
              // stay null and not start over.
              EXPECT_EQ(count, folders->Count());
              EXPECT_EQ(folders->GetNext(), nullptr);
          };
    const QString storeId = stores->Item(2)->ID();
    EXPECT_FALSE(storeId.contains(':'));
    visit(stores->Item(2)->RootFolder(), "");
    // Inbox comes first and the rest follow by name, not in the order they were created, with
    // children right after their parent. "Old" appears although only ".Old.2023" exists. In the id
    // of "Re:50%" the colon becomes %3A and the percent sign %25, so that the escaping can be
    // undone.
    EXPECT_EQ(seen,
        QStringList({"Inbox=INBOX", "Entwürfe=.Entw&APw-rfe", "Old=.Old", "Old/2023=.Old.2023", "Re:50%=.Re%3A50%25",
            "Sent=.Sent", "Work=.Work", "Work/Sub=.Work.Sub"}));

    // The id pair a picker stores opens the folder again.
    auto folder = session->GetFolder(".Work.Sub", storeId);
    EXPECT_EQ(folder->Name(), "Sub");
    EXPECT_EQ(subjects(folder), QStringList{"in sub"});
    // The parent that has no folder of its own can still be opened by its id; it just holds no
    // messages.
    EXPECT_EQ(session->GetFolder(".Old", storeId)->Messages()->Count(), 0);
    EXPECT_EQ(session->GetFolder(".Re%3A50%25", storeId)->Name(), "Re:50%");
    EXPECT_EQ(session->GetFolder("INBOX", storeId)->Messages()->Count(), 0);

    // Pairs of folder id and store id, where a null store stands for the real one. A well-formed
    // id that matches nothing raises not found, while an empty one or one with a colon is invalid
    // as an id. The list of expected errors below has the same order.
    const std::pair<const char *, const char *> bad[] = {{".Nope", nullptr}, {"", nullptr}, {"a:b", nullptr},
        {".NotAMaildir", nullptr}, {"INBOX", "0123"}, {"INBOX", "A:B"}};
    const long expected[] = {mailstore::cdoNotFound, mailstore::cdoInvalidEntryId, mailstore::cdoInvalidEntryId,
        mailstore::cdoNotFound, mailstore::cdoNotFound, mailstore::cdoInvalidEntryId};
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        const QString store = bad[i].second ? QString::fromLatin1(bad[i].second) : storeId;
        EXPECT_EQ(raised([&] { session->GetFolder(QString::fromUtf8(bad[i].first), store); }).first, expected[i])
            << bad[i].first << " " << store.toStdString();
    }
}

TEST_F(MailStoreTest, WalkGoesOnWhileMessagesAreDeleted)
{
    // Even messages lie unread in new/ and odd ones read in cur/, so the walk has to merge both
    // subfolders by delivery time and each subfolder loses one message: m4 from new/ and m1 from
    // cur/.
    QStringList ids;
    for (int i = 0; i < 5; ++i)
        ids << box.deliver(box.root(), plain("m" + QByteArray::number(i)), i % 2 == 0, i % 2 ? "S" : "", at(i));
    auto session = logon();
    auto messages = session->Inbox()->Messages();
    EXPECT_EQ(messages->Count(), 5);
    QStringList walked;
    // Deleting the current message must not move the position: after m1 is gone the next one is
    // m2, not m3. Deleting m4, the last, must leave GetNext at the end.
    for (auto m = messages->GetFirst(); m; m = messages->GetNext()) {
        walked << m->Subject();
        if (m->Subject() == "m1" || m->Subject() == "m4")
            m->Delete();
    }
    EXPECT_EQ(walked, QStringList({"m0", "m1", "m2", "m3", "m4"}));
    EXPECT_EQ(messages->GetNext(), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MaildirBuilder::fileOf(box.root(), ids[i]).isEmpty(), i == 1 || i == 4) << i;
    // A new session lists the folder again, which shows that the deletions reached the disk and
    // are not just hidden in the old collection.
    EXPECT_EQ(subjects(session->Inbox()), QStringList({"m0", "m2", "m3"}));
}

TEST_F(MailStoreTest, WalkFollowsWhatAnotherProgramDidMeanwhile)
{
    QStringList ids;
    for (int i = 0; i < 4; ++i)
        ids << box.deliver(box.root(), plain("m" + QByteArray::number(i)), true, "", at(i));
    // The collection is kept and its first message taken before the files change, so the rest of
    // the walk starts from a listing that is partly out of date.
    auto messages = logon()->Inbox()->Messages();
    auto first = messages->GetFirst();
    // A mail client expunges m1 and reads m2 (new/ to cur/ with S) during the walk.
    ASSERT_TRUE(QFile::remove(MaildirBuilder::fileOf(box.root(), ids[1])));
    ASSERT_TRUE(QFile::rename(MaildirBuilder::fileOf(box.root(), ids[2]), box.root() + "/cur/" + ids[2] + ":2,S"));
    QStringList walked;
    for (auto m = first; m; m = messages->GetNext())
        walked << m->Subject() + (m->Unread() ? "" : " read");
    // The expunged m1 is skipped without an error. For m2 the walk finds the renamed file and
    // reports its new state, so the S flag set meanwhile shows as read.
    EXPECT_EQ(walked, QStringList({"m0", "m2 read", "m3"}));
}

TEST_F(MailStoreTest, HeaderMembers)
{
    // inNew and flags say how the file is delivered; the remaining members are the expected
    // values. Importance is 0 for low, 1 for normal and 2 for high.
    struct Case {
        QByteArray message;
        bool inNew;
        QString flags;
        QString subject;
        QString name;
        QString address;
        int importance;
        bool unread;
    };
    // Rules held here: Importance outranks X-Priority, so "low" with priority 1 gives 0; without
    // it, priority 5 gives 0 and priority 2 gives 2. Only the S flag makes a message read; R, F
    // and T do not. A group names its first member, and Sender stands in for a missing From. Field
    // names and values match in any case, folded words are joined, and raw 8-bit text is judged
    // field by field: the last case has a Latin-1 subject and a UTF-8 sender.
    const Case cases[] = {
        {plain(
             "=?UTF-8?B?R3LDvMOfZQ==?=", "=?ISO-8859-1?Q?J=F6rg_M=FCller?= <jm@example.de>", {{"Importance", "High"}}),
            true, "", "Grüße", "Jörg Müller", "jm@example.de", 2, true},
        {plain("low one", "bob@example.org", {{"X-Priority", "5 (Lowest)"}}), false, "", "low one", "bob@example.org",
            "bob@example.org", 0, true},
        {plain("both", "\"Doe, Jane\" <jd@example.org>", {{"Importance", "low"}, {"X-Priority", "1"}}), false, "RS",
            "both", "Doe, Jane", "jd@example.org", 0, false},
        {plain("urgent", "x@example.org", {{"X-Priority", "2 (High)"}}), false, "FS", "urgent", "x@example.org",
            "x@example.org", 2, false},
        {plain("plain", "Team: Al <al@example.org>, Bo <bo@example.org>;"), false, "F", "plain", "Al", "al@example.org",
            1, true},
        {mailMessage({{"Subject", "no sender"}}, "x\n"), false, "T", "no sender", "", "", 1, true},
        {mailMessage({{"subject", "=?utf-8?q?folded?=\n =?utf-8?q?_and_joined?=\n\tthen plain"},
                         {"Sender", "Sec <sec@example.org>"}, {"IMPORTANCE", " Low "}},
             "x\n"),
            false, "", "folded and joined\tthen plain", "Sec", "sec@example.org", 0, true},
        {"From: Cr <cr@example.org>\r\nSubject: crlf\r\n\r\nSubject: not a header\r\n", false, "S", "crlf", "Cr",
            "cr@example.org", 1, false},
        {plain("K\xF6ln raw", "K\xC3\xB6nig <k@example.org>"), false, "", "Köln raw", "König", "k@example.org", 1,
            true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        box.deliver(box.root(), cases[i].message, cases[i].inNew, cases[i].flags, at(static_cast<int>(i)));

    auto messages = logon()->Inbox()->Messages();
    std::size_t i = 0;
    for (auto m = messages->GetFirst(); m; m = messages->GetNext(), ++i) {
        // More messages than cases would read past the table, so this must end the test. The check
        // of i after the loop catches the opposite, a walk that stops early.
        ASSERT_LT(i, std::size(cases));
        const Case &c = cases[i];
        EXPECT_EQ(m->Subject(), c.subject) << i;
        EXPECT_EQ(m->Sender()->Name(), c.name) << i;
        EXPECT_EQ(m->Sender()->Address(), c.address) << i;
        EXPECT_EQ(m->Importance(), c.importance) << i;
        EXPECT_EQ(m->Unread(), c.unread) << i;
        // The size is the number of bytes in the file, so CR LF ends and encoded words count as
        // they are stored.
        EXPECT_EQ(m->Size(), c.message.size()) << i;
        EXPECT_EQ(m->TimeReceived(), at(static_cast<int>(i))) << i;
        EXPECT_FALSE(m->ID().contains(':')) << i;
        // The store id is taken from a new logon, which shows that it stays the same between
        // sessions and can be kept by a caller.
        EXPECT_EQ(m->StoreID(), logon()->InfoStores()->Item(1)->ID()) << i;
    }
    EXPECT_EQ(i, std::size(cases));
}

TEST_F(MailStoreTest, TimeSentFromDateHeaderElseDelivery)
{
    box.deliver(box.root(), plain("dated", "a@b.c", {{"Date", "Tue, 10 Mar 2026 17:30:00 +0100"}}), false, "", at(0));
    box.deliver(box.root(), plain("undated"), false, "", at(1));
    auto messages = logon()->Inbox()->Messages();
    auto dated = messages->GetFirst();
    // 17:30 at +0100 is 16:30 UTC. The comparison is of instants, so it holds whatever local zone
    // the test runs in.
    EXPECT_EQ(dated->TimeSent(), QDateTime(QDate(2026, 3, 10), QTime(16, 30), QTimeZone::utc()));
    // Without a Date field the sent time is the delivery time of the file.
    EXPECT_EQ(messages->GetNext()->TimeSent(), at(1));
}

// A mixed message whose first part is an alternative of plain text and HTML, followed by six parts
// that count as attachments. The names cover the ways a name can be given: a plain filename, the
// name of the Content-Type, one in percent-encoded UTF-8, and one in two pieces, of which the
// first is encoded Latin-1 and the second plain and quoted. The image has no name, and the last
// part is a whole message whose text must not be taken for the body.
const QByteArray kMultipart = "From: Ann <ann@example.org>\n"
                              "Subject: files\n"
                              "MIME-Version: 1.0\n"
                              "Content-Type: multipart/mixed; boundary=\"outer\"\n"
                              "\n"
                              "--outer\n"
                              "Content-Type: multipart/alternative; boundary=\"alt\"\n"
                              "\n"
                              "--alt\n"
                              "Content-Type: text/plain; charset=iso-8859-1\n"
                              "Content-Transfer-Encoding: quoted-printable\n"
                              "\n"
                              "Gr=FC=DFe aus K=F6ln,\n"
                              "eine sehr lange Zeile, die mit einem weichen Umbruch =\n"
                              "weitergeht.\n"
                              "\n"
                              "Ann\n"
                              "--alt\n"
                              "Content-Type: text/html\n"
                              "\n"
                              "<p>Gr&uuml;&szlig;e</p>\n"
                              "--alt--\n"
                              "--outer\n"
                              "Content-Type: application/pdf\n"
                              "Content-Disposition: attachment; filename=\"report.pdf\"\n"
                              "Content-Transfer-Encoding: base64\n"
                              "\n"
                              "JVBERi0xLjQK\n"
                              "--outer\n"
                              "Content-Type: application/octet-stream; name=\"setup.EXE\"\n"
                              "\n"
                              "MZ\n"
                              "--outer\n"
                              "Content-Type: text/plain\n"
                              "Content-Disposition: attachment;\n"
                              " filename*=UTF-8''%C3%A9t%C3%A9%20notes.txt\n"
                              "\n"
                              "not the body\n"
                              "--outer\n"
                              "Content-Type: application/octet-stream\n"
                              "Content-Disposition: attachment;\n"
                              " filename*0*=ISO-8859-1''Gr%FC%DFe%20;\n"
                              " filename*1=\"aus Bonn.zip\"\n"
                              "\n"
                              "PK\n"
                              "--outer\n"
                              "Content-Type: image/png\n"
                              "Content-Disposition: inline\n"
                              "\n"
                              "x\n"
                              "--outer\n"
                              "Content-Type: message/rfc822\n"
                              "\n"
                              "Subject: forwarded\n"
                              "\n"
                              "inner body\n"
                              "--outer--\n";

TEST_F(MailStoreTest, TextAndAttachmentsFromMime)
{
    // Read whole, and parsed from the file.
    for (const QByteArray &message : {kMultipart, large(kMultipart)}) {
        SCOPED_TRACE(message.size());
        // The message of the previous round must go, because GetFirst below would otherwise return
        // that one.
        for (const QString &file : MaildirBuilder::filesIn(box.root(), "new"))
            ASSERT_TRUE(QFile::remove(box.root() + "/new/" + file));
        box.deliver(box.root(), message, true);
        // Session, folder and collection are temporaries that end with this statement, so the
        // message has to keep alive whatever it needs to read its text and attachments later.
        auto m = logon()->Inbox()->Messages()->GetFirst();
        ASSERT_TRUE(m);
        // The plain alternative is the text, not the HTML one. The "=" at the end of a line is a
        // soft break of quoted-printable, so the two halves of the long line are joined, while the
        // other line ends become CR LF.
        EXPECT_EQ(m->Text(),
            "Grüße aus Köln,\r\neine sehr lange Zeile, die mit einem weichen Umbruch weitergeht.\r\n\r\nAnn"); // the
                                                                                                               // last
                                                                                                               // line
                                                                                                               // break
                                                                                                               // belongs
                                                                                                               // to the
                                                                                                               // boundary

        struct Expected {
            int type;
            QString longName; // empty: no long file name field
            QString mimeTag;
        };
        // The attachments in the order of their parts. Neither alternative is among them, but the
        // text/plain part marked as an attachment is, and the embedded message has a type of its
        // own.
        const Expected expected[] = {
            {cdo::CdoFileData, "report.pdf", "application/pdf"},
            {cdo::CdoFileData, "setup.EXE", "application/octet-stream"},
            {cdo::CdoFileData, "été notes.txt", "text/plain"},
            {cdo::CdoFileData, "Grüße aus Bonn.zip", "application/octet-stream"},
            {cdo::CdoFileData, "", "image/png"},
            {cdo::CdoEmbeddedMessage, "", "message/rfc822"},
        };
        auto attachments = m->Attachments();
        ASSERT_EQ(attachments->Count(), static_cast<long>(std::size(expected)));
        // Items count from 1 and the table from 0, hence the i - 1.
        for (long i = 1; i <= attachments->Count(); ++i) {
            const Expected &e = expected[i - 1];
            auto a = attachments->Item(i);
            EXPECT_EQ(a->Type(), e.type) << i;
            QString longName;
            QString mimeTag;
            auto fields = a->Fields();
            // The fields are searched by their ids, so their order does not matter. One that is
            // absent leaves its text empty, which is what the table expects for the nameless image
            // and the embedded message.
            for (long k = 1; k <= fields->Count(); ++k) {
                auto f = fields->Item(k);
                EXPECT_EQ(f->Type(), cdo::vbString);
                if (f->ID() == 0x3707001E)
                    longName = f->Value().toString();
                if (f->ID() == cdo::CdoPR_ATTACH_MIME_TAG)
                    mimeTag = f->Value().toString();
            }
            EXPECT_EQ(longName, e.longName) << i;
            EXPECT_EQ(mimeTag, e.mimeTag) << i;
            EXPECT_EQ(raised([&] { fields->Item(fields->Count() + 1); }).first, mailstore::cdoNotFound);
        }
        // There is no item 0: an index that starts from zero raises and does not quietly give the
        // first attachment.
        EXPECT_EQ(raised([&] { attachments->Item(0); }).first, mailstore::cdoNotFound);
    }
}

TEST_F(MailStoreTest, TextCases)
{
    struct Case {
        const char *what;
        QByteArray message;
        QString text;
        long attachments;
    };
    // The first row shows the rule for line ends: CR LF stays, and a lone CR or LF becomes CR LF.
    // An unlabelled "K\xF6ln" is no UTF-8 and reads as Latin-1. The base64 text decodes to the
    // bytes C3 A9 C3 A9 0A, so its line feed becomes CR LF too. A name on the only text part does
    // not make it an attachment. In the last row the line break before the boundary belongs to the
    // boundary, so the text is "first" without an end.
    const Case cases[] = {
        {"CR LF kept, lone CR made CR LF", plain("a", "a@b.c", {}, "one\r\ntwo\rthree\n"), "one\r\ntwo\r\nthree\r\n",
            0},
        {"unlabelled 8-bit Latin-1", plain("b", "a@b.c", {}, "K\xF6ln\n"), "Köln\r\n", 0},
        {"unlabelled UTF-8", plain("c", "a@b.c", {}, "K\xC3\xB6ln\n"), "Köln\r\n", 0},
        {"base64 UTF-8",
            plain("d", "a@b.c",
                {{"MIME-Version", "1.0"}, {"Content-Type", "text/plain; charset=utf-8"},
                    {"Content-Transfer-Encoding", "base64"}},
                "w6nDqQo=\n"),
            "éé\r\n", 0},
        {"HTML only: no text",
            plain("e", "a@b.c", {{"MIME-Version", "1.0"}, {"Content-Type", "text/html"}}, "<b>x</b>\n"), "", 0},
        {"one named text part is the body",
            plain("f", "a@b.c", {{"MIME-Version", "1.0"}, {"Content-Type", "text/plain; name=\"a.txt\""}}, "body\n"),
            "body\r\n", 0},
        {"a file alone is no text",
            plain("g", "a@b.c",
                {{"MIME-Version", "1.0"}, {"Content-Type", "application/zip"},
                    {"Content-Disposition", "attachment; filename=a.zip"}},
                "PK\n"),
            "", 1},
        // RFC 2045 reads a type it cannot read as text/plain, keeping the charset.
        {"a type without subtype is text",
            plain("h", "a@b.c", {{"MIME-Version", "1.0"}, {"Content-Type", "text; charset=us-ascii"}}, "body\n"),
            "body\r\n", 0},
        {"its charset is kept",
            plain("i", "a@b.c", {{"MIME-Version", "1.0"}, {"Content-Type", "text; charset=koi8-r"}},
                "\xF0\xD2\xC9\xD7\xC5\xD4\n"),
            "Привет\r\n", 0},
        {"an empty subtype is text",
            plain("j", "a@b.c", {{"MIME-Version", "1.0"}, {"Content-Type", "text/ ; charset=utf-8"}}, "b\xC3\xBC\n"),
            "bü\r\n", 0},
        {"a part without subtype is the text",
            plain("k", "a@b.c", {{"MIME-Version", "1.0"}, {"Content-Type", "multipart/mixed; boundary=\"b\""}},
                "--b\nContent-Type: text\n\nfirst\n--b\nContent-Type: application/pdf\n\n%PDF\n--b--\n"),
            "first", 1},
    };
    // Read whole, and parsed from the file.
    for (const bool big : {false, true}) {
        // The Inbox is filled afresh for each form, so index i means the same case in both rounds;
        // a failure while filling ends the test here, before messages are compared with the wrong
        // rows.
        ASSERT_NO_FATAL_FAILURE(deliverOnly(cases, big));
        auto messages = logon()->Inbox()->Messages();
        std::size_t i = 0;
        for (auto m = messages->GetFirst(); m; m = messages->GetNext(), ++i) {
            EXPECT_EQ(m->Text(), cases[i].text) << cases[i].what << (big ? " (large)" : "");
            EXPECT_EQ(m->Attachments()->Count(), cases[i].attachments) << cases[i].what << (big ? " (large)" : "");
        }
        EXPECT_EQ(i, std::size(cases));
    }
}

TEST_F(MailStoreTest, RealWorldShapesReadAsPythonsEmailPackageReadsThem)
{
    // Shapes met in real mail. Expected values: what Python's email package
    // (email.policy.default) gives for the same bytes: str(message["Subject"]), the
    // From's display name and address, get_body().get_content(); the store's line ends
    // are CR LF. Where Python has no name the store names the sender by the address or,
    // for a bare address, by its comment.
    struct Case {
        const char *what;
        QByteArray message;
        QString subject;
        QString name;
        QString address;
        QString text;
        long attachments;
    };
    const Case cases[] = {
        {"one bad byte in a UTF-8 subject and text",
            "From: a@b.c\nSubject: caf\xC3\xA9 \xFF ok\nContent-Type: text/plain; charset=utf-8\n\n"
            "K\xC3\xB6ln \xFF Stadt\n",
            u"café \uFFFD ok"_qs, "a@b.c", "a@b.c", u"Köln \uFFFD Stadt\r\n"_qs, 0},
        {"a bad byte in a named charset",
            "From: a@b.c\nSubject: x\nContent-Type: text/plain; charset=iso-2022-jp\n\nabc \xE9 def\n", "x", "a@b.c",
            "a@b.c", u"abc \uFFFD def\r\n"_qs, 0},
        {"a bounce sender", "From: MAILER DAEMON <>\nSubject: x\n\nhi\n", "x", "MAILER DAEMON", "", "hi\r\n", 0},
        {"an address GMime cannot read", "From: test at example.com (Dummy Person)\nSubject: x\n\nhi\n", "x",
            "Dummy Person", "test at example.com", "hi\r\n", 0},
        {"a raw 8-bit name", "From: J\xC3\xB6rg M\xC3\xBCller <j@example.com>\nSubject: x\n\nhi\n", "x",
            u"Jörg Müller"_qs, "j@example.com", "hi\r\n", 0},
        {"a From of one encoded word", "From: =?UTF-8?B?SsO2cmcgPGpAZXhhbXBsZS5jb20+?=\nSubject: x\n\nhi\n", "x",
            u"Jörg"_qs, "j@example.com", "hi\r\n", 0},
        {"no empty line after the header", "From: a@b.c\nSubject: x\nfirst body line\nsecond\n", "x", "a@b.c", "a@b.c",
            "first body line\r\nsecond\r\n", 0},
        {"no empty line before the first boundary",
            "From: a@b.c\nSubject: x\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n--XX\n"
            "Content-Type: text/plain\n\nhello\n--XX\nContent-Type: application/pdf; name=\"a.pdf\"\n\n%PDF\n"
            "--XX--\n",
            "x", "a@b.c", "a@b.c", "hello", 1},
        {"base64 without its final padding",
            "From: a@b.c\nSubject: x\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
            "SGVsbG8gV29ybGQh\nSGk\n",
            "x", "a@b.c", "a@b.c", "Hello World!Hi", 0},
        {"an empty part in an unknown charset",
            "From: a@b.c\nSubject: x\nContent-Type: text/plain; charset=x-unknown\n\n", "x", "a@b.c", "a@b.c", "", 0},
        {"an empty base64 part in an unknown charset",
            "From: a@b.c\nSubject: x\nContent-Type: text/plain; charset=x-unknown\n"
            "Content-Transfer-Encoding: base64\n\n",
            "x", "a@b.c", "a@b.c", "", 0},
    };
    for (const bool big : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(deliverOnly(cases, big));
        // The capture starts after the deliveries and ends after the walk, so it covers all the
        // parsing of these malformed messages. Each round must end it before the next begins.
        testing::internal::CaptureStderr();
        auto messages = logon()->Inbox()->Messages();
        std::size_t i = 0;
        for (auto m = messages->GetFirst(); m; m = messages->GetNext(), ++i) {
            const Case &c = cases[i];
            const char *const how = big ? " (from the file)" : "";
            EXPECT_EQ(m->Subject(), c.subject) << c.what << how;
            EXPECT_EQ(m->Sender()->Name(), c.name) << c.what << how;
            EXPECT_EQ(m->Sender()->Address(), c.address) << c.what << how;
            EXPECT_EQ(m->Text(), c.text) << c.what << how;
            EXPECT_EQ(m->Attachments()->Count(), c.attachments) << c.what << how;
        }
        EXPECT_EQ(i, std::size(cases));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing printed";
    }
}

TEST(TextBeginning, KeepsWhatAPreviewOfTheWholeTextReads)
{
    using mailstore::TextBeginning;
    // Feeds the text in pieces until the collector says it is full, then returns what finish()
    // gives. Stopping early is part of the test: the result must not depend on text after that
    // point.
    const auto beginning = [](const QString &text) {
        TextBeginning b;
        // In pieces, split inside a CR LF.
        for (qsizetype at = 0; at < text.size() && !b.full(); at += 4093)
            b.feed(QStringView(text).mid(at, 4093));
        return b.finish();
    };
    // A short text stays whole, its line ends made CR LF.
    EXPECT_EQ(beginning(u"a\nb\r\rc\r\n\n d "_qs), u"a\r\nb\r\n\r\nc\r\n\r\n d "_qs);
    // One huge line: its first characters, and still one line.
    const QString one = QString(3'000'000, u'y');
    const QString oneBeginning = beginning(one);
    // The limit is the verbatim part plus one line's allowance and one character, so of three
    // million characters only a bounded beginning is kept. It must be an exact prefix, and no line
    // end may appear where the line was cut.
    EXPECT_LE(oneBeginning.size(), TextBeginning::verbatimLength + TextBeginning::lineLength + 1);
    EXPECT_TRUE(one.startsWith(oneBeginning));
    EXPECT_FALSE(oneBeginning.contains(u'\r'));
    // Blank lines past the bound are left out; the text ends after its third line.
    const QString blanks = QString(TextBeginning::verbatimLength, u' ');
    const qsizetype v = TextBeginning::verbatimLength;
    const QString many = u"first\n"_qs + QString(v, u'a') + u"\n\n  \n"_qs + QString(500'000, u' ') + u"\n"_qs
        + QString(100'000, u'z') + u"\nthird\nfourth\n"_qs;
    // A line break counts as one towards the bound: "first" and its break take 6, so v - 6 letters
    // a fit. Past the bound the blank lines vanish and the line of z is cut to lineLength + 1
    // characters. That is the third line, so "third" and "fourth" are dropped.
    EXPECT_EQ(beginning(many),
        u"first\r\n"_qs + QString(v - 6, u'a') + u"\r\n"_qs + QString(TextBeginning::lineLength + 1, u'z')
            + u"\r\n"_qs);
    // A line cut past the bound keeps a character that follows its blanks.
    const QString spaced = blanks + u"\n"_qs + QString(20'000, u' ') + u"w\nx\ny\n"_qs;
    // Four lines come back here, as the first holds only blanks and is not one of the three. Of
    // the 20,000 blanks before the w, lineLength are kept and the w is still attached to them, so
    // the line does not look blank.
    EXPECT_EQ(
        beginning(spaced), blanks + u"\r\n"_qs + QString(TextBeginning::lineLength, u' ') + u"w\r\nx\r\ny\r\n"_qs);
}

TEST(TextDecoder, TextInPiecesReadsAsTheWholeText)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QByteArray charset;
        QString text;
    };
    // In the rows without a charset, a text with a complete UTF-8 character of several bytes reads
    // as UTF-8, and a bad byte in it becomes U+FFFD. A text without one reads as Latin-1 byte by
    // byte, which covers a character cut off at the end, one broken by a NUL, and a surrogate. The
    // lengths are given where a NUL stands in the literal, since the text would otherwise end
    // there.
    const Case cases[] = {
        {"UTF-8 whose first character is of three bytes",
            "abc\xE2\x80\x93"
            "def \xC3\xA9",
            "", u"abc–def é"_qs},
        {"UTF-8 that begins with a character of four bytes", "\xF0\x9F\x98\x80 ok", "", u"😀 ok"_qs},
        {"UTF-8 with a byte that is no UTF-8", "\xC3\xA9 \xFF \xC3\xA9", "", u"é \uFFFD é"_qs},
        {"named UTF-8", "K\xC3\xB6ln", "utf-8", u"Köln"_qs},
        {"Latin-1 that ends with the beginning of a character", "K\xF6ln \xE2\x80", "", u"Köln \u00E2\u0080"_qs},
        {"text that ends with the beginning of a character", "abc \xC3", "", u"abc \u00C3"_qs},
        {"a character of two bytes cut short by a NUL", QByteArray("ab\xC3\0 c", 6), "",
            QString::fromLatin1(QByteArray("ab\xC3\0 c", 6))},
        {"a UTF-16 surrogate in UTF-8 form", "x \xED\xA0\x80 y", "", u"x \u00ED\u00A0\u0080 y"_qs},
        {"a named 8-bit charset", "\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r", u"Привет"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mailstore::decodeText(c.bytes, c.charset), c.text);
        // Every inner position is tried as the cut, so each character of several bytes is split at
        // each of its bytes. The decoder has to hold back the incomplete bytes and may not decide
        // for Latin-1 too early.
        for (qsizetype cut = 1; cut < c.bytes.size(); ++cut) {
            mailstore::TextDecoder decoder(c.charset);
            QString text = decoder.feed(QByteArrayView(c.bytes).first(cut));
            text += decoder.feed(QByteArrayView(c.bytes).sliced(cut));
            // Without this call the bytes held back would be lost: in "abc \xC3" the last byte
            // becomes text only when the decoder learns that nothing follows.
            text += decoder.finish();
            EXPECT_EQ(text, c.text) << "cut after byte " << cut;
        }
        mailstore::TextDecoder decoder(c.charset);
        QString text;
        // The view points at the loop variable and is good only during this call, so the decoder
        // must copy any byte it wants to keep.
        for (const char b : c.bytes)
            text += decoder.feed(QByteArrayView(&b, 1));
        text += decoder.finish();
        EXPECT_EQ(text, c.text) << "a byte at a time";
    }
    // A NUL within a character makes it no character rather than one cut off.
    EXPECT_EQ(mailstore::decodeText(QByteArray("\xC3\0 \xC3\xA9", 5), ""), u"\uFFFD"_qs + QChar(0) + u" é"_qs);
}

TEST_F(MailStoreTest, TextWhoseFirstCharacterStandsAcrossTheReadBoundaryIsUtf8)
{
    // The text is read 64 KiB at a time; its first 8-bit character ends past the first
    // 64 KiB but still within the text's verbatim beginning.
    QByteArray body;
    // 1023 lines of 64 bytes are 65,472, and 63 more make 65,535, one short of 64 KiB. The byte C3
    // is then the last of the first read and A9 the first of the second.
    for (int i = 0; i < 1023; ++i)
        body += QByteArray(62, 'x') + "\r\n";
    body += QByteArray(63, 'y');
    ASSERT_EQ(body.size(), 64 * 1024 - 1);
    body += "\xC3\xA9 apr\xC3\xA8s\r\n";
    const QString text = QString::fromUtf8(body);
    // Guards the premise of the test: if the verbatim beginning were shorter than this, the text
    // would be cut before the é and the comparison below would fail for another reason.
    ASSERT_LE(text.indexOf(u"é"_qs), mailstore::TextBeginning::verbatimLength);
    // Read whole, and parsed from the file.
    for (const QByteArray &message : {plain("wide", "a@b.c", {}, body), large(plain("wide", "a@b.c", {}, body))}) {
        SCOPED_TRACE(message.size());
        for (const QString &file : MaildirBuilder::filesIn(box.root(), "cur"))
            ASSERT_TRUE(QFile::remove(box.root() + "/cur/" + file));
        box.deliver(box.root(), message, false);
        auto m = logon()->Inbox()->Messages()->GetFirst();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Text(), text);
    }
}

TEST_F(MailStoreTest, HeaderWordsAsPythonsEmailPackageReadsThem)
{
    // Expected values: str(message["Subject"]) of Python's email package with
    // email.policy.default, for the same header.
    struct Case {
        const char *what;
        QByteArray header;
        QString subject;
    };
    const Case cases[] = {
        {"padded words side by side", "=?UTF-8?B?R3LDvA==?= =?UTF-8?B?w59lIGF1cyBNw7xuY2hlbg==?=", "Grüße aus München"},
        {"unpadded words side by side", "=?UTF-8?B?R3LDvA?= =?UTF-8?B?w59lIGF1cyBNw7xuY2hlbg?=", "Grüße aus München"},
        {"one padded word", "=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße"},
        {"one unpadded word", "=?UTF-8?B?R3LDvMOfZQ?=", "Grüße"},
        {"one pad missing", "=?UTF-8?B?SGVsbG8gV29ybGQ?=", "Hello World"},
        {"two pads missing", "=?UTF-8?B?SGVsbG8gV29ybA?=", "Hello Worl"},
        {"short padding then a padded word", "=?UTF-8?B?R3LDvA=?= =?UTF-8?B?w58=?=", "Grüß"},
        {"padded word, unpadded word", "=?UTF-8?B?R3LDvA==?= =?UTF-8?B?w59l?=", "Grüße"},
        {"blanks and a tab between words", "=?UTF-8?Q?a?=  \t =?UTF-8?Q?b?=", "ab"},
        {"folded between words", "=?UTF-8?Q?a?=\n =?UTF-8?Q?b?=\n\tc", "ab\tc"},
        {"text between words", "=?UTF-8?Q?a?= b =?UTF-8?Q?c?=", "a b c"},
        {"blanks around text kept", "a  =?UTF-8?Q?b?=  c", "a  b  c"},
        {"words without a blank between", "=?utf-8?b?w6k=?==?utf-8?b?w6k=?=", "éé"},
        {"word inside text", "foo=?utf-8?q?x?= bar", "foox bar"},
        {"a character split across words", "=?utf-8?B?R3LD?= =?UTF-8?B?vA==?=", "Grü"},
        {"Latin-1 word, UTF-8 word", "=?ISO-8859-1?Q?J=F6rg?= =?UTF-8?B?TcO8bGxlcg==?=", "JörgMüller"},
        {"B and Q words of one charset", "=?ISO-8859-1?B?SvZyZw==?= =?ISO-8859-1?Q?_M=FCller?=", "Jörg Müller"},
        {"two single-byte charsets", "=?ISO-8859-1?Q?a_b?= =?ISO-8859-2?Q?_c?=", "a b c"},
        {"Latin-9 and KOI8-R among text",
            "Re: =?iso-8859-15?q?Gr=FC=DFe?= und =?koi8-r?b?8NLJ18XU?=", "Re: Grüße und Привет"},
        {"windows-1252", "=?windows-1252?Q?=80_5?=", "€ 5"},
        {"UTF-8 B word then text", "=?UTF-8?B?4oKs?= 5", "€ 5"},
        {"Q escapes", "=?utf-8?q?a=3F_b=5F?=", "a? b_"},
        {"language tag", "=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=", "Grüße"},
        {"in parentheses", "(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
        {"empty word",
            "x =?utf-8?q?"
            "?= y",
            "x  y"},
        {"unknown encoding stays", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
        {"unterminated word stays", "=?UTF-8?Q?x?", "=?UTF-8?Q?x?"},
        {"unterminated word after a word", "=?utf-8?q?a?= =?utf-8?q?b", "a =?utf-8?q?b"},
        {"plain text", "no encoded words  here", "no encoded words  here"},
    };
    // Each header is decoded directly and also put into a message file, so the same table later
    // checks the path through the parser and both sets of objects.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(mailstore::decodeHeaderWords(cases[i].header), cases[i].subject) << cases[i].what;
        box.deliver(box.root(), plain(cases[i].header), false, "", at(static_cast<int>(i)));
    }
    // Many would-be words, none of them one, stay as they stand.
    const QByteArray many = QByteArray("=?a?x?").repeated(40000) + "?=";
    // 240,002 bytes with 40,000 places where a word might begin. The text must come back
    // unchanged, and the search for a word's end must not go wrong on the many beginnings that
    // never complete.
    EXPECT_EQ(mailstore::decodeHeaderWords(many), QString::fromLatin1(many));
    // The same through message files, for the CDO objects and the simple-MAPI controls.
    auto messages = logon()->Inbox()->Messages();
    std::size_t i = 0;
    for (auto m = messages->GetFirst(); m; m = messages->GetNext(), ++i)
        EXPECT_EQ(m->Subject(), cases[i].subject) << cases[i].what;
    EXPECT_EQ(i, std::size(cases));
    // The controls need this order: sign on, hand the session's id to the messages control, fetch,
    // and then choose a message by its index.
    smapi::MAPISession session;
    session.setUserName(kProfile);
    session.SignOn();
    smapi::MAPIMessages mapi;
    mapi.setSessionID(session.SessionID());
    mapi.Fetch();
    // The loop below uses the message index, which counts from 0, as an index into the table, so a
    // different count must end the test first.
    ASSERT_EQ(mapi.MsgCount(), static_cast<long>(std::size(cases)));
    for (long k = 0; k < mapi.MsgCount(); ++k) {
        mapi.setMsgIndex(k);
        EXPECT_EQ(mapi.MsgSubject(), cases[k].subject) << cases[k].what;
    }
}

TEST_F(MailStoreTest, SenderNamesDecodeWhole)
{
    struct Case {
        QByteArray from;
        QString name;
        QString address;
    };
    // Encoded words are also decoded inside a quoted name, where the comma of "Doe, Jörg" does not
    // separate two senders. Of a group only the first member counts. A comment in the middle of a
    // name stays part of it, and for a lone address in angle brackets the address serves as the
    // name.
    const Case cases[] = {
        // RFC 2047 drops the blanks between adjacent encoded words in a phrase too.
        {"=?UTF-8?B?R3LDvA==?= =?UTF-8?B?w59lIGF1cyBNw7xuY2hlbg==?= <g@example.de>", "Grüße aus München",
            "g@example.de"},
        // These as Python's email package (email.policy.default) reads them.
        {"\"=?UTF-8?B?R3LDvA==?= =?UTF-8?B?w59lIGF1cyBNw7xuY2hlbg==?=\" <g@example.de>", "Grüße aus München",
            "g@example.de"},
        {"\"=?ISO-8859-1?Q?J=F6rg?= =?UTF-8?B?TcO8bGxlcg==?=\" <jm@example.de>", "JörgMüller", "jm@example.de"},
        {"=?UTF-8?B?R3LDvA==?= <g@example.de>", "Grü", "g@example.de"},
        {"\"Doe, =?UTF-8?Q?J=C3=B6rg?=\" <jd@example.org>", "Doe, Jörg", "jd@example.org"},
        // A bare address names its sender by its comment, or by itself.
        {"g@example.de (=?UTF-8?B?R3LDvA==?= =?UTF-8?B?w59l?=)", "Grüße", "g@example.de"},
        {"Team: =?UTF-8?B?R3LDvA==?= =?UTF-8?B?w59l?= <t@example.org>, b@example.org;", "Grüße", "t@example.org"},
        {"Ann (the boss) Smith <a@example.org>", "Ann (the boss) Smith", "a@example.org"},
        {"<only@example.org>", "only@example.org", "only@example.org"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        box.deliver(box.root(), plain("s", cases[i].from), false, "", at(static_cast<int>(i)));
    auto messages = logon()->Inbox()->Messages();
    std::size_t i = 0;
    for (auto m = messages->GetFirst(); m; m = messages->GetNext(), ++i) {
        EXPECT_EQ(m->Sender()->Name(), cases[i].name) << cases[i].from.constData();
        EXPECT_EQ(m->Sender()->Address(), cases[i].address) << cases[i].from.constData();
    }
    EXPECT_EQ(i, std::size(cases));
    smapi::MAPISession session;
    session.setUserName(kProfile);
    session.SignOn();
    smapi::MAPIMessages mapi;
    mapi.setSessionID(session.SessionID());
    mapi.Fetch();
    ASSERT_EQ(mapi.MsgCount(), static_cast<long>(std::size(cases)));
    // The control must give the same name as the CDO sender above, for the same files and in the
    // same order.
    for (long k = 0; k < mapi.MsgCount(); ++k) {
        mapi.setMsgIndex(k);
        EXPECT_EQ(mapi.MsgOrigDisplayName(), cases[k].name) << cases[k].from.constData();
    }
}

TEST_F(MailStoreTest, FilesWithoutBodyOrHeaderAreMessagesWithEmptyFields)
{
    // Header lines that end with the file, without the empty line that separates a body. The cases
    // vary this text, and each must still give all its fields.
    const QByteArray headerOnly = "From: Ann <ann@example.org>\nSubject: no body\nImportance: high\n";
    struct Case {
        const char *what;
        QByteArray content;
        QString subject;
        QString sender;
        int importance;
    };
    // The NUL bytes come in two sizes so that both the message read whole and the one parsed from
    // its file are covered. chopped(1) takes away only the last line feed, which leaves the
    // Importance line without an end; its value must count all the same.
    const Case cases[] = {
        {"empty file", "", "", "", 1},
        {"NUL bytes", QByteArray(4096, '\0'), "", "", 1},
        {"NUL bytes, large", QByteArray(100000, '\0'), "", "", 1},
        {"header lines without an empty line", headerOnly, "no body", "ann@example.org", 2},
        {"the last line unended", headerOnly.chopped(1), "no body", "ann@example.org", 2},
        {"CR LF header lines", QByteArray(headerOnly).replace("\n", "\r\n"), "no body", "ann@example.org", 2},
        {"header lines only, large", large(headerOnly), "no body", "ann@example.org", 2},
        {"header, empty line, no body", headerOnly + "\n", "no body", "ann@example.org", 2},
    };
    QStringList ids;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ids << box.deliver(box.root(), cases[i].content, false, "", at(static_cast<int>(i)));

    auto messages = logon()->Inbox()->Messages();
    std::size_t i = 0;
    for (auto m = messages->GetFirst(); m; m = messages->GetNext(), ++i) {
        ASSERT_LT(i, std::size(cases));
        const Case &c = cases[i];
        EXPECT_EQ(m->Subject(), c.subject) << c.what;
        EXPECT_EQ(m->Sender()->Address(), c.sender) << c.what;
        EXPECT_EQ(m->Importance(), c.importance) << c.what;
        // None of the files has a usable Date, so the sent time is the delivery time, even for an
        // empty file.
        EXPECT_EQ(m->TimeSent(), at(static_cast<int>(i))) << c.what;
        EXPECT_EQ(m->Text(), "") << c.what;
        EXPECT_EQ(m->Attachments()->Count(), 0) << c.what;
        EXPECT_EQ(m->Size(), c.content.size()) << c.what;
    }
    EXPECT_EQ(i, std::size(cases));

    smapi::MAPISession session;
    session.setUserName(kProfile);
    session.SignOn();
    smapi::MAPIMessages mapi;
    mapi.setSessionID(session.SessionID());
    mapi.Fetch();
    ASSERT_EQ(mapi.MsgCount(), static_cast<long>(std::size(cases)));
    // Deleting moves the later messages down by one, so the walk goes from the end: the indexes
    // still to come keep matching the table. That even the empty file can be deleted shows that an
    // id needs no content.
    for (long k = mapi.MsgCount() - 1; k >= 0; --k) {
        mapi.setMsgIndex(k);
        EXPECT_EQ(mapi.MsgSubject(), cases[k].subject) << cases[k].what;
        EXPECT_EQ(mapi.AttachmentCount(), 0) << cases[k].what;
        mapi.Delete(0);
        EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), ids[k]).isEmpty()) << cases[k].what;
    }
}

TEST_F(MailStoreTest, HeaderReadIsBoundedAndTheBodyFoundBeyondIt)
{
    QByteArray filler;
    // Each filler line has 81 bytes: 10 for the name and blank, 70 letters and the line feed. The
    // filler alone is longer than the bound, so whatever stands after it lies beyond what is read
    // of the header.
    while (filler.size() < mailstore::maxHeaderBlock + 1000)
        filler += "X-Filler: " + QByteArray(70, 'f') + "\n";
    const QByteArray head = "From: Ann <ann@example.org>\nSubject: long header\nMIME-Version: 1.0\n"
                            "Content-Type: multipart/mixed; boundary=\"b\"\n";
    // Importance stands past the bound: it is not read.
    const QByteArray message = head + filler
        + "Importance: high\n\n--b\nContent-Type: text/plain\n\nthe text\n"
          "--b\nContent-Type: application/pdf; name=\"a.pdf\"\n\n%PDF\n--b--\n";
    // The first message has an Importance field, an empty line and two parts past the bound, so
    // its header is cut while its body must still be found.
    const QString id = box.deliver(box.root(), message, false, "", at(0));
    // Header lines and no empty line, far past the bound.
    box.deliver(box.root(), head + filler + filler + filler, false, "", at(1));

    const QByteArray block = mailstore::readHeaderBlock(MaildirBuilder::fileOf(box.root(), id));
    EXPECT_LE(block.size(), mailstore::maxHeaderBlock);
    EXPECT_TRUE(block.startsWith(head));
    // The cut falls on the end of a line. A field broken in the middle would otherwise be read
    // with a shortened value.
    EXPECT_TRUE(block.endsWith("f\n")) << "only whole lines";

    auto messages = logon()->Inbox()->Messages();
    auto m = messages->GetFirst();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Subject(), "long header");
    // The value is 1, normal, though the file says "high": the field stands beyond the bound and
    // is left out. The parts are found in spite of that, because their boundary is named at the
    // front.
    EXPECT_EQ(m->Importance(), 1);
    EXPECT_EQ(m->Text(), "the text");
    ASSERT_EQ(m->Attachments()->Count(), 1);
    // Without an empty line the whole file is header however long it is, so no filler line may
    // turn up as text or as an attachment.
    auto headerOnly = messages->GetNext();
    ASSERT_TRUE(headerOnly);
    EXPECT_EQ(headerOnly->Subject(), "long header");
    EXPECT_EQ(headerOnly->Text(), "");
    EXPECT_EQ(headerOnly->Attachments()->Count(), 0);
}

TEST_F(MailStoreTest, GetMessageRaisesWhenTheIdStandsInTwoFolders)
{
    // Two further folders, so that the copy and the hard link can be told apart: the first id ends
    // up in the Inbox and .Archive, the second in the Inbox and .Other, and the third in .Archive
    // alone.
    const QString archive = box.addFolder(".Archive");
    const QString other = box.addFolder(".Other");
    const QString copied = box.deliver(box.root(), plain("copied"), false, "S", at(0));
    const QString linked = box.deliver(box.root(), plain("linked"), false, "S", at(1));
    const QString alone = box.deliver(archive, plain("alone"), false, "S", at(2));
    // What a user's cp -a and a hard link leave: one base name in two folders.
    const QString copiedFile = MaildirBuilder::fileOf(box.root(), copied);
    // The copy keeps its file name, flags included, and its time of change. The id is the part of
    // the name before the flags, so both files now answer to one id.
    ASSERT_EQ(QProcess::execute("cp", {"-a", copiedFile, archive + "/cur/"}), 0);
    const QString linkedFile = MaildirBuilder::fileOf(box.root(), linked);
    ASSERT_EQ(::link(QFile::encodeName(linkedFile).constData(),
                  QFile::encodeName(other + "/cur/" + QFileInfo(linkedFile).fileName()).constData()),
        0);

    auto session = logon();
    const QString storeId = session->InfoStores()->Item(1)->ID();
    // An id alone cannot say which of the two files is meant, so the session raises a collision
    // rather than picking one. For a hard link this holds too, although both names lead to the
    // same content.
    for (const QString &id : {copied, linked}) {
        const auto [number, source] = raised([&] { session->GetMessage(id, storeId); });
        EXPECT_EQ(number, mailstore::cdoCollision) << id.toStdString();
        EXPECT_EQ(source, "MAPI.Session");
    }
    EXPECT_EQ(session->GetMessage(alone, storeId)->Subject(), "alone");
    // Nothing was removed, and each folder still lists its own message.
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), copied).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(archive, copied).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(other, linked).isEmpty());
    // The copy stands before "alone" because cp -a kept its earlier delivery time.
    EXPECT_EQ(subjects(session->GetFolder(".Archive", storeId)), QStringList({"copied", "alone"}));
    EXPECT_EQ(subjects(session->GetFolder(".Other", storeId)), QStringList({"linked"}));
}

TEST_F(MailStoreTest, GetMessageFindsItAgainAfterAClientMovedIt)
{
    const QString sub = box.addFolder(".Work.Sub");
    const QString inInbox = box.deliver(box.root(), plain("inbox one"), true);
    const QString inSub = box.deliver(sub, plain("sub one"), false, "S");
    auto session = logon();
    const QString storeId = session->InfoStores()->Item(1)->ID();

    // A client reads the Inbox message: new/ to cur/ with the S flag.
    const QString oldPath = MaildirBuilder::fileOf(box.root(), inInbox);
    // The rename changes the folder and adds flags, but the part of the name that makes up the id
    // stays, and that is what the search by id goes by.
    ASSERT_TRUE(QFile::rename(oldPath, box.root() + "/cur/" + inInbox + ":2,S"));

    auto m = session->GetMessage(inInbox, storeId);
    EXPECT_EQ(m->Subject(), "inbox one");
    EXPECT_FALSE(m->Unread());
    EXPECT_EQ(session->GetMessage(inSub, storeId)->Subject(), "sub one");
    // The store id may be left out; the message is found all the same, here in a subfolder and not
    // in the Inbox.
    EXPECT_EQ(session->GetMessage(inSub)->Subject(), "sub one");

    EXPECT_EQ(raised([&] { session->GetMessage("nope.id", storeId); }).first, mailstore::cdoNotFound);
    // A file name with its flags is not an id: the colon makes it invalid, which is a different
    // error from an id that no file has. An unknown store raises not found even when the message
    // id is good.
    EXPECT_EQ(raised([&] { session->GetMessage(inSub + ":2,S", storeId); }).first, mailstore::cdoInvalidEntryId);
    EXPECT_EQ(raised([&] { session->GetMessage(inSub, "FFFF"); }).first, mailstore::cdoNotFound);

    // The same renaming between a listing and the reading of a member.
    const QString third = box.deliver(box.root(), plain("third"), true, "", at(0));
    auto walked = session->Inbox()->Messages()->GetFirst();
    // What follows is about this one message, so the listing has to begin with it, or the renaming
    // would be tried on another.
    ASSERT_EQ(walked->ID(), third);
    ASSERT_TRUE(QFile::rename(MaildirBuilder::fileOf(box.root(), third), box.root() + "/cur/" + third + ":2,"));
    // The path remembered from the listing is no longer true, so both reading the subject and
    // deleting must look the file up again by its id. The delete has to remove the file under its
    // new name.
    EXPECT_EQ(walked->Subject(), "third");
    walked->Delete();
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), third).isEmpty());
}

TEST_F(MailStoreTest, VanishedOrUnreadableFilesRaise)
{
    const QString gone = box.deliver(box.root(), plain("gone"), false, "", at(0));
    // Large enough that the walk reads its header alone and the text later.
    const QString dirInstead
        = box.deliver(box.root(), plain("dir", "a@b.c", {}, QByteArray(40000, 'x') + "\n"), false, "", at(1));
    const QString deleted = box.deliver(box.root(), plain("deleted"), false, "", at(2));
    auto session = logon();
    // The same message is held twice, once by its id and once from the walk, so the error for a
    // vanished file is checked for both ways of getting it.
    auto byId = session->GetMessage(gone);
    auto messages = session->Inbox()->Messages();
    // All three messages are taken from the walk before a file is touched. Were GetNext called
    // later, it would skip the missing ones and there would be no object to test.
    auto m0 = messages->GetFirst();
    auto m1 = messages->GetNext();
    auto m2 = messages->GetNext();
    ASSERT_EQ(m1->Subject(), "dir");

    ASSERT_TRUE(QFile::remove(MaildirBuilder::fileOf(box.root(), gone)));
    const QString path = MaildirBuilder::fileOf(box.root(), dirInstead);
    ASSERT_TRUE(QFile::remove(path));
    // The directory takes the exact name of the message file, so the name still exists but its
    // content cannot be read. That must raise a disk error, as opposed to the error for a deleted
    // message.
    ASSERT_TRUE(QDir().mkdir(path)); // a name that cannot be read as a file
    m2->Delete();

    // The calls run only in the loop below, after the changes. A message whose file is gone raises
    // the same error for reading, for its unread state and for a second delete.
    const std::pair<std::function<void()>, long> cases[] = {
        {[&] { byId->Subject(); }, mailstore::cdoObjectDeleted},
        {[&] { m0->Delete(); }, mailstore::cdoObjectDeleted},
        {[&] { m1->Text(); }, mailstore::cdoDiskError},
        {[&] { m2->Subject(); }, mailstore::cdoObjectDeleted},
        {[&] { m2->Unread(); }, mailstore::cdoObjectDeleted},
        {[&] { m2->Delete(); }, mailstore::cdoObjectDeleted},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(raised(cases[i].first).first, cases[i].second) << i;
    // The id belongs to the object, not to the file, so it can still be asked for after the
    // delete.
    EXPECT_EQ(m2->ID(), deleted);
    EXPECT_EQ(messages->GetNext(), nullptr);
}

// Adds the pair of simple-MAPI controls to the fixture. They are linked only by the session's id:
// signOn() has to come first, then fetch() hands the id over and makes the list that the indexes
// refer to.
class SimpleMapiTest : public MailStoreTest {
protected:
    smapi::MAPISession session;
    smapi::MAPIMessages messages;

    // The properties are set before SignOn because that call uses them: the name chooses the
    // profile, and with download set it also moves the new mail, as a later test shows.
    void signOn(bool download, const QString &profile = kProfile)
    {
        session.setUserName(profile);
        session.setPassword("");
        session.setLogonUI(false);
        session.setDownloadMail(download);
        session.SignOn();
    }
    // Each call takes the current session id again and replaces the former list, so indexes and
    // counts from an earlier fetch no longer hold.
    void fetch(bool unreadOnly)
    {
        messages.setSessionID(session.SessionID());
        messages.setFetchUnreadOnly(unreadOnly);
        messages.Fetch();
    }
};

TEST_F(SimpleMapiTest, FetchAndReadByIndex)
{
    const QString a = box.deliver(box.root(), plain("first", "\"Ann Lee\" <ann@example.org>"), true, "", at(0));
    box.deliver(box.root(), plain("second", "bob@example.org"), false, "S", at(75));
    box.deliver(box.root(), kMultipart, false, "", at(130));
    signOn(false);
    EXPECT_NE(session.SessionID(), 0);

    fetch(false);
    ASSERT_EQ(messages.MsgCount(), 3);
    struct Row {
        QString subject, address, name, date;
        bool read;
        long attachments;
    };
    // The times follow from the minutes above: 75 after 9:00 is 10:15, and 130 after is 11:10.
    // Addresses carry the prefix "SMTP:", and a bare address serves as its own name. Only the S
    // flag makes the second message read.
    const Row rows[] = {
        {"first", "SMTP:ann@example.org", "Ann Lee", "2026/03/14 09:00", false, 0},
        {"second", "SMTP:bob@example.org", "bob@example.org", "2026/03/14 10:15", true, 0},
        {"files", "SMTP:ann@example.org", "Ann", "2026/03/14 11:10", false, 6},
    };
    for (long i = 0; i < 3; ++i) {
        messages.setMsgIndex(i);
        EXPECT_EQ(messages.MsgSubject(), rows[i].subject);
        EXPECT_EQ(messages.MsgOrigAddress(), rows[i].address);
        EXPECT_EQ(messages.MsgOrigDisplayName(), rows[i].name);
        EXPECT_EQ(messages.MsgDateReceived(), rows[i].date);
        EXPECT_EQ(messages.MsgRead(), rows[i].read);
        EXPECT_EQ(messages.AttachmentCount(), rows[i].attachments);
    }
    messages.setMsgIndex(0);
    EXPECT_EQ(messages.MsgID(), a);

    // The read message drops out and the others close up, so index 1 is now the third delivery.
    fetch(true);
    EXPECT_EQ(messages.MsgCount(), 2);
    messages.setMsgIndex(1);
    EXPECT_EQ(messages.MsgSubject(), "files");
    // Without DownloadMail the new message stays in new/.
    EXPECT_EQ(MaildirBuilder::filesIn(box.root(), "new"), QStringList{a});
}

TEST_F(SimpleMapiTest, BackwardWalkDeletesAndUnreadCountFollows)
{
    QStringList ids;
    // Messages 1 and 3 are spam and 0 is read. After the deletions 0, 2 and 4 remain, three in
    // all, of which 2 and 4 are unread.
    for (int i = 0; i < 5; ++i)
        ids << box.deliver(box.root(), plain(i % 2 ? "spam" : "ham"), false, i == 0 ? "S" : "", at(i));
    signOn(false);
    fetch(false);
    // The walk goes from the end because a delete moves the later messages down by one; going
    // forward, the message after a deleted one would be skipped.
    for (long i = messages.MsgCount() - 1; i >= 0; --i) {
        messages.setMsgIndex(i);
        if (messages.MsgSubject() == "spam")
            messages.Delete(0);
    }
    EXPECT_EQ(messages.MsgCount(), 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MaildirBuilder::fileOf(box.root(), ids[i]).isEmpty(), i % 2 == 1) << i;
    messages.setSessionID(session.SessionID());
    fetch(true);
    EXPECT_EQ(messages.MsgCount(), 2);

    // Deleting the last message leaves the index on the new last one.
    fetch(false);
    // Index 2 is the last of three. After the delete there is no message at 2, so the index has to
    // step back to 1 to stay valid.
    messages.setMsgIndex(2);
    messages.Delete(0);
    EXPECT_EQ(messages.MsgIndex(), 1);
    EXPECT_EQ(messages.MsgCount(), 2);
}

TEST_F(SimpleMapiTest, DownloadMailMovesNewToCur)
{
    const QString a = box.deliver(box.root(), plain("a"), true, "", at(0));
    const QString b = box.deliver(box.root(), plain("b"), true, "", at(1));
    const QString c = box.deliver(box.root(), plain("c"), false, "S", at(2));
    signOn(true);
    EXPECT_TRUE(MaildirBuilder::filesIn(box.root(), "new").isEmpty());
    // Moving a message to cur/ adds the flag part ":2," with no flags in it, which is why the two
    // stay unread. The one that was in cur/ already keeps its name.
    EXPECT_EQ(MaildirBuilder::filesIn(box.root(), "cur"), QStringList({a + ":2,", b + ":2,", c + ":2,S"}));
    fetch(true);
    // Moved, still unread, delivery time kept.
    ASSERT_EQ(messages.MsgCount(), 2);
    // No index was set after the fetch, so this also shows that a new list starts at its first
    // message.
    EXPECT_EQ(messages.MsgID(), a);
    EXPECT_EQ(messages.MsgDateReceived(), "2026/03/14 09:00");
}

TEST_F(SimpleMapiTest, Errors)
{
    box.deliver(box.root(), plain("x"), false);
    smapi::MAPISession other;
    other.setUserName("Nobody");
    const auto [login, loginSource] = raised([&] { other.SignOn(); });
    EXPECT_EQ(login, mailstore::mapLoginFail);
    EXPECT_EQ(loginSource, "MAPISession");
    EXPECT_EQ(other.SessionID(), 0);

    // The session id is 0 until a sign-on succeeds, and fetching with it must raise instead of
    // giving an empty list.
    EXPECT_EQ(raised([&] { fetch(false); }).first, mailstore::mapInvalidSession); // not signed on
    signOn(false);
    fetch(false);
    // The path is looked up while the file still exists; it is needed below to remove the file
    // behind the control's back.
    const QString path = MaildirBuilder::fileOf(box.root(), messages.MsgID());
    // With one message only index 0 is valid. The next check concerns the argument of Delete,
    // where 0 means the message itself and 1 asks for something the control does not offer.
    EXPECT_EQ(raised([&] { messages.setMsgIndex(1); }).first, mailstore::invalidPropertyValue);
    EXPECT_EQ(raised([&] { messages.Delete(1); }).first, mailstore::mapNotSupported);

    ASSERT_TRUE(QFile::remove(path));
    // The list still has the message, since only a fetch renews it, so the missing file shows when
    // a member is read.
    const auto [vanished, source] = raised([&] { messages.MsgSubject(); });
    EXPECT_EQ(vanished, mailstore::mapInvalidMessage);
    EXPECT_EQ(source, "MAPIMessages");

    // The id is kept because the session reports 0 after SignOff. Using the old value shows that
    // it has become invalid, not just that 0 is refused.
    const long id = session.SessionID();
    session.SignOff();
    EXPECT_EQ(session.SessionID(), 0);
    messages.setSessionID(id);
    EXPECT_EQ(raised([&] { messages.Fetch(); }).first, mailstore::mapInvalidSession);
}

// One Inbox holding two files of one id, new/<id> and cur/<id>:2,S (a client's copy, or
// a rename that was interrupted), each a message of its own; one of them is chosen from
// the listing, another program changes it, then it is deleted.
class SameIdTest : public SimpleMapiTest {
protected:
    using Meanwhile = MaildirBuilder::Meanwhile;
    struct Case {
        const char *what;
        bool chosenInNew;
        Meanwhile meanwhile;
        QString subjectThen; // read after the change; "" raises; null is not read
        bool deleted; // else the delete raises that the message is gone
        QStringList left; // "sub/name subject" of every file of the Inbox afterwards
    };
    static const std::vector<Case> &cases()
    {
        // In the expected lists "@" stands for the common id. "wen one" has the same letters and
        // length as "new one", so a replaced file has the same name and size as the one listed and
        // must still be recognised as another and left alone. An empty subject means that reading
        // raises, while a null one, written QString(), means that the subject is not read at all;
        // the two must not be mixed up.
        static const std::vector<Case> table = {
            {"the new/ file", true, Meanwhile::Nothing, "new one", true, {"cur/@:2,S cur one"}},
            {"the cur/ file", false, Meanwhile::Nothing, "cur one", true, {"new/@ new one"}},
            {"the new/ file, read by a client since", true, Meanwhile::ReadByClient, "new one", true,
                {"cur/@:2,S cur one"}},
            {"the new/ file, removed since", true, Meanwhile::Removed, "", false, {"cur/@:2,S cur one"}},
            {"the cur/ file, removed since", false, Meanwhile::Removed, "", false, {"new/@ new one"}},
            {"the new/ file, replaced since", true, Meanwhile::Replaced, QString(), false,
                {"cur/@:2,S cur one", "new/@ wen one"}},
        };
        return table;
    }

    QString id;

    // Empties the Inbox and delivers the two files of one id, alike in size and time.
    void deliverSameId()
    {
        ASSERT_TRUE(MaildirBuilder::empty(box.root()));
        // Both subjects have seven characters and both files the same time, so neither size nor
        // time tells the two apart. Only the path does, and the tests choose by it.
        id = box.deliver(box.root(), plain("new one"), true, "", at(0));
        MaildirBuilder::deliverAs(box.root(), id, plain("cur one"), false, "S", at(0));
    }
    QString chosenPath(const Case &c) const
    {
        // The path as it was when the message was listed. After change() the file may have moved
        // or gone, so the tests compare with this path only before that call.
        return box.root() + (c.chosenInNew ? "/new/" + id : "/cur/" + id + ":2,S");
    }

    void change(const Case &c)
    {
        ASSERT_TRUE(MaildirBuilder::meanwhile(c.meanwhile, box.root(), id, chosenPath(c), plain("wen one")));
    }

    QStringList inbox() const { return MaildirBuilder::filesWithSubjects(box.root(), id); }
};

TEST_F(SameIdTest, CdoDeleteRemovesExactlyTheFileTheMessageWasListedFrom)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        deliverSameId();
        auto walk = logon()->Inbox()->Messages();
        ASSERT_EQ(walk->Count(), 2);
        std::shared_ptr<cdo::Message> chosen;
        // The two messages have the same id, so the chosen one is found by the path of its file.
        // The walk goes on to the end although only one can match.
        for (auto m = walk->GetFirst(); m; m = walk->GetNext())
            if (m->File().path == chosenPath(c))
                chosen = m;
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->ID(), id);
        // The change comes after the listing and before the delete, so the message has to act on
        // what it remembers of its file. Following the id alone could hit the other one.
        change(c);
        // Where the delete must succeed, 0 stands for no error. In the other cases it must raise
        // and leave every file in place, which the next check confirms.
        EXPECT_EQ(raised([&] { chosen->Delete(); }).first, c.deleted ? 0 : mailstore::cdoObjectDeleted);
        EXPECT_EQ(inbox(), c.left);
    }
}

TEST_F(SameIdTest, SimpleMapiDeleteRemovesExactlyTheFileTheMessageWasListedFrom)
{
    signOn(false);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        deliverSameId();
        fetch(false);
        ASSERT_EQ(messages.MsgCount(), 2);
        // Stays -1 if no listed message has the expected path; the assertion after the loop then
        // ends the test before the index is used.
        long chosen = -1;
        for (long i = 0; i < messages.MsgCount(); ++i) {
            messages.setMsgIndex(i);
            if (messages.MsgFile().path == chosenPath(c))
                chosen = i;
        }
        ASSERT_GE(chosen, 0);
        // The loop left the index on the last message, so the chosen one has to be set again
        // before it is read and deleted.
        messages.setMsgIndex(chosen);
        EXPECT_EQ(messages.MsgID(), id);
        change(c);
        // Its members are read from its own file, never from the other of its id.
        if (!c.subjectThen.isNull()) {
            QString subject;
            const long number = raised([&] { subject = messages.MsgSubject(); }).first;
            // An empty expected subject stands for the error. The variable then keeps its initial
            // empty value, so the comparison after this one holds in both cases.
            EXPECT_EQ(number, c.subjectThen.isEmpty() ? mailstore::mapInvalidMessage : 0);
            EXPECT_EQ(subject, c.subjectThen);
        }
        EXPECT_EQ(raised([&] { messages.Delete(0); }).first, c.deleted ? 0 : mailstore::mapInvalidMessage);
        // A delete that raises must not take the message off the list: the count falls to 1 only
        // when the file was really removed.
        EXPECT_EQ(messages.MsgCount(), c.deleted ? 1 : 2);
        EXPECT_EQ(inbox(), c.left);
    }
}

TEST_F(SameIdTest, GetMessageOfAnIdTwoFilesOfOneFolderHaveRaises)
{
    deliverSameId();
    auto cdoSession = logon();
    // The collision is raised within one folder as well, not just between two. The message is
    // asked for without a store id, so the search has to notice the second file by itself.
    EXPECT_EQ(raised([&] { cdoSession->GetMessage(id); }).first, mailstore::cdoCollision);
    // Asking for an ambiguous id must not change anything: both files are still there under their
    // names and with their own subjects.
    EXPECT_EQ(inbox(), QStringList({"cur/@:2,S cur one", "new/@ new one"}));
}

TEST(MailStoreErrorTexts, EveryRaisedNumberHasAStandardText)
{
    // The numbers of both sets of objects go through the one function. A constant added to the
    // errors has to be added here too, as the list does not follow from the header.
    for (long n :
        {mailstore::cdoLogonFailed, mailstore::cdoNotFound, mailstore::cdoInvalidEntryId, mailstore::cdoObjectDeleted,
            mailstore::cdoNoAccess, mailstore::cdoDiskError, mailstore::cdoNotInitialized, mailstore::cdoCollision,
            mailstore::mapFailure, mailstore::mapLoginFail, mailstore::mapAccessDenied, mailstore::mapInvalidMessage,
            mailstore::mapInvalidSession, mailstore::mapNotSupported, mailstore::invalidPropertyValue})
        EXPECT_FALSE(mailstore::standardErrorText(n).isEmpty()) << n;
    // A number that is not known gives an empty text, so a caller can tell that there is no
    // standard description.
    EXPECT_TRUE(mailstore::standardErrorText(12345).isEmpty());
}

} // namespace
