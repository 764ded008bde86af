// The browser's POP3 reader and deleter against the real Dovecot on 127.0.0.1 (and, for
// a USER refusal, which Dovecot never sends, the scripted server): rows, sizes, the
// black-list pass, deleting after a sort, and a mailbox changed by another client
// between the read and the delete.
#include "browser/frmEditItem.h"
#include "browser/frmHeaderView.h"
#include "browser/frmMailBoxView.h"
#include "browser/frmWaitingBox.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/Dovecot.h"
#include "support/MailText.h"
#include "support/RecordedBoxes.h"
#include "support/ScriptedPop3Server.h"
#include "support/TestSupport.h"
#include "test_boxglance_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace boxglance;
using namespace testing_support;
using namespace boxglance_test;
using namespace modRegistryAccess;

namespace {

// Builds one CRLF message for delivery. The remaining headers come from crlfMessage(), among them
// the fixed Date line that the date key and raw header checks below rely on.
QByteArray message(const QByteArray &from, const QByteArray &subject, const QByteArray &body = "Body text.\r\n")
{
    return testing_support::crlfMessage({.from = from, .subject = subject, .body = body});
}

// Leases a Dovecot mailbox for each test and points a profile at it. A test delivers mail and
// adjusts the profile or the black list first, then calls load(), and compares the window's rows
// with what the server holds.
class BrowserPop3Test : public ::testing::Test {
protected:
    // Sets up the profile but opens nothing, so a test can still change its port, password or file
    // paths before load().
    void SetUp() override
    {
        profile = profileFor(mailbox);
        profile.confName = QStringLiteral("Home");
    }

    // The window belongs to the fixture's pointer, so a test that loads again works with the
    // reference from the latest call.
    frmMailBoxView &load() { return loadBrowser(profile, window); }
    // Reads through window without a null check, so load() has to come first.
    QStringList column(int c) const { return browserColumn(*window, c); }
    void selectRowsWithSubject(const QStringList &subjects) { selectBySubject(*window, subjects); }

    // Another POP3 client removes message n.
    bool deleteElsewhere(int n)
    {
        // A second session, independent of the browser's. The QUIT matters: a POP3 server carries
        // out a DELE when the session ends with QUIT, and a dropped link would leave the message
        // in place. The chain stops with false at the first step that gets no "+OK".
        Pop3TestClient other;
        other.open();
        return other.login(mailbox.user(), mailbox.password())
            && other.command("DELE " + QByteArray::number(n)).startsWith("+OK")
            && other.command("QUIT").startsWith("+OK");
    }

    // Sets a list of one entry. With an empty subject the address decides alone.
    void blackList(const QString &address, const QString &subject) { setLocalBlackList({{address, subject}}); }

