// The browser's POP3 read and delete against servers that misbehave as Dovecot never
// does (the scripted server): a reply sent twice, a connection closed in the middle of
// a reply, no "+OK" to "Quit ".
#include "browser/frmMailBoxView.h"
#include "common/POP3Reply.h"
#include "support/CheckerProfiles.h"
#include "support/RecordedBoxes.h"
#include "support/ScriptedPop3Server.h"
#include "support/TestSupport.h"
#include "test_boxglance_fixture.h"

#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace boxglance;
using namespace testing_support;
using namespace boxglance_test;

namespace {

const QString kReset = QStringLiteral("Error 10054: 'Connection is reset by remote side'");
const QString kDeleteQuestion = QStringLiteral("Are you sure you want to delete the selected messages?");
const QString kDeleteError = QStringLiteral("Cannot delete messages from mailbox!");

QByteArray top(const QByteArray &from, const QByteArray &subject)
{
    return "+OK\r\nFrom: " + from + "\r\nSubject: " + subject + "\r\n\r\n.\r\n";
}

// Whether a "Quit " came after a DELE: the server then removed what the DELE named.
bool quitAfterDele(const QList<QByteArray> &commands)
{
    bool dele = false;
    for (const QByteArray &c : commands) {
        dele = dele || c.startsWith("DELE");
        if (dele && c.startsWith("Quit"))
            return true;
    }
    return false;
}

class BrowserScripted : public ::testing::Test {
protected:
    frmMailBoxView &load(ScriptedServer &server)
    {
        writeScriptedProfile(server.port());
        window = std::make_unique<frmMailBoxView>(QStringLiteral("/PROFILE:0"));
        window->Form_Load();
        return *window;
    }
    QStringList subjects() const { return browserColumn(*window, frmMailBoxView::colSubject); }

