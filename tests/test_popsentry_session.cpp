// The POP3 session against a scripted server, only for what a real server will not
// do: replies split at awkward places, silence, refusals and drops mid-dialogue.
// (Everything else is tested against Dovecot.)
#include "checkers/pop3/POP3Session.h"
#include "common/modTMPStore.h"
#include "platform/boxes/MessageBox.h"
#include "support/CheckerProfiles.h"
#include "support/RecordedBoxes.h"
#include "support/ScriptedPop3Server.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace popsentry;

extern char **environ;

using namespace modPOP3Check;
using namespace testing_support;

namespace {

class FakeServerSession : public ::testing::Test {
protected:
    int check(ScriptedServer &server, const QString &user = QStringLiteral("u"),
        std::chrono::milliseconds timeout = std::chrono::milliseconds(30000))
    {
        pw::Winsock socket;
        POP3Session session(socket, messages, ignoreErrors, QStringLiteral("Fake"));
        session.setReplyTimeout(timeout);
        return session.iCheckPOP3Box(QStringLiteral("127.0.0.1"), QString::number(server.port()), user,
            QStringLiteral("p"), 0, dir.filePath("store"), dir.filePath("known"));
    }
    QStringList storeLines() { return modTMPStore::astrReadStoreLines(dir.filePath("store")); }

    QStringList storedIDs()
    {
        QStringList ids;
        for (const QString &line : storeLines()) {
            modTMPStore::TMPRecord record;
            if (modTMPStore::bReadTMPRecord(line, record))
                ids << record.strMsgID;
        }
        return ids;
    }

    testing_support::RecordedBoxes recorded;
    Messages messages;
    QTemporaryDir dir;
    bool ignoreErrors = false;
};

const QByteArray kHeader = "+OK\r\nMessage-ID: <a@b>\r\nSubject: split\r\n\r\n.\r\n";

std::vector<Step> logon(std::vector<Step> rest)
{
    std::vector<Step> s = {send("+OK hi\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("+OK\r\n")};
    s.insert(s.end(), rest.begin(), rest.end());
    return s;
}

TEST_F(FakeServerSession, RepliesSplitInsideStatusAndTerminatorAreWhole)
{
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
    ScriptedServer server(logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n"), expect("TOP 1 0"),
        send(kHeader), expect("TOP 2 0"), send("-ERR no such message\r\n"), Step{Step::Close, {}, 0}}));
    EXPECT_EQ(check(server), 3);
    EXPECT_EQ(storeLines().size(), 1);
    const QList<QByteArray> commands = server.received();
    EXPECT_FALSE(commands.contains("Quit")) << "no QUIT after a failed header";
}

TEST_F(FakeServerSession, ConnectionDroppedDuringHeaderIsNoticedWithoutTimeOut)
{
    ScriptedServer server(logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n.\r\n"), expect("TOP 1 0"),
        send("+OK\r\nSubject: cut"), Step{Step::Close, {}, 0}}));
    EXPECT_EQ(check(server), 2);
    EXPECT_FALSE(recorded.prompts().contains("POP3 timeout!"));
    EXPECT_TRUE(storeLines().isEmpty());
}

TEST_F(FakeServerSession, LineBreakInUserNameIsRefusedBeforeAnythingIsSent)
{
    ScriptedServer server({send("+OK hi\r\n"), expect("USER"), send("+OK\r\n")});
    EXPECT_EQ(check(server, QStringLiteral("u\r\nDELE 1")), -1);
    ASSERT_EQ(recorded.prompts().size(), 1);
    EXPECT_TRUE(recorded.prompts()[0].startsWith("Fake:\n\rWrong name: u")) << recorded.prompts()[0].toStdString();
    for (const QByteArray &line : server.received())
        EXPECT_FALSE(line.contains("DELE"));
}