    // Members are destroyed in reverse order: the window goes first, while the box recorder, the
    // mailbox and the registry it was opened with still exist.
    TempRegistry registry;
    MailboxLease mailbox;
    TestProfile profile;
    RecordedBoxes boxes;
    std::unique_ptr<frmMailBoxView> window;
};

TEST_F(BrowserPop3Test, ListsEveryMessageWithItsSizeDecodedSenderAndKeys)
{
    // In the Q encoding "=F6" is ö, "=FC" is ü and "_" is a space, which gives "Jörg Müller".
    mailbox.deliver(message("=?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.org>", "Hello"));
    // The Base64 text decodes to the UTF-8 bytes of "Grüße". The 3000 byte body makes this message
    // clearly the larger one for the size checks.
    mailbox.deliver(message("bob@example.org", "=?UTF-8?B?R3LDvMOfZQ==?=", QByteArray(3000, 'x') + "\r\n"));
    frmMailBoxView &w = load();

    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Mailbox contents [POP3: ") + mailbox.user() + "]");
    EXPECT_EQ(column(frmMailBoxView::colFrom), QStringList({"Jörg Müller <joerg@example.org>", "bob@example.org"}));
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"Hello", "Grüße"}));
    // The sizes as the server lists them, right-aligned in nine characters.
    const QStringList sizes = column(frmMailBoxView::colSize);
    for (const QString &s : sizes)
        EXPECT_EQ(s.size(), 9) << s.toStdString();
    EXPECT_LT(sizes[0].trimmed().toInt(), sizes[1].trimmed().toInt());
    EXPECT_GT(sizes[1].trimmed().toInt(), 3000);
    // Days since 30 December 1899, with the time as a fraction: 6 March 2001 is day 36956, and
    // 14:05 is 845 of 1440 minutes, or 0.5868055556. Both messages carry the same Date line, hence
    // the same key.
    EXPECT_EQ(column(frmMailBoxView::colDateKey), QStringList({"36956.5868055556", "36956.5868055556"}));
    // The hidden key: the header lines, the empty line and the closing ".".
    const QString key = w.lvwDB->topLevelItem(0)->text(frmMailBoxView::colKey);
    // The key begins with the first header line; the "+OK" status line of the TOP reply is not
    // part of it.
    EXPECT_TRUE(key.startsWith("Date: Tue, 6 Mar 2001 14:05:00 +0000\r\n")) << key.toStdString();
    EXPECT_TRUE(key.endsWith("Subject: Hello\r\n\r\n.\r\n")) << key.toStdString();
    EXPECT_TRUE(w.keyDeleteMail->isEnabled());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isTopmost());
    EXPECT_EQ(w.minimumSize(), QSize(500, 200));
    EXPECT_EQ(w.maximumSize(), QSize(1024, 758));
}

TEST_F(BrowserPop3Test, BlackListedMessagesAreDeletedAndTheReadRepeated)
{
    // Subjects containing "win" get the spam sender in the loop below, so messages 2 and 4 match
    // the entry in both address and subject.
    const QStringList all = {"one", "you win", "three", "win again", "five"};
    for (const QString &s : all)
        mailbox.deliver(message(s.contains("win") ? "Spam <prize@spam.example>" : "alice@example.org", s.toUtf8()));
    // An encoded display name: the address in the brackets is what is tested.
    mailbox.deliver(message("=?ISO-8859-1?Q?J=F6rg?= <joerg@spam.example>", "win now"));
    blackList(QStringLiteral("spam.example"), QStringLiteral("win"));
    frmMailBoxView &w = load();

    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"one", "three", "five"}));
    // Asked of the server in a session of its own: rows merely hidden in the window would still
    // show up here.
    EXPECT_EQ(serverSubjects(mailbox), QStringList({"one", "three", "five"}));
    EXPECT_EQ(w.iAbort, 0);
}

TEST_F(BrowserPop3Test, HeaderWithoutDateOrSenderIsDatedTodayAndUnknown)
{
    // Delivered raw, because message() would add the sender and the date this test needs to be
    // absent.
    mailbox.deliver("Subject: bare\r\n\r\nBody.\r\n");
    frmMailBoxView &w = load();
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 1);
    EXPECT_EQ(column(frmMailBoxView::colFrom), QStringList({"Unkown"}));
    // The same day count as a dated message gets, but without a time, so the key is a whole number
    // with no fraction.
    const qint64 today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
    EXPECT_EQ(column(frmMailBoxView::colDateKey), QStringList({QString::number(today)}));
}

