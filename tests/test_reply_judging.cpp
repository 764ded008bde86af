// POP3 replies judged from the bytes received so far, cut into blocks at every place:
// the verdict, the reply and what is left for the next reply never depend on the cuts.
#include "common/POP3Reply.h"
#include "common/modPOP3Wait.h"

#include <gtest/gtest.h>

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
    for (const Case &c : cases) {
        for (qsizetype cut = 0; cut <= c.received.size(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
            POP3Reply::MultiLine judge;
            QByteArray pending;
            QByteArray reply;
            EXPECT_EQ(feed([&](QByteArray &p) { return judge.judge(p, reply); }, c.received, cut, pending), c.verdict);
            EXPECT_EQ(reply, c.reply);
            EXPECT_EQ(pending, c.left);
        }
    }
}

TEST(ReplyJudging, EndlessRepliesAreRefusedPastTheBound)
{
    POP3Reply::StatusLine line(8);
    QByteArray pending = "+OK 1234";
    EXPECT_EQ(line.judge(pending), Verdict::Incomplete);
    pending += "5";
    EXPECT_EQ(line.judge(pending), Verdict::Refused);

    POP3Reply::MultiLine multi(16);
    QByteArray reply;
    pending = "+OK\r\n0123456789a";
    EXPECT_EQ(multi.judge(pending, reply), Verdict::Incomplete);
    pending += "b";
    EXPECT_EQ(multi.judge(pending, reply), Verdict::Refused);
    // A complete reply is taken whatever its size.
    POP3Reply::MultiLine small(4);
    pending = "+OK\r\nlong enough\r\n.\r\n";
    EXPECT_EQ(small.judge(pending, reply), Verdict::Accepted);
    EXPECT_EQ(reply, "+OK\r\nlong enough\r\n.\r\n");
}

// A single-line reply glued before a multi-line one (the reply of an earlier command,
// sent twice) shows as a second status line where the first header or scan line belongs.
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