// A session left at its own reply wait, as the checkers and the browser leave it, takes a
// reply that comes late (its thirty seconds in full would outlast a test).
TEST_F(FakeServerSession, ALateReplyIsAwaitedAtTheSessionsOwnWait)
{
    ScriptedServer server({send("+OK hi\r\n"), expect("USER u"), send("", 1500), send("+OK\r\n"), expect("PASS p"),
        send("+OK\r\n"), expect("LIST "), send("+OK\r\n1 120\r\n.\r\n"), expect("TOP 1 0"), send(kHeader),
        expect("Quit "), send("+OK bye\r\n")});
    pw::Winsock socket;
    POP3Session session(socket, messages, false, QStringLiteral("Fake"));
    EXPECT_EQ(session.iCheckPOP3Box(QStringLiteral("127.0.0.1"), QString::number(server.port()), QStringLiteral("u"),
                  QStringLiteral("p"), 0, dir.filePath("store"), dir.filePath("known")),
        1);
    EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
    EXPECT_TRUE(server.waitDone());
    EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
    EXPECT_EQ(storeLines().size(), 1);
}

TEST_F(FakeServerSession, SilentServerTimesOutAfterTheReplyTime)
{
    ScriptedServer server({Step{Step::Silent, {}, 0}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(check(server, QStringLiteral("u"), std::chrono::milliseconds(400)), -1);
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(recorded.prompts(), QStringList{"POP3 timeout!"});
}

Step listen()
{
    return {Step::Listen, {}, 0};
}

QByteArray header(const QByteArray &id, const QByteArray &from, const QByteArray &subject)
{
    return "+OK\r\nMessage-ID: <" + id + ">\r\nFrom: " + from + "\r\nSubject: " + subject + "\r\n\r\n.\r\n";
}

// What the server got, once its script has ended and the session's link is closed.
QList<QByteArray> receivedAfter(ScriptedServer &server)
{
    EXPECT_TRUE(server.waitDone());
    return server.received();
}

bool sentQuit(const QList<QByteArray> &commands)
{
    return std::any_of(commands.begin(), commands.end(), [](const QByteArray &c) { return c.startsWith("Quit"); });
}

// A line beyond the bound is read to its end, holding only its start: one that never
// ends is a time-out, one that ends is judged by its start.
TEST_F(FakeServerSession, EndlessLineIsRefused)
{
    const QByteArray longLine(POP3Session::kMaxReply + 4096, 'x');
    struct Case {
        const char *what;
        std::vector<Step> script;
        int result;
        QStringList prompts;
        QList<QByteArray> commands;
    };
    const Case cases[] = {
        {"never ends", {send(longLine), listen()}, -1, {"POP3 timeout!"}, {}},
        {"refused", {send("-ERR " + longLine + "\r\n"), listen()}, -1, {}, {}},
        {"accepted",
            {send("+OK " + longLine + "\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("+OK\r\n"),
                expect("LIST "), send("+OK\r\n.\r\n"), expect("Quit "), send("+OK\r\n")},
            0, {}, {"USER u", "PASS p", "LIST ", "Quit "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        ScriptedServer server(c.script);
        EXPECT_EQ(check(server, QStringLiteral("u"), std::chrono::milliseconds(1500)), c.result);
        EXPECT_EQ(recorded.prompts(), c.prompts);
        EXPECT_EQ(receivedAfter(server), c.commands);
    }
}

TEST_F(FakeServerSession, HeaderRequestTimingOutEndsWithTheCountAndNoQuit)
{
    ScriptedServer server(logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n"), expect("TOP 1 0"),
        send(header("one@x", "a@example.org", "first")), expect("TOP 2 0"), listen()}));
    EXPECT_EQ(check(server, QStringLiteral("u"), std::chrono::milliseconds(1500)), 3);
    EXPECT_EQ(recorded.prompts(), QStringList{"POP3 timeout!"});
    ASSERT_EQ(storeLines().size(), 1);
    modTMPStore::TMPRecord record;
    ASSERT_TRUE(modTMPStore::bReadTMPRecord(storeLines()[0], record));
    EXPECT_EQ(record.strMsgID, "one@x");
    EXPECT_FALSE(sentQuit(receivedAfter(server)));
}

TEST_F(FakeServerSession, RefusedDeletion)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    const QByteArray spam = header("spam@x", "win@spam.example", "a prize");
    struct Case {
        const char *what;
        std::vector<Step> script;
        int result;
        QStringList storedIDs;
        bool quit;
    };
    const Case cases[] = {
        {"in the middle: the session ends at the next header",
            logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n3 30\r\n.\r\n"), expect("TOP 1 0"),
                send(header("one@x", "a@example.org", "first")), expect("TOP 2 0"), send(spam), expect("LIST 2"),
                send("+OK 2 20\r\n"), expect("DELE 2"), send("-ERR locked\r\n"), expect("TOP 3 0"),
                send(header("three@x", "c@example.org", "third")), listen()}),
            3, {"one@x"}, false},
        {"on the last message: QUIT is sent and not waited for",
            logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n.\r\n"), expect("TOP 1 0"),
                send(header("one@x", "a@example.org", "first")), expect("TOP 2 0"), send(spam), expect("LIST 2"),
                send("+OK 2 20\r\n"), expect("DELE 2"), send("-ERR locked\r\n"), listen()}),
            1, {"one@x"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        ScriptedServer server(c.script);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(check(server), c.result);
        EXPECT_LT(clock.elapsed(), 20000) << "waited for the time-out";
        QStringList ids;
        for (const QString &line : storeLines()) {
            modTMPStore::TMPRecord record;
            if (modTMPStore::bReadTMPRecord(line, record))
                ids << record.strMsgID;
        }
        EXPECT_EQ(ids, c.storedIDs);
        EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
        EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
        EXPECT_EQ(sentQuit(receivedAfter(server)), c.quit);
    }
}