TEST_F(BrowserPop3Test, HeaderViewShowsTheRawHeaderAsUtf8)
{
    // The lone byte E9 is é in Latin-1 but invalid as UTF-8 before a space, while C3 A9 is a valid
    // é. One header thus covers both the replaced and the preserved case.
    mailbox.deliver("From: a@example.org\r\nSubject: caf\xe9 \xc3\xa9t\xc3\xa9\r\n\r\nBody.\r\n");
    frmMailBoxView &w = load();
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 1);
    // The header button works on the current row, so one has to be set first.
    w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(0));
    QString shown;
    // Queued before the click because the header view is modal: keyViewHeader_Click() returns
    // after the view is closed, so the text must be read and the view closed from inside its event
    // loop. If another widget is active, shown stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto *view = qobject_cast<frmHeaderView *>(QApplication::activeModalWidget())) {
            shown = view->txtHeaderView->toPlainText();
            view->close();
        }
    });
    w.keyViewHeader_Click();
    // The header lines, the empty line and the "." line; the byte that is no UTF-8
    // becomes a replacement character.
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("Subject: caf\xef\xbf\xbd \xc3\xa9t\xc3\xa9\n\n.\n")))
        << shown.toStdString();
    EXPECT_TRUE(w.isTopmost());
}

// The first pass deletes the one message, and the repeated read then finds nothing. The outcome is
// that of a mailbox empty from the start: the information box, iAbort at -1 and a closed window.
TEST_F(BrowserPop3Test, OnlyMessageBlackListedEndsInTheEmptyMailboxBox)
{
    mailbox.deliver(message("prize@spam.example", "you win"));
    blackList(QStringLiteral("prize@spam.example"), QString());
    frmMailBoxView &w = load();

    EXPECT_EQ(boxes.prompts(), QStringList({"No messages in this mailbox."}));
    EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbInformation}));
    EXPECT_EQ(w.iAbort, -1);
    EXPECT_FALSE(w.isVisible());
    // The box alone could come from a wrong count, so the server is asked whether the message is
    // really gone.
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 0);
}

TEST_F(BrowserPop3Test, WithoutBlackListsNothingIsDeleted)
{
    mailbox.deliver(message("prize@spam.example", "you win"));
    // This entry would match the message; the global switch set to "0" is what keeps it. Both
    // settings must be in place before load(), which runs the black-list pass.
    blackList(QStringLiteral("spam.example"), QString());
    setGlobal(Settings::UseBlackList, "0");
    frmMailBoxView &w = load();
    EXPECT_EQ(w.lvwDB->topLevelItemCount(), 1);
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 1);
}

// The sender added from the browser is the address the checker's black-list test takes:
// for a spam whose display name holds a friend's address, the spam's own. The friend's
// mail, and a reply whose subject mentions the spammer after "from: ", stay, in the
// checker's run and in the browser's own black-list pass.
TEST_F(BrowserPop3Test, AddedSenderIsTheAddressTheCheckerDeletes)
{
    // Holds the checker's store and known-ID files, and lives to the end of the test so that the
    // checker process can use them.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    profile.storeFile = dir.filePath("store.tmp");
    profile.knownIDFile = dir.filePath("known.tmp");
    // Starts with an empty list, so the first load deletes nothing and the sender added later
    // lands in the first slot, EMail1.
    setLocalBlackList({});
    mailbox.deliver(mailFixture("bob.eml"));
    mailbox.deliver(mailFixture("spam.eml"));
    mailbox.deliver(mailFixture("friend-reply.eml"));
    frmMailBoxView &w = load();
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 3);
    // Finds the row by its subject, so the test does not depend on the order of the rows.
    for (int r = 0; r < 3; ++r)
        if (w.lvwDB->topLevelItem(r)->text(frmMailBoxView::colSubject) == "Cheap pills")
            w.lvwDB->setCurrentItem(w.lvwDB->topLevelItem(r));
    EXPECT_EQ(w.lvwDB->currentItem()->text(frmMailBoxView::colFrom), "\"Bob <bob@good.example>\" <spam@evil.example>");

    w.keyAdd2LL_Click();
    frmEditItem *dialog = w.editItem();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->txtEMail->text(), "spam@evil.example");
    // The row's subject "Cheap pills" arrives in the dialog with an ampersand between its two
    // words.
    EXPECT_EQ(dialog->txtSubject->text(), "Cheap & pills");
    dialog->txtSubject->clear(); // every message of this sender
    dialog->keyAdd_Click();
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "EMail1").toText(), "spam@evil.example");
    // Destroys the browser before the checker runs. From here on w refers to a window that no
    // longer exists, which is why the later load has its own reference.
    window.reset();

    // The checker runs as a separate process and sees the new entry through the registry, so this
    // also proves that the dialog saved it.
    const RunResult r = runProgram(programPath("popsentry"), {}, 90000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Three messages were delivered and one was deleted, which leaves two.
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "2");
    EXPECT_EQ(serverSubjects(mailbox),
        QStringList({"Cheap pills? No, the real photos", "Re: Cheap pills from: spam@evil.example"}));

    // The same spam once more, this time for the browser: load() reads the saved entry and must
    // delete this message while leaving the other two.
    mailbox.deliver(mailFixture("spam.eml"));
    frmMailBoxView &again = load();
    EXPECT_EQ(browserColumn(again, frmMailBoxView::colSubject),
        QStringList({"Cheap pills? No, the real photos", "Re: Cheap pills from: spam@evil.example"}));
    EXPECT_EQ(serverSubjects(mailbox),
        QStringList({"Cheap pills? No, the real photos", "Re: Cheap pills from: spam@evil.example"}));
}