    TempRegistry registry;
    RecordedBoxes boxes;
    std::unique_ptr<frmMailBoxView> window;
};

// One reply sent twice shifts every later one onto the next command. Whichever it is,
// the read ends without "Quit " once the dialogue is out of step (the server commits no
// DELE), with the box of a dropped link, and the browser closes.
TEST_F(BrowserScripted, RepliesOutOfStepEndTheReadWithoutQuit)
{
    setLocalBlackList({{QStringLiteral("spam.example"), QString()}});
    const QByteArray one = top("a@example.org", "first");
    const QByteArray three = top("c@example.org", "third");
    const QList<QByteArray> tops = {one, top("win@spam.example", "a prize"), three};
    struct Case {
        const char *what;
        std::optional<QByteArray> doubled;
        bool sameWrite;
        // DELEs of an innocent message are impossible, whatever blocks the replies come in.
        bool onlyRightDeletes;
        // A status line read with the next header as its first line: that header is
        // still the right message's, and the read ends as it should.
        bool inStep = false;
        // The copy read apart from its first (a loaded machine): read with the next header,
        // and harmless then.
        bool eitherWay = false;
    };
    const Case cases[] = {
        {"nothing doubled: the dialogue as it should be", std::nullopt, true, true, true},
        {"greeting, same write", QByteArray(), true, true},
        {"greeting, after USER", QByteArray(), false, true},
        {"USER, same write", "USER", true, true},
        {"USER, after PASS", "USER", false, true},
        {"TOP 1, same write", "TOP 1", true, true},
        {"TOP 1, after TOP 2", "TOP 1", false, false},
        {"TOP 2, after LIST 2", "TOP 2", false, true},
        {"DELE 2, same write", "DELE 2", true, true, false, true},
        {"DELE 2, after TOP 3", "DELE 2", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // The second session is the read after the deletion.
        ScriptedServer server({serve(Mailbox{tops, c.doubled, c.sameWrite, false, -1, 0, 2})});
        frmMailBoxView &w = load(server);
        ASSERT_TRUE(server.waitIdle());
        const QList<QByteArray> commands = server.received();
        const QByteArray dialogue = commands.join(" / ");
        const bool inStep = c.eitherWay ? quitAfterDele(commands) : c.inStep;
        EXPECT_EQ(quitAfterDele(commands), inStep) << dialogue.constData();
        EXPECT_EQ(server.removed(), inStep ? QList<int>{2} : QList<int>{}) << dialogue.constData();
        if (c.onlyRightDeletes) {
            for (const QByteArray &command : commands) {
                if (command.startsWith("DELE")) {
                    EXPECT_EQ(command, "DELE 2") << dialogue.constData();
                }
            }
        }
        if (!inStep) {
            EXPECT_EQ(boxes.prompts(), QStringList{kReset}) << dialogue.constData();
            EXPECT_EQ(boxes.styles(), std::vector<int>{pw::vbCritical});
            EXPECT_EQ(w.iAbort, -1);
            EXPECT_FALSE(w.isVisible());
        } else {
            EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
            EXPECT_EQ(subjects(), QStringList({"first", "third"}));
            EXPECT_TRUE(w.isVisible());
        }
    }
}

// The delete session of the selected rows (the header compared before each DELE): a
// reply sent twice there ends it without "Quit " and closes the browser.
TEST_F(BrowserScripted, RepliesOutOfStepEndTheDeleteWithoutQuit)
{
    const QList<QByteArray> tops
        = {top("a@example.org", "first"), top("b@example.org", "second"), top("c@example.org", "third")};
    struct Case {
        const char *what;
        QByteArray doubled;
        bool sameWrite;
        // The second "+OK" to DELE 1 read as the first line of message 2's header: its row
        // is then not found, and only message 1 is deleted.
        bool readWithNextHeader = false;
    };
    const Case cases[] = {
        {"TOP 1, same write", "TOP 1", true},
        {"TOP 1, after LIST 1", "TOP 1", false},
        {"LIST 1, same write", "LIST 1", true},
        {"DELE 1, same write", "DELE 1", true},
        {"DELE 1, after TOP 2", "DELE 1", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        ScriptedServer server({serve(tops), Step{Step::Reconnect, {}, 0},
            serve(Mailbox{tops, c.doubled, c.sameWrite, false, -1, 0, c.readWithNextHeader ? 2 : 1})});
        frmMailBoxView &w = load(server);
        ASSERT_EQ(subjects(), QStringList({"first", "second", "third"}));
        selectBySubject(w, {"first", "second"});
        w.keyDeleteMail_Click();
        ASSERT_TRUE(server.waitIdle());
        const QList<QByteArray> commands = server.received();
        const QByteArray dialogue = commands.join(" / ");
        for (qsizetype i = 0; i < commands.size(); ++i) {
            if (commands[i].startsWith("DELE")) {
                EXPECT_EQ(commands[i], "DELE 1") << dialogue.constData();
                EXPECT_EQ(commands.value(i - 1), "LIST 1") << dialogue.constData();
            }
        }
        if (c.readWithNextHeader) {
            EXPECT_EQ(server.removed(), QList<int>{1}) << dialogue.constData();
            EXPECT_EQ(boxes.prompts(), QStringList({kDeleteQuestion, kDeleteError})) << dialogue.constData();
            EXPECT_EQ(subjects(), QStringList({"second", "third"}));
            continue;
        }
        EXPECT_FALSE(quitAfterDele(commands)) << dialogue.constData();
        EXPECT_TRUE(server.removed().isEmpty()) << dialogue.constData();
        EXPECT_EQ(boxes.prompts(), QStringList({kDeleteQuestion, kReset})) << dialogue.constData();
        EXPECT_EQ(w.iAbort, -1);
        EXPECT_FALSE(w.isVisible());
    }
}

// A connection closed by the server in the middle of a reply is a connection reset,
// with its box, where the browser used to vanish without a word; no "+OK" to "Quit "
// after a complete read still shows the list.
TEST_F(BrowserScripted, ClosedInTheMiddleOfAReplyIsAConnectionReset)
{
    const Step close{Step::Close, {}, 0};
    const std::vector<Step> logon
        = {send("+OK ready\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("+OK\r\n")};
    const auto session = [&](std::vector<Step> rest) {
        std::vector<Step> s = logon;
        s.insert(s.end(), rest.begin(), rest.end());
        return s;
    };
    const QByteArray one = top("a@example.org", "first");
    struct Case {
        const char *what;
        std::vector<Step> script;
        QStringList prompts;
        QStringList rows; // listed; none: the browser closed
    };
    const Case cases[] = {
        {"greeting", {send("+OK rea"), close}, {kReset}, {}},
        {"listing", session({expect("LIST "), send("+OK\r\n1 10\r\n"), close}), {kReset}, {}},
        {"header",
            session({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n.\r\n"), expect("TOP 1 0"), send(one),
                expect("TOP 2 0"), send("+OK\r\nFrom: b@exa"), close}),
            {kReset}, {}},
        {"header, nothing of it", session({expect("LIST "), send("+OK\r\n1 10\r\n.\r\n"), expect("TOP 1 0"), close}),
            {kReset}, {}},
        {"no +OK to Quit",
            session(
                {expect("LIST "), send("+OK\r\n1 10\r\n.\r\n"), expect("TOP 1 0"), send(one), expect("Quit "), close}),
            {}, {"first"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        ScriptedServer server(c.script);
        frmMailBoxView &w = load(server);
        ASSERT_TRUE(server.waitDone());
        EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
        EXPECT_EQ(boxes.prompts(), c.prompts);
        EXPECT_EQ(w.isVisible(), !c.rows.isEmpty());
        EXPECT_EQ(w.iAbort, c.rows.isEmpty() ? -1 : 0);
        if (!c.rows.isEmpty()) {
            EXPECT_EQ(subjects(), c.rows);
        }
    }
}

// A delete session whose "Quit " gets no "+OK": the mailbox is read again and listed.
TEST_F(BrowserScripted, NoOkToQuitAfterADeleteStillListsTheMailbox)
{
    const QByteArray one = top("a@example.org", "first");
    const QByteArray two = top("b@example.org", "second");
    // The server closes after "Quit " without a word, and the next connection is the read.
    ScriptedServer server({serve(QList<QByteArray>{one, two}), Step{Step::Reconnect, {}, 0}, send("+OK ready\r\n"),
        expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("+OK\r\n"), expect("LIST "),
        send("+OK\r\n1 " + QByteArray::number(one.size()) + "\r\n2 " + QByteArray::number(two.size()) + "\r\n.\r\n"),
        expect("TOP 1 0"), send(one), expect("LIST 1"), send("+OK 1 " + QByteArray::number(one.size()) + "\r\n"),
        expect("DELE 1"), send("+OK\r\n"), expect("Quit "), Step{Step::Reconnect, {}, 0},
        serve(QList<QByteArray>{two})});
    frmMailBoxView &w = load(server);
    ASSERT_EQ(subjects(), QStringList({"first", "second"}));
    selectBySubject(w, {"first"});
    w.keyDeleteMail_Click();
    ASSERT_TRUE(server.waitDone());
    EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
    EXPECT_EQ(boxes.prompts(), QStringList{kDeleteQuestion});
    EXPECT_EQ(subjects(), QStringList{"second"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.iAbort, 0);
}

// A listed header is kept once, as its row's key: the bytes as the server sent them,
// with no room to spare, where Show header reads them and the delete compares them.
// (Its text, a copy in another role and the read's record each held it again.)
TEST_F(BrowserScripted, HeaderIsKeptOnceAsItsRowsKey)
{
    QByteArray header = "From: a@example.org\r\nSubject: big\r\n";
    for (int i = 0; i < 2000; ++i)
        header += "X-Filler: " + QByteArray(990, 'f') + "\r\n";
    header += "\r\n.\r\n";
    ScriptedServer server({serve(QList<QByteArray>{"+OK\r\n" + header})});
    frmMailBoxView &w = load(server);
    ASSERT_EQ(w.lvwDB->topLevelItemCount(), 1);
    const QTreeWidgetItem *row = w.lvwDB->topLevelItem(0);
    const QVariant key = row->data(frmMailBoxView::colKey, Qt::DisplayRole);
    EXPECT_EQ(key.typeId(), QMetaType::QByteArray);
    const QByteArray bytes = key.toByteArray();
    EXPECT_EQ(bytes, header);
    EXPECT_EQ(bytes.capacity(), bytes.size());
    EXPECT_EQ(row->text(frmMailBoxView::colKey), QString::fromUtf8(header));
    for (int role = Qt::UserRole + 1; role < Qt::UserRole + 8; ++role)
        EXPECT_FALSE(row->data(frmMailBoxView::colMark, role).isValid()) << role;
}

// The fault as it was met: the boxglance program, the first header sent twice. It ends
// with the dropped-link box (on standard error without a display) and commits nothing.
TEST(BoxglanceProgram, FirstHeaderSentTwiceDeletesNothing)
{
    const QList<QByteArray> tops
        = {top("a@example.org", "first"), top("win@spam.example", "a prize"), top("c@example.org", "third")};
    for (const bool sameWrite : {true, false}) {
        SCOPED_TRACE(sameWrite ? "same write" : "after TOP 2");
        TempRegistry registry;
        setLocalBlackList({{QStringLiteral("spam.example"), QString()}});
        ScriptedServer server({serve({tops, QByteArray("TOP 1"), sameWrite})});
        writeScriptedProfile(server.port());
        const RunResult run = runProgram(programPath(QStringLiteral("boxglance")), {"/PROFILE:0"}, 20000);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.err.contains(": " + kReset.toUtf8() + "\n")) << run.err.constData();
        ASSERT_TRUE(server.waitDone());
        const QList<QByteArray> commands = server.received();
        EXPECT_FALSE(quitAfterDele(commands)) << commands.join(" / ").constData();
    }
}

// A message whose first header line looks like a status line is listed like any other,
// and the user can delete it.
TEST_F(BrowserScripted, HeaderBeginningWithAStatusLineIsListedAndDeleted)
{
    const QByteArray hello = "+OK\r\n+OK hello\r\nFrom: a@example.org\r\nSubject: hi\r\n\r\n.\r\n";
    const QByteArray two = top("b@example.org", "second");
    ScriptedServer server({serve(Mailbox{{hello, two}, std::nullopt, true, false, -1, 0, 3})});
    frmMailBoxView &w = load(server);
    ASSERT_EQ(subjects(), QStringList({"hi", "second"}));
    selectBySubject(w, {"hi"});
    w.keyDeleteMail_Click();
    ASSERT_TRUE(server.waitIdle());
    EXPECT_EQ(server.removed(), QList<int>{1});
    EXPECT_EQ(boxes.prompts(), QStringList{kDeleteQuestion});
    EXPECT_EQ(subjects(), QStringList{"second"});
    EXPECT_TRUE(w.isVisible());
}

// A header beyond the reply bound is listed cut, the read goes on, and nothing shows as a
// reset by the server.
TEST_F(BrowserScripted, HeaderBeyondTheBoundIsListedCut)
{
    QByteArray big = "+OK\r\nFrom: a@example.org\r\nSubject: big\r\n";
    const QByteArray filler = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    while (big.size() <= POP3Reply::kMaxReply + 64 * 1024)
        big += filler;
    big += ".\r\n";
    ScriptedServer server({serve(QList<QByteArray>{big, top("b@example.org", "second")})});
    frmMailBoxView &w = load(server);
    ASSERT_TRUE(server.waitIdle());
    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    ASSERT_EQ(subjects(), QStringList({"big", "second"}));
    EXPECT_LE(w.lvwDB->topLevelItem(0)->data(frmMailBoxView::colKey, Qt::DisplayRole).toByteArray().size(),
        POP3Reply::kMaxReply);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(server.received().last(), "Quit ");
}

} // namespace