TEST_F(FakeServerSession, RefusalsBeforeTheListing)
{
    struct Case {
        const char *what;
        std::vector<Step> script;
        QStringList prompts;
        QList<QByteArray> commands; // all the server got
    };
    const Case cases[] = {
        {"greeting -ERR", {send("-ERR go away\r\n"), listen()}, {}, {}},
        {"USER refused", {send("+OK hi\r\n"), expect("USER u"), send("-ERR who?\r\n"), listen()},
            {"Fake:\n\rWrong name: u."}, {"USER u"}},
        {"PASS refused",
            {send("+OK hi\r\n"), expect("USER u"), send("+OK\r\n"), expect("PASS p"), send("-ERR no\r\n"), listen()},
            {"Fake:\n\ru: Wrong password."}, {"USER u", "PASS p"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        ScriptedServer server(c.script);
        EXPECT_EQ(check(server), -1);
        EXPECT_EQ(recorded.prompts(), c.prompts);
        EXPECT_EQ(receivedAfter(server), c.commands) << "no QUIT, nothing after the refusal";
        EXPECT_TRUE(storeLines().isEmpty());
    }
}

// UseBlackList is read again for every message, and the registry keeps no value past a
// write: switched off by another program (pwreg here) while the check runs, the next
// black-listed message is stored, not deleted.
TEST_F(FakeServerSession, BlackListSwitchedOffByAnotherProgramIsSeenAtTheNextMessage)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    std::atomic<int> switched = -1; // pwreg's exit code once it has ended
    ScriptedServer server(logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n.\r\n"), expect("TOP 1 0"),
        send(header("one@x", "win@spam.example", "a prize")), expect("LIST 1"), send("+OK 1 10\r\n"), expect("DELE 1"),
        send("+OK\r\n"), expect("TOP 2 0"), await([&] { return switched != -1; }), // the switch is made
        send(header("two@x", "win@spam.example", "a prize")), expect("Quit "), send("+OK\r\n")}));
    // Once the first message's deletion has come, the list is switched off from outside.
    std::thread other([&] {
        QElapsedTimer clock;
        clock.start();
        while (!server.received().contains("DELE 1") && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string pwreg = programPath(QStringLiteral("pwreg")).toStdString();
        const char *argv[] = {pwreg.c_str(), "add", "HKCU\\Software\\Kestrelby\\Postwarden", "/v", "UseBlackList", "/d",
            "0", "/f", nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char **>(argv), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            switched = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    });
    const int result = check(server);
    other.join();
    ASSERT_EQ(switched.load(), 0);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
    EXPECT_FALSE(server.received().contains("DELE 2")) << server.received().join(" / ").constData();
    QStringList ids;
    for (const QString &line : storeLines()) {
        modTMPStore::TMPRecord record;
        if (modTMPStore::bReadTMPRecord(line, record))
            ids << record.strMsgID;
    }
    EXPECT_EQ(ids, QStringList{"two@x"});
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

// A server that sends one reply twice shifts every later reply onto the next command:
// read as message 3's header, the black-listed message 2's would have the innocent
// message 3 deleted. Whichever reply comes twice, in the same write or in one of its own
// after the next command, the session ends without "Quit " once it is out of step, so
// the server commits no DELE, and the checker shows no box (no reply was refused).
TEST_F(FakeServerSession, RepliesOutOfStepEndTheSessionWithoutQuit)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    const QList<QByteArray> tops = {header("one@x", "a@example.org", "first"),
        header("spam@x", "win@spam.example", "a prize"), header("three@x", "c@example.org", "third")};
    struct Case {
        const char *what;
        std::optional<QByteArray> doubled;
        bool sameWrite;
        int result;
        // DELEs of an innocent message are impossible, whatever blocks the replies come in.
        bool onlyRightDeletes;
        // A status line read with the next header as its first line: that header is
        // still the right message's, and the session ends as it should.
        bool inStep = false;
        // The copy read apart from its first (a loaded machine): read with the next header,
        // and harmless then.
        bool eitherWay = false;
    };
    const Case cases[] = {
        {"nothing doubled: the dialogue as it should be", std::nullopt, true, 2, true, true},
        {"greeting, same write", QByteArray(), true, -1, true},
        {"greeting, after USER", QByteArray(), false, -1, true},
        {"USER, same write", "USER", true, -1, true},
        {"USER, after PASS", "USER", false, -1, true},
        {"TOP 1, same write", "TOP 1", true, 3, true},
        {"TOP 1, after TOP 2", "TOP 1", false, 3, false},
        {"TOP 2, after LIST 2", "TOP 2", false, 3, true},
        {"DELE 2, same write", "DELE 2", true, 3, true, false, true},
        {"DELE 2, after TOP 3", "DELE 2", false, 2, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        ScriptedServer server({serve({tops, c.doubled, c.sameWrite})});
        const int result = check(server);
        const QList<QByteArray> commands = receivedAfter(server);
        const QByteArray dialogue = commands.join(" / ");
        const bool inStep = c.eitherWay ? quitAfterDele(commands) : c.inStep;
        EXPECT_EQ(result, inStep && !c.inStep ? 2 : c.result);
        EXPECT_EQ(quitAfterDele(commands), inStep) << dialogue.constData();
        EXPECT_EQ(server.removed(), inStep ? QList<int>{2} : QList<int>{}) << dialogue.constData();
        if (c.onlyRightDeletes) {
            for (const QByteArray &command : commands) {
                if (command.startsWith("DELE")) {
                    EXPECT_EQ(command, "DELE 2") << dialogue.constData();
                }
            }
        }
        EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
        EXPECT_FALSE(storedIDs().contains("spam@x"));
        if (!inStep) {
            EXPECT_FALSE(storedIDs().contains("three@x")) << dialogue.constData();
        } else {
            EXPECT_EQ(storedIDs(), QStringList({"one@x", "three@x"}));
        }
    }
}

// A server that closes the connection in the middle of a reply: the check fails as on a
// connection reset, with its box, instead of ending without a word; a "Quit " that gets
// no "+OK" still ends a complete check.
TEST_F(FakeServerSession, ClosedInTheMiddleOfAReplyIsAConnectionReset)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    const QByteArray one = header("one@x", "a@example.org", "first");
    const QByteArray spam = header("spam@x", "win@spam.example", "a prize");
    const Step close{Step::Close, {}, 0};
    const QString reset = QStringLiteral("Fake:\n\rError 10054: 'Connection is reset by remote side'");
    struct Case {
        const char *what;
        std::vector<Step> script;
        bool ignore;
        int result;
        QStringList prompts;
        QStringList storedIDs;
    };
    const Case cases[] = {
        {"greeting", {send("+OK rea"), close}, false, -1, {reset}, {}},
        {"greeting, errors ignored", {send("+OK rea"), close}, true, 0, {}, {}},
        {"listing", logon({expect("LIST "), send("+OK\r\n1 10\r\n"), close}), false, -1, {reset}, {}},
        {"header",
            logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n.\r\n"), expect("TOP 1 0"), send(one),
                expect("TOP 2 0"), send("+OK\r\nFrom: b@exa"), close}),
            false, 2, {reset}, {"one@x"}},
        {"header, nothing of it", logon({expect("LIST "), send("+OK\r\n1 10\r\n.\r\n"), expect("TOP 1 0"), close}),
            false, 1, {reset}, {}},
        {"deletion",
            logon({expect("LIST "), send("+OK\r\n1 10\r\n2 20\r\n.\r\n"), expect("TOP 1 0"), send(spam),
                expect("LIST 1"), send("+OK 1 10\r\n"), expect("DELE 1"), send("+O"), close}),
            false, 2, {reset}, {}},
        {"no +OK to Quit",
            logon(
                {expect("LIST "), send("+OK\r\n1 10\r\n.\r\n"), expect("TOP 1 0"), send(one), expect("Quit "), close}),
            false, 1, {}, {"one@x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        ignoreErrors = c.ignore;
        ScriptedServer server(c.script);
        EXPECT_EQ(check(server), c.result);
        EXPECT_TRUE(server.waitDone());
        EXPECT_FALSE(server.failed()) << server.received().join(" / ").constData();
        EXPECT_EQ(recorded.prompts(), c.prompts);
        EXPECT_EQ(storedIDs(), c.storedIDs);
        EXPECT_FALSE(quitAfterDele(server.received()));
    }
}

// The fault as it was met: the popsentry program, the first header sent twice, the
// black-listed message 2's header read as message 3's. The check ends with the count
// and commits nothing.
TEST(PopsentryProgram, FirstHeaderSentTwiceDeletesNothing)
{
    const QList<QByteArray> tops = {header("one@x", "a@example.org", "first"),
        header("spam@x", "win@spam.example", "a prize"), header("three@x", "c@example.org", "third")};
    for (const bool sameWrite : {true, false}) {
        SCOPED_TRACE(sameWrite ? "same write" : "after TOP 2");
        testing_support::TempRegistry registry;
        QTemporaryDir dir;
        testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
        ScriptedServer server({serve({tops, QByteArray("TOP 1"), sameWrite})});
        testing_support::TestProfile profile;
        profile.port = QString::number(server.port());
        profile.user = QStringLiteral("u");
        profile.password = QStringLiteral("p");
        profile.storeFile = dir.filePath("store");
        testing_support::writeProfile(profile);
        const RunResult run = runProgram(programPath(QStringLiteral("popsentry")), {}, 20000);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        ASSERT_TRUE(server.waitDone());
        EXPECT_EQ(testing_support::flashValue("MailBox", 0), "3");
        const QList<QByteArray> commands = server.received();
        EXPECT_FALSE(quitAfterDele(commands)) << commands.join(" / ").constData();
        const QStringList records = testing_support::storeRecords(profile.storeFile);
        for (const QString &record : records)
            EXPECT_TRUE(record.startsWith("one@x|")) << record.toStdString();
    }
}

// Each DELE is bound to its message: "LIST n" right before it must be answered with n's
// own line of the session's listing. A header that came late (message 1's, read as
// message 2's) makes the next reply the real header of message 2, not "+OK 2 size":
// the link is dropped before any DELE of the innocent message, and no "Quit " follows.
TEST_F(FakeServerSession, EachDeletionIsBoundToItsMessage)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    const QByteArray spam = header("spam@x", "win@spam.example", "a prize");
    const QByteArray two = header("two@x", "b@example.org", "second");
    const QByteArray listing
        = "+OK\r\n1 " + QByteArray::number(spam.size()) + "\r\n2 " + QByteArray::number(two.size()) + "\r\n.\r\n";
    const QList<QByteArray> upToList2
        = {"USER u", "PASS p", "LIST ", "TOP 1 0", "LIST 1", "DELE 1", "TOP 2 0", "LIST 2"};
    struct Case {
        const char *what;
        QByteArray answer; // to "LIST 2", after message 1's header came again for "TOP 2 0"
    };
    const Case cases[] = {
        {"the late header of message 2", two},
        {"another size", "+OK 2 999\r\n"},
        {"another message", "+OK 1 " + QByteArray::number(spam.size()) + "\r\n"},
        {"refused", "-ERR no such message\r\n"},
        {"more after it", "+OK 2 " + QByteArray::number(two.size()) + " \r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        ScriptedServer server(logon({expect("LIST "), send(listing), expect("TOP 1 0"), send(spam), expect("LIST 1"),
            send("+OK 1 " + QByteArray::number(spam.size()) + "\r\n"), expect("DELE 1"), send("+OK\r\n"),
            expect("TOP 2 0"), send(spam), expect("LIST 2"), send(c.answer), listen()}));
        EXPECT_EQ(check(server), 2);
        EXPECT_EQ(receivedAfter(server), upToList2);
        EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
        EXPECT_TRUE(storedIDs().isEmpty());
    }
}