TEST_F(BrowserPop3Test, DeleteAfterSortingRemovesTheRowsMessagesAndReadsAgain)
{
    mailbox.deliver(message("a@example.org", "small"));
    mailbox.deliver(message("b@example.org", "largest", QByteArray(5000, 'y') + "\r\n"));
    mailbox.deliver(message("c@example.org", "middle", QByteArray(900, 'z') + "\r\n"));
    frmMailBoxView &w = load();
    // Two clicks on the size column end in descending order, shown by the "-" in its heading. Row
    // order and server order now differ: "largest" is the first row but message 2.
    w.lvwDB_ColumnClick(5);
    w.lvwDB_ColumnClick(5);
    ASSERT_EQ(column(frmMailBoxView::colSubject), QStringList({"largest", "middle", "small"}));
    EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colSize), "Size-");
    // Taking the row position for the message number would delete message 1, "small".
    selectRowsWithSubject({"largest"});

    w.keyDeleteMail_Click();
    EXPECT_EQ(boxes.prompts(), QStringList({"Are you sure you want to delete the selected messages?"}));
    // The server lists in order of delivery, the window by descending size, so the two expected
    // lists run in opposite directions.
    EXPECT_EQ(serverSubjects(mailbox), QStringList({"small", "middle"}));
    // Read again, in the order the user chose.
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"middle", "small"}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.keyDeleteMail->isEnabled());
    EXPECT_TRUE(w.isTopmost());
}

TEST_F(BrowserPop3Test, StaleNumberDeletesTheSelectedMessageWhereItIsNow)
{
    // Sender, date and body are the same in these messages, so the subject is what tells their
    // headers apart.
    for (const char *s : {"first", "second", "third", "fourth"})
        mailbox.deliver(message("a@example.org", s));
    frmMailBoxView &w = load();
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 4);

    // Another client removes message 1: "fourth" is number 3 now.
    ASSERT_TRUE(deleteElsewhere(1));
    selectRowsWithSubject({"fourth"});
    w.keyDeleteMail_Click();

    EXPECT_EQ(serverSubjects(mailbox), QStringList({"second", "third"}));
    EXPECT_EQ(boxes.prompts(), QStringList({"Are you sure you want to delete the selected messages?"}));
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"second", "third"}));
}

TEST_F(BrowserPop3Test, MessageRemovedByAnotherClientIsNotDeletedInItsPlace)
{
    for (const char *s : {"first", "second", "third"})
        mailbox.deliver(message("a@example.org", s));
    frmMailBoxView &w = load();
    // Message 2 is now "third". A delete that trusted the number from the listing would remove it
    // in place of the selected "second".
    ASSERT_TRUE(deleteElsewhere(2));
    selectRowsWithSubject({"second"});
    w.keyDeleteMail_Click();

    EXPECT_EQ(serverSubjects(mailbox), QStringList({"first", "third"}));
    // The selected message is not found, so the error box follows the question. The mailbox is
    // still read again, and the stale row disappears.
    EXPECT_EQ(boxes.prompts(),
        QStringList(
            {"Are you sure you want to delete the selected messages?", "Cannot delete messages from mailbox!"}));
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"first", "third"}));
}

