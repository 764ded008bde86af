// POP3 replies judged from the bytes received so far, cut into blocks at every place:
// the verdict, the reply and what is left for the next reply never depend on the cuts.
#include "common/POP3Reply.h"
#include "common/modPOP3Wait.h"

#include <gtest/gtest.h>
#include <span>

using POP3Reply::Verdict;

namespace {

struct Case {
    const char *what;
    QByteArray received;
    Verdict verdict;
    QByteArray reply; // multi-line: the reply handed over
    QByteArray left; // what stays for the next reply
};

// Feeds the bytes in two blocks cut at `cut`, judging after each, as a wait does.
template <typename Judge> Verdict feed(Judge judge, const QByteArray &bytes, qsizetype cut, QByteArray &pending)
{
    pending = bytes.left(cut);
    Verdict v = judge(pending);
    if (v == Verdict::Incomplete) {
        pending += bytes.mid(cut);
        v = judge(pending);
    } else {
        pending += bytes.mid(cut);
    }
    return v;
}

// Each case judged as a multi-line reply under the bound, its bytes cut at every place.
void expectMultiLineAtEveryCut(std::span<const Case> cases, qsizetype bound = POP3Reply::kMaxReply)
{
    for (const Case &c : cases) {
        for (qsizetype cut = 0; cut <= c.received.size(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
            POP3Reply::MultiLine judge(bound);
            QByteArray pending;
            QByteArray reply;
            EXPECT_EQ(feed([&](QByteArray &p) { return judge.judge(p, reply); }, c.received, cut, pending), c.verdict);
            EXPECT_EQ(reply, c.reply);
            EXPECT_EQ(pending, c.left);
        }
    }
}

TEST(ReplyJudging, StatusLineAtEveryCut)
{
    const Case cases[] = {
        {"accepted", "+OK ready\r\n", Verdict::Accepted, {}, {}},
        {"small letters", "+ok\r\n", Verdict::Accepted, {}, {}},
        {"mixed letters, next reply behind", "+oK x\r\n-ERR y\r\n", Verdict::Accepted, {}, "-ERR y\r\n"},
        {"refused", "-ERR no\r\n", Verdict::Refused, {}, {}},
        {"anything else", "* OK\r\n", Verdict::Refused, {}, {}},
        {"too short", "+O\r\n", Verdict::Refused, {}, {}},
        {"empty line", "\r\n+OK\r\n", Verdict::Refused, {}, "+OK\r\n"},
        {"LF alone ends nothing", "+OK\n", Verdict::Incomplete, {}, "+OK\n"},
        {"no line end yet", "+OK ready", Verdict::Incomplete, {}, "+OK ready"},
    };
    for (const Case &c : cases) {
        for (qsizetype cut = 0; cut <= c.received.size(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
            POP3Reply::StatusLine judge;
            QByteArray pending;
            EXPECT_EQ(feed([&](QByteArray &p) { return judge.judge(p); }, c.received, cut, pending), c.verdict);
            EXPECT_EQ(pending, c.left);
        }
    }
}

TEST(ReplyJudging, MultiLineAtEveryCut)
{
    const Case cases[] = {
        {"listing", "+OK 2\r\n1 10\r\n2 20\r\n.\r\n", Verdict::Accepted, "+OK 2\r\n1 10\r\n2 20\r\n.\r\n", {}},
        {"empty listing", "+OK\r\n.\r\n", Verdict::Accepted, "+OK\r\n.\r\n", {}},
        {"next reply behind", "+ok\r\nA: b\r\n.\r\n+OK\r\n", Verdict::Accepted, "+ok\r\nA: b\r\n.\r\n", "+OK\r\n"},
        {"dot-stuffed line is no end", "+OK\r\n..x\r\n.\r\n", Verdict::Accepted, "+OK\r\n..x\r\n.\r\n", {}},
        {"refused", "-ERR no such message\r\n", Verdict::Refused, {}, {}},
        {"refused, rest stays", "-err\r\nx\r\n.\r\n", Verdict::Refused, {}, "x\r\n.\r\n"},
        {"end not yet there", "+OK\r\nSubject: x\r\n.", Verdict::Incomplete, {}, "+OK\r\nSubject: x\r\n."},
        {"dot line with LF only", "+OK\r\nx\n.\n", Verdict::Incomplete, {}, "+OK\r\nx\n.\n"},
    };
    expectMultiLineAtEveryCut(cases);
}

// A reply beyond the bound is read to its end, so the next reply is found where it
// begins, and only its first bytes are kept (the bound in all, a multi-line reply with
// its terminating line), whatever blocks it came in.
TEST(ReplyJudging, RepliesBeyondTheBoundAreReadToTheirEndAndCut)
{
    const struct {
        const char *what;
        QByteArray received;
        Verdict verdict;
        QByteArray line; // status line: as handed over
        QByteArray left;
    } statusCases[] = {
        {"accepted", "+OK 123456789\r\n-ERR next\r\n", Verdict::Accepted, "+OK 1234", "-ERR next\r\n"},
        {"refused", "-ERR 12345678\r\n+OK\r\n", Verdict::Refused, "-ERR 123", "+OK\r\n"},
        {"not yet ended", "+OK 123456789", Verdict::Incomplete, {}, {}},
    };
    for (const auto &c : statusCases) {
        for (qsizetype cut = 0; cut <= c.received.size(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
            POP3Reply::StatusLine judge(8);
            QByteArray pending;
            QByteArray line;
            const Verdict v = feed([&](QByteArray &p) { return judge.judge(p, &line); }, c.received, cut, pending);
            EXPECT_EQ(v, c.verdict);
            EXPECT_EQ(line, c.line);
            if (v != Verdict::Incomplete) {
                EXPECT_EQ(pending, c.left);
            } else {
                EXPECT_LE(pending.size(), 8) << "the line's bytes beyond the bound are dropped";
            }
        }
    }

    const Case multiCases[] = {
        {"header beyond the bound", "+OK\r\nSubject: long enough\r\n.\r\n+OK\r\n", Verdict::Accepted,
            "+OK\r\nSu\r\n.\r\n", "+OK\r\n"},
        {"within the bound", "+OK\r\nA\r\n.\r\n", Verdict::Accepted, "+OK\r\nA\r\n.\r\n", {}},
        {"status line beyond the bound", "+OK 12345678901\r\n.\r\nx", Verdict::Accepted, "+OK 123\r\n.\r\n", "x"},
        {"refused status line beyond the bound", "-ERR 12345678901\r\n+OK\r\n", Verdict::Refused, {}, "+OK\r\n"},
        {"terminator split over blocks", "+OK\r\n0123456789abcdef\r\n.\r\n", Verdict::Accepted, "+OK\r\n01\r\n.\r\n",
            {}},
    };
    expectMultiLineAtEveryCut(multiCases, 12);
}

// Byte by byte, a reply many times the bound never holds more than the bound.
TEST(ReplyJudging, ALongReplyHoldsAtMostTheBound)
{
    QByteArray bytes = "+OK\r\n";
    for (int i = 0; i < 200; ++i)
        bytes += "X-Line: " + QByteArray::number(i) + "\r\n";
    bytes += ".\r\n";
    POP3Reply::MultiLine judge(64);
    QByteArray pending;
    QByteArray reply;
    Verdict v = Verdict::Incomplete;
    for (const char c : bytes) {
        pending += c;
        v = judge.judge(pending, reply);
        EXPECT_LE(reply.size() + pending.size(), 64 + 4);
    }
    EXPECT_EQ(v, Verdict::Accepted);
    EXPECT_EQ(reply, bytes.left(59) + "\r\n.\r\n");
    EXPECT_TRUE(pending.isEmpty());
}

// A single-line reply glued before a listing (the reply of an earlier command, sent
// twice) shows as a second status line where the first scan line belongs.
TEST(ReplyJudging, SecondStatusLineAtTheStartOfAMultiLineReply)
{
    const struct {
        QByteArray reply;
        bool second;
    } cases[] = {
        {"+OK\r\n+OK\r\nFrom: a@b\r\n.\r\n", true},
        {"+OK 2 messages\r\n+ok bye\r\n1 10\r\n.\r\n", true},
        {"+OK\r\n-ERR locked\r\n.\r\n", true},
        {"+OK\r\n-err\r\n.\r\n", true},
        {"+OK\r\n+OK", true},
        {"+OK\r\nFrom: a@b\r\n.\r\n", false},
        {"+OK\r\n.\r\n", false},
        {"+OK\r\n+OK: a field of that name\r\n.\r\n", false},
        {"+OK\r\n+OKAY\r\n.\r\n", false},
        {"+OK\r\n-ERROR\r\n.\r\n", false},
        {"+OK\r\nX-Note: +OK\r\n.\r\n", false},
        {"+OK no line end", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modPOP3Wait::bStartsWithSecondStatus(c.reply), c.second) << c.reply.constData();
}

} // namespace