// A reply sent twice at every step of the dialogue, the second time in the same write,
// after the next command, with the next reply, split, or late by 0 to 50 ms whatever the
// client does meanwhile. In every run the server removes nothing or exactly the
// black-listed message, and the commands are the dialogue as it should be (ending with
// "Quit "), or a part of it (or of the dialogue that read one header late) that stops
// without "Quit ".
struct Timing {
    std::string what;
    bool sameWrite;
    bool withNext;
    int lateMs;
    qsizetype splitAt;
};

std::vector<Timing> allTimings()
{
    std::vector<Timing> t = {{"same write", true, false, -1, 0}, {"same write, split", true, false, -1, 3},
        {"after the next command", false, false, -1, 0}, {"with the next reply", false, true, -1, 0},
        {"after the next command, split", false, false, -1, 2}};
    for (int ms = 0; ms <= 50; ms += 2)
        t.push_back({"late " + std::to_string(ms) + " ms", false, false, ms, 0});
    for (const int ms : {0, 1, 3, 7, 19, 33})
        t.push_back({"late " + std::to_string(ms) + " ms, split", false, false, ms, 4});
    return t;
}

bool startsWith(const QList<QByteArray> &list, const QList<QByteArray> &prefix)
{
    return list.size() <= prefix.size() && prefix.mid(0, list.size()) == list;
}