// The read after the delete finds an empty mailbox, so its box follows the question and the window
// closes.
TEST_F(BrowserPop3Test, DeletingTheLastMessagesClosesTheBrowser)
{
    mailbox.deliver(message("a@example.org", "only"));
    frmMailBoxView &w = load();
    selectRowsWithSubject({"only"});
    w.keyDeleteMail_Click();
    EXPECT_EQ(boxes.prompts(),
        QStringList({"Are you sure you want to delete the selected messages?", "No messages in this mailbox."}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 0);
}

TEST_F(BrowserPop3Test, LogonAndConnectionFailuresShowTheirBoxAndClose)
{
    struct Case {
        const char *name;
        QString user;
        QString password;
        QString port; // "" the server's
        QString expected;
    };
    const QString user = mailbox.user();
    // A port other than the server's own: 1, or 2 should Dovecot itself be listening on 1.
    const QString refusedPort = QString::number(DovecotServer::instance().port == 1 ? 2 : 1);
    // Sent as they stand, the texts with a line break would put "DELE 1" on a line of its own, as
    // a command. They must end as an ordinary wrong password or wrong name, the latter quoting the
    // name in full.
    const Case cases[] = {
        {"wrong password", user, "not-the-password", "", user + ": Wrong password."},
        {"line break in the password", user, mailbox.password() + "\r\nDELE 1", "", user + ": Wrong password."},
        {"line break in the name", user + "\r\nDELE 1", mailbox.password(), "", "Wrong name: " + user + "\r\nDELE 1."},
        {"refused port", user, mailbox.password(), refusedPort, "Error 10061: 'Connection is forcefully rejected'"},
    };
    // Gives a stray "DELE 1" something to delete; the count after the loop shows that the message
    // survived the four cases.
    mailbox.deliver(message("a@example.org", "kept"));
    for (const Case &c : cases) {
        boxes.clear();
        // User, password and port are set afresh for each case, so nothing carries over from the
        // one before.
        profile.user = c.user;
        profile.password = c.password;
        profile.port = c.port.isEmpty() ? QString::number(DovecotServer::instance().port) : c.port;
        frmMailBoxView &w = load();
        ASSERT_EQ(boxes.prompts().size(), 1) << c.name << ": " << boxes.prompts().join(" / ").toStdString();
        EXPECT_EQ(boxes.prompts()[0], c.expected) << c.name;
        EXPECT_EQ(boxes.styles()[0], pw::vbCritical) << c.name;
        EXPECT_FALSE(w.isVisible()) << c.name;
        EXPECT_EQ(w.iAbort, -1) << c.name;
    }
    EXPECT_EQ(pop3MessageCount(mailbox.user(), mailbox.password()), 1);
}

TEST_F(BrowserPop3Test, PortThatIsNoNumberFailsWithoutABox)
{
    mailbox.deliver(message("a@example.org", "kept"));
    // Text that cannot be converted to a port. The read fails with iAbort at -1 and a closed
    // window but no message, and the waiting box must be gone on this path too.
    profile.port = QStringLiteral("pop3");
    frmMailBoxView &w = load();
    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    EXPECT_EQ(w.iAbort, -1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.waitingBox(), nullptr);
}

TEST_F(BrowserPop3Test, EmptyMailboxShowsItsBoxAndCloses)
{
    // Nothing is delivered: the leased mailbox starts out empty.
    frmMailBoxView &w = load();
    EXPECT_EQ(boxes.prompts(), QStringList({"No messages in this mailbox."}));
    EXPECT_FALSE(w.isVisible());
}

// Dovecot refuses only at PASS; the scripted server refuses the USER line.
TEST(BrowserPop3Scripted, RefusedUserShowsTheWrongNameBoxAndSendsNoQuit)
{
    TempRegistry registry;
    RecordedBoxes boxes;
    // The script ends with the refusal, so no PASS is expected after it.
    ScriptedServer server({send("+OK ready\r\n"), expect("USER nobody"), send("-ERR no such user\r\n")});
    TestProfile profile;
    profile.serverType = 3;
    profile.server = QStringLiteral("127.0.0.1");
    profile.port = QString::number(server.port());
    profile.user = QStringLiteral("nobody");
    profile.password = QStringLiteral("p");
    // Has to precede Form_Load(), which reads the profile named by "/PROFILE:0".
    writeProfile(profile);
    frmMailBoxView w(QStringLiteral("/PROFILE:0"));
    w.Form_Load();
    EXPECT_EQ(boxes.prompts(), QStringList({"Wrong name: nobody."}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(server.failed());
    EXPECT_FALSE(server.received().contains("Quit")) << server.received().join(" / ").constData();
}

// A server that accepts DELE and never forgets the message: the read stops re-reading
// after its bound of passes and lists what is there.
TEST(BrowserPop3Scripted, ServerThatKeepsDeletedMessagesIsReadABoundedNumberOfTimes)
{
    TempRegistry registry;
    RecordedBoxes boxes;
    setLocalBlackList({{QStringLiteral("spam.example"), QString()}});
    const QByteArray header = "+OK\r\nFrom: x@spam.example\r\nSubject: win\r\n\r\n.\r\n";
    std::vector<Step> script;
    // One session per pass. Passes before the last also delete message 1, yet the next listing
    // offers it again; the last pass just lists it. With a bound of 3, for example, that would be
    // three sessions and two DELEs.
    for (int pass = 1; pass <= frmMailBoxView::kMaxReadPasses; ++pass) {
        // The first pass uses the initial connection; a later one needs the server to accept a new
        // one.
        if (pass > 1)
            script.push_back(Step{Step::Reconnect, {}, 0});
        const std::vector<Step> session = {send("+OK ready\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"),
            send("+OK\r\n"), expect("LIST "), send("+OK\r\n1 42\r\n.\r\n"), expect("TOP 1 0"), send(header)};
        script.insert(script.end(), session.begin(), session.end());
        if (pass < frmMailBoxView::kMaxReadPasses) {
            // The browser asks for the message's listing right before its DELE, and the answer
            // repeats the number and size from the full listing.
            script.push_back(expect("LIST 1"));
            script.push_back(send("+OK 1 42\r\n"));
            script.push_back(expect("DELE 1"));
            script.push_back(send("+OK\r\n"));
        }
        script.push_back(expect("Quit "));
        script.push_back(send("+OK\r\n"));
    }
    ScriptedServer server(script);
    writeScriptedProfile(server.port());
    frmMailBoxView w(QStringLiteral("/PROFILE:0"));
    w.Form_Load();
    EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 1);
    // Seven spaces and two digits make the nine characters of the size column.
    EXPECT_EQ(w.lvwDB->topLevelItem(0)->text(frmMailBoxView::colSize), "       42");
    EXPECT_EQ(server.received().count("DELE 1"), frmMailBoxView::kMaxReadPasses - 1);
}

// While the session runs the waiting box is up and the window out of the topmost band;
// afterwards the box is gone and the window topmost again.
TEST(BrowserPop3Scripted, WaitingBoxShowsWhileTheSessionRuns)
{
    TempRegistry registry;
    RecordedBoxes boxes;
    const QByteArray header = "+OK\r\nFrom: a@example.org\r\nSubject: one\r\n\r\n.\r\n";
    // The empty send with 600 holds back the reply to USER, so that the probe at 300 milliseconds
    // falls inside the running session.
    ScriptedServer server({send("+OK ready\r\n"), expect("USER u"), Step{Step::Send, "", 600}, send("+OK\r\n"),
        expect("PASS p"), send("+OK\r\n"), expect("LIST "), send("+OK\r\n1 42\r\n.\r\n"), expect("TOP 1 0"),
        send(header), expect("Quit "), send("+OK\r\n")});
    writeScriptedProfile(server.port());
    frmMailBoxView w(QStringLiteral("/PROFILE:0"));
    // Both flags start at the opposite of what is expected, so a probe that did not run in time
    // fails the test.
    bool boxUp = false;
    bool topmostDuring = true;
    QString label;
    // Fires while Form_Load() is still waiting for the server. The box is tested for null first,
    // so a missing one gives a failed check instead of a crash.
    QTimer::singleShot(300, [&] {
        boxUp = w.waitingBox() && w.waitingBox()->isVisible();
        label = w.waitingBox() ? w.waitingBox()->lblWaitingMsg->text() : QString();
        topmostDuring = w.isTopmost();
    });
    w.Form_Load();
    EXPECT_TRUE(boxUp);
    EXPECT_EQ(label, "Downloading mailbox contents.\r\nPlease, wait...");
    EXPECT_FALSE(topmostDuring);
    EXPECT_EQ(w.waitingBox(), nullptr);
    EXPECT_TRUE(w.isTopmost());
    EXPECT_EQ(w.lvwDB->topLevelItemCount(), 1);
    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
}

// The server refuses the first DELE of three selected rows: a box for each row, no
// further DELE, the "Quit " line, and the browser closes.
TEST(BrowserPop3Scripted, RefusedDeleteGivesOneBoxPerSelectedRowAndCloses)
{
    TempRegistry registry;
    RecordedBoxes boxes;
    const auto header
        = [](int n) { return "+OK\r\nFrom: a@example.org\r\nSubject: m" + QByteArray::number(n) + "\r\n\r\n.\r\n"; };
    const std::vector<Step> logon
        = {send("+OK ready\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("+OK\r\n")};
    std::vector<Step> script = logon;
    // The first session is the plain read: three listed messages, a TOP for each, then "Quit " and
    // a new connection for the delete.
    for (const Step &step : {expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n"), expect("TOP 1 0"),
             send(header(1)), expect("TOP 2 0"), send(header(2)), expect("TOP 3 0"), send(header(3)), expect("Quit "),
             send("+OK\r\n"), Step{Step::Reconnect, {}, 0}})
        script.push_back(step);
    script.insert(script.end(), logon.begin(), logon.end());
    // In the delete session the header of message 1 is fetched again and its listing checked
    // before the DELE. After "-ERR" the script goes straight to "Quit ", so a TOP or DELE for
    // message 2 would fail it.
    for (const Step &step : {expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n"), expect("TOP 1 0"),
             send(header(1)), expect("LIST 1"), send("+OK 1 10\r\n"), expect("DELE 1"), send("-ERR locked\r\n"),
             expect("Quit "), send("+OK\r\n")})
        script.push_back(step);
    ScriptedServer server(script);
    writeScriptedProfile(server.port());
    frmMailBoxView w(QStringLiteral("/PROFILE:0"));
    w.Form_Load();
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 3);
    w.lvwDB->selectAll();
    w.keyDeleteMail_Click();

    EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
    const QString refused = QStringLiteral("Cannot delete messages from mailbox!");
    // The question comes once; the refusal is then reported three times, also for the two rows
    // whose DELE was not sent.
    EXPECT_EQ(boxes.prompts(),
        QStringList({"Are you sure you want to delete the selected messages?", refused, refused, refused}));
    EXPECT_EQ(server.received().count("DELE 1"), 1);
    EXPECT_FALSE(server.received().contains("DELE 2"));
    EXPECT_FALSE(w.isVisible());
}

} // namespace
