// The POP3 session against a scripted server, only for what a real server will not
// do: replies split at awkward places, silence, refusals and drops mid-dialogue.
// (Everything else is tested against Dovecot.)
#include "checkers/pop3/POP3Session.h"
#include "common/modTMPStore.h"
#include "platform/MessageBox.h"
#include "support/RecordedBoxes.h"
#include "support/ScriptedPop3Server.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace modPOP3Check;
using namespace testing_support;

namespace {

// Each test scripts one server dialogue, runs a whole mailbox check against it over the loopback
// address and then compares the returned number, the store lines, the commands the server received
// and the recorded prompts. The fixture keeps the messages, the prompts and a temporary folder for
// one test, while every check gets its own socket and session. A failure before the listing gives
// -1; once LIST has been answered, the message count is returned even if a later header fails.
class FakeServerSession : public ::testing::Test {
protected:
    int check(ScriptedServer &server, const QString &user = QStringLiteral("u"))
    {
        pw::Winsock socket;
        POP3Session session(socket, messages, false, QStringLiteral("Fake"));
        return session.iCheckPOP3Box(QStringLiteral("127.0.0.1"), QString::number(server.port()), user,
            QStringLiteral("p"), 0, dir.filePath("store"), dir.filePath("known"));
    }
    QStringList storeLines() { return modTMPStore::astrReadStoreLines(dir.filePath("store")); }

    testing_support::RecordedBoxes recorded;
    Messages messages;
    QTemporaryDir dir;
};

// A complete answer to TOP: status line, two header fields, the blank line that ends them, and the
// lone dot that ends the reply.
const QByteArray kHeader = "+OK\r\nMessage-ID: <a@b>\r\nSubject: split\r\n\r\n.\r\n";

// Puts an accepted greeting, USER and PASS in front of the given steps, so that a test's own
// script starts at LIST.
std::vector<Step> logon(std::vector<Step> rest)
{
    std::vector<Step> s = {send("+OK hi\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("+OK\r\n")};
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
}

TEST_F(FakeServerSession, RepliesSplitInsideStatusAndTerminatorAreWhole)
{
    // The cuts fall after the "+" of the greeting, after the dot that ends the list, and between
    // the last CR and LF of the header. The lower-case "+ok" must count as success too.
    ScriptedServer server({send("+", 50), send("OK ready\r\n"), expect("USER u"), send("+ok\r\n"), expect("PASS p"),
        send("+OK\r\n"), expect("LIST "), send("+OK 1 message\r\n1 120\r\n.", 50), send("\r\n"), expect("TOP 1 0"),
        send(kHeader.left(kHeader.size() - 1), 50), send("\n"), expect("Quit "), send("+OK bye\r\n")});
    EXPECT_EQ(check(server), 1);
    EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
    EXPECT_EQ(storeLines().size(), 1);
    EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
}

TEST_F(FakeServerSession, RefusedHeaderEndsTheSessionWithTheCount)
{
    // The count 3 comes from the list; only message 1 gets a store line, since message 2 is
    // refused.
    ScriptedServer server(logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n"), expect("TOP 1 0"),
        send(kHeader), expect("TOP 2 0"), send("-ERR no such message\r\n"), Step{Step::Close, {}, 0}}));
    EXPECT_EQ(check(server), 3);
    EXPECT_EQ(storeLines().size(), 1);
    const QList<QByteArray> commands = server.received();
    EXPECT_FALSE(commands.contains("Quit")) << "no QUIT after a failed header";
}

TEST_F(FakeServerSession, ConnectionDroppedDuringHeaderIsNoticedWithoutTimeOut)
{
    // The header breaks off before its blank line and closing dot, so no store line may be written
    // for it.
    ScriptedServer server(logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n.\r\n"), expect("TOP 1 0"),
        send("+OK\r\nSubject: cut"), Step{Step::Close, {}, 0}}));
    EXPECT_EQ(check(server), 2);
    EXPECT_FALSE(recorded.prompts().contains("POP3 timeout!"));
    EXPECT_TRUE(storeLines().isEmpty());
}

TEST_F(FakeServerSession, EndlessLineIsRefused)
{
    // The reply exceeds the limit by 4096 bytes and holds no line break, so no complete line ever
    // arrives.
    ScriptedServer server({send(QByteArray(POP3Session::kMaxReply + 4096, 'x')), Step{Step::Silent, {}, 0}});
    EXPECT_EQ(check(server), -1);
    EXPECT_TRUE(server.received().isEmpty()) << "nothing is sent after a refused greeting";
}

TEST_F(FakeServerSession, LineBreakInUserNameIsRefusedBeforeAnythingIsSent)
{
    ScriptedServer server({send("+OK hi\r\n"), expect("USER"), send("+OK\r\n")});
    // Sent as it stands, this name would put "DELE 1" on a line of its own, as a separate command.
    EXPECT_EQ(check(server, QStringLiteral("u\r\nDELE 1")), -1);
    // Stops the test here if there is no prompt, because the next line reads the first one.
    ASSERT_EQ(recorded.prompts().size(), 1);
    EXPECT_TRUE(recorded.prompts()[0].startsWith("Fake:\n\rWrong name: u")) << recorded.prompts()[0].toStdString();
    for (const QByteArray &line : server.received())
        EXPECT_FALSE(line.contains("DELE"));
}

TEST_F(FakeServerSession, SilentServerTimesOutAfterThirtySeconds)
{
    ScriptedServer server({Step{Step::Silent, {}, 0}});
    EXPECT_EQ(check(server), -1);
    EXPECT_EQ(recorded.prompts(), QStringList{"POP3 timeout!"});
}

} // namespace