class DoubledReply : public FakeServerSession, public ::testing::WithParamInterface<const char *> { };

TEST_P(DoubledReply, RemovesOnlyTheBlackListedMessageAtAnyTiming)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    const QList<QByteArray> tops = {header("one@x", "a@example.org", "first"),
        header("spam@x", "win@spam.example", "a prize"), header("three@x", "c@example.org", "third")};
    const QList<QByteArray> dialogue
        = {"USER u", "PASS p", "LIST ", "TOP 1 0", "TOP 2 0", "LIST 2", "DELE 2", "TOP 3 0", "Quit "};
    // Message 1's header read as message 2's: message 2's is then read as message 3's.
    const QList<QByteArray> oneLate = {"USER u", "PASS p", "LIST ", "TOP 1 0", "TOP 2 0", "TOP 3 0", "LIST 3"};
    int ended = 0;
    for (const Timing &t : allTimings()) {
        SCOPED_TRACE(t.what);
        recorded.clear();
        Mailbox mailbox{tops, QByteArray(GetParam()), t.sameWrite, t.withNext, t.lateMs, t.splitAt};
        ScriptedServer server({serve(mailbox)});
        const int result = check(server);
        const QList<QByteArray> commands = receivedAfter(server);
        const QByteArray said = commands.join(" / ");
        const QStringList ids = storedIDs();
        EXPECT_FALSE(ids.contains("spam@x"));
        EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
        if (commands.contains("Quit ")) {
            ++ended;
            EXPECT_EQ(commands, dialogue) << said.constData();
            EXPECT_EQ(server.removed(), QList<int>{2}) << said.constData();
            EXPECT_EQ(result, 2);
            EXPECT_EQ(ids.size(), 2);
            for (const QString &id : ids)
                EXPECT_TRUE(id == "one@x" || id == "three@x") << id.toStdString();
        } else {
            EXPECT_TRUE(startsWith(commands, dialogue) || startsWith(commands, oneLate)) << said.constData();
            EXPECT_TRUE(server.removed().isEmpty()) << said.constData();
            EXPECT_TRUE(result == -1 || result == 3) << result;
        }
    }
    // A copy of "Quit "'s reply decides nothing: every such session ends as it should.
    if (QByteArray(GetParam()) == "Quit") {
        EXPECT_EQ(ended, static_cast<int>(allTimings().size()));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, DoubledReply,
    ::testing::Values("", "USER", "PASS", "LIST", "TOP 1", "TOP 2", "LIST 2", "DELE 2", "TOP 3", "Quit"),
    [](const ::testing::TestParamInfo<const char *> &step) {
        std::string name = *step.param ? step.param : "greeting";
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A message whose first header line looks like a status line is read like any other,
// and the black-listed message after it is deleted.
TEST_F(FakeServerSession, HeaderBeginningWithAStatusLineIsReadLikeAnyOther)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    const QList<QByteArray> tops
        = {"+OK\r\n+OK hello\r\nMessage-ID: <hello@x>\r\nFrom: a@example.org\r\nSubject: hi\r\n\r\n.\r\n",
            header("spam@x", "win@spam.example", "a prize"),
            "+OK\r\n-ERR: a field\r\nMessage-ID: <err@x>\r\nFrom: c@example.org\r\nSubject: ho\r\n\r\n.\r\n"};
    ScriptedServer server({serve(tops)});
    EXPECT_EQ(check(server), 2);
    EXPECT_EQ(receivedAfter(server),
        QList<QByteArray>({"USER u", "PASS p", "LIST ", "TOP 1 0", "TOP 2 0", "LIST 2", "DELE 2", "TOP 3 0", "Quit "}));
    EXPECT_EQ(server.removed(), QList<int>{2});
    EXPECT_EQ(storedIDs(), QStringList({"hello@x", "err@x"}));
    EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
}

// "Quit "'s reply decides nothing: a doubled "+OK", bytes after it or none at all leave
// the result, the store and the known IDs as for a normal end; after a DELE that timed
// out, "Quit " is still sent.
TEST_F(FakeServerSession, QuitsReplyDecidesNothing)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    const QByteArray one = header("one@x", "a@example.org", "first");
    const QByteArray spam = header("spam@x", "win@spam.example", "a prize");
    const QByteArray listing
        = "+OK\r\n1 " + QByteArray::number(one.size()) + "\r\n2 " + QByteArray::number(spam.size()) + "\r\n.\r\n";
    const std::vector<Step> upToQuit
        = logon({expect("LIST "), send(listing), expect("TOP 1 0"), send(one), expect("TOP 2 0"), send(spam),
            expect("LIST 2"), send("+OK 2 " + QByteArray::number(spam.size()) + "\r\n"), expect("DELE 2")});
    const auto after = [&](std::vector<Step> rest) {
        std::vector<Step> s = upToQuit;
        s.insert(s.end(), rest.begin(), rest.end());
        return s;
    };
    struct Case {
        const char *what;
        std::vector<Step> script;
        QStringList prompts;
    };
    const Case cases[] = {
        {"doubled", after({send("+OK\r\n"), expect("Quit "), send("+OK bye\r\n+OK bye\r\n"), listen()}), {}},
        {"bytes after it", after({send("+OK\r\n"), expect("Quit "), send("+OK bye\r\n* stray\r\nmore"), listen()}), {}},
        {"a multi-line reply", after({send("+OK\r\n"), expect("Quit "), send("+OK\r\nX: y\r\n.\r\n"), listen()}), {}},
        {"DELE timed out, its reply late",
            after({send("", 1500), send("+OK\r\n"), expect("Quit "), send("+OK bye\r\n"), listen()}),
            {"POP3 timeout!"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        {
            // one@x is known; gone@x is on the server no more and leaves the list.
            QFile known(dir.filePath("known"));
            ASSERT_TRUE(known.open(QIODevice::WriteOnly | QIODevice::Truncate));
            known.write("\"one@x\"\r\n\"gone@x\"\r\n");
        }
        ScriptedServer server(c.script);
        pw::Winsock socket;
        POP3Session session(socket, messages, false, QStringLiteral("Fake"));
        session.setReplyTimeout(std::chrono::milliseconds(1000));
        EXPECT_EQ(session.iCheckPOP3Box(QStringLiteral("127.0.0.1"), QString::number(server.port()),
                      QStringLiteral("u"), QStringLiteral("p"), 1, dir.filePath("store"), dir.filePath("known")),
            0);
        EXPECT_EQ(receivedAfter(server),
            QList<QByteArray>({"USER u", "PASS p", "LIST ", "TOP 1 0", "TOP 2 0", "LIST 2", "DELE 2", "Quit "}));
        EXPECT_FALSE(server.failed());
        EXPECT_EQ(recorded.prompts(), c.prompts);
        EXPECT_TRUE(storedIDs().isEmpty());
        QFile known(dir.filePath("known"));
        ASSERT_TRUE(known.open(QIODevice::ReadOnly));
        const QByteArray saved = known.readAll();
        EXPECT_TRUE(saved.contains("one@x"));
        EXPECT_FALSE(saved.contains("gone@x")) << "the known IDs were saved";
    }
}

// A header beyond the reply bound (no empty line after it) is read to its end, only its
// start kept, and the session goes on to the next message and "Quit ".
TEST_F(FakeServerSession, HeaderBeyondTheBoundIsCutAndTheSessionGoesOn)
{
    testing_support::TempRegistry registry;
    testing_support::setLocalBlackList({{QStringLiteral("spam.example"), QStringLiteral("prize")}});
    QByteArray big = "+OK\r\nMessage-ID: <big@x>\r\nFrom: a@example.org\r\nSubject: big\r\n";
    const QByteArray filler = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    while (big.size() <= POP3Session::kMaxReply + 64 * 1024)
        big += filler;
    big += ".\r\n";
    const QList<QByteArray> tops
        = {big, header("spam@x", "win@spam.example", "a prize"), header("three@x", "c@example.org", "third")};
    ScriptedServer server({serve(tops)});
    EXPECT_EQ(check(server), 2);
    EXPECT_EQ(receivedAfter(server),
        QList<QByteArray>({"USER u", "PASS p", "LIST ", "TOP 1 0", "TOP 2 0", "LIST 2", "DELE 2", "TOP 3 0", "Quit "}));
    EXPECT_EQ(server.removed(), QList<int>{2});
    EXPECT_EQ(storedIDs(), QStringList({"big@x", "three@x"}));
    EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join(" / ").toStdString();
}

} // namespace
