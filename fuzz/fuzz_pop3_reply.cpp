// POP3 reply judging under arbitrary replies cut into arbitrary blocks: after every
// block the verdict must be what the whole bytes so far say (a complete reply judged
// as itself, cut to the bound when longer, an incomplete one never judged), never a
// crash, and a reply never holds more than the bound.
#include "common/POP3Reply.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isOK(const QByteArray &line)
{
    return line.size() >= 3 && line.left(3).toUpper() == "+OK";
}

// The verdict on the bytes as a whole, with the reply and what stays behind it.
POP3Reply::Verdict statusVerdict(const QByteArray &bytes, QByteArray &left)
{
    const qsizetype end = bytes.indexOf("\r\n");
    if (end < 0)
        return POP3Reply::Verdict::Incomplete;
    left = bytes.mid(end + 2);
    return isOK(bytes.left(end)) ? POP3Reply::Verdict::Accepted : POP3Reply::Verdict::Refused;
}

POP3Reply::Verdict multiVerdict(const QByteArray &bytes, qsizetype bound, QByteArray &reply, QByteArray &left)
{
    const qsizetype statusEnd = bytes.indexOf("\r\n");
    if (statusEnd < 0)
        return POP3Reply::Verdict::Incomplete;
    if (!isOK(bytes.left(statusEnd))) {
        left = bytes.mid(statusEnd + 2);
        return POP3Reply::Verdict::Refused;
    }
    const qsizetype end = bytes.indexOf("\r\n.\r\n", statusEnd);
    if (end < 0)
        return POP3Reply::Verdict::Incomplete;
    reply = end + 5 <= bound ? bytes.left(end + 5) : bytes.left(std::max<qsizetype>(0, bound - 5)) + "\r\n.\r\n";
    left = bytes.mid(end + 5);
    return POP3Reply::Verdict::Accepted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte sets the bound, the second the block sizes.
    const qsizetype bound = 1 + data[0] * 4;
    std::uint32_t seed = data[1] | 1u;
    const QByteArray input(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));

    POP3Reply::StatusLine status(bound);
    POP3Reply::MultiLine multi(bound);
    QByteArray statusPending, multiPending, multiReply, statusAll, multiAll;
    bool statusDone = false, multiDone = false;
    qsizetype at = 0;
    while (at < input.size() && !(statusDone && multiDone)) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype block = 1 + static_cast<qsizetype>((seed >> 16) % 64);
        const QByteArray piece = input.mid(at, block);
        at += piece.size();
        if (!statusDone) {
            statusPending += piece;
            statusAll += piece;
            QByteArray left;
            const POP3Reply::Verdict expected = statusVerdict(statusAll, left);
            const POP3Reply::Verdict got = status.judge(statusPending);
            check(got == expected);
            if (expected != POP3Reply::Verdict::Incomplete) {
                check(statusPending == left);
                statusDone = true;
            } else {
                check(statusPending.size() <= std::max<qsizetype>(bound, 3));
            }
        }
        if (!multiDone) {
            multiPending += piece;
            multiAll += piece;
            QByteArray reply, left;
            const POP3Reply::Verdict expected = multiVerdict(multiAll, bound, reply, left);
            const POP3Reply::Verdict got = multi.judge(multiPending, multiReply);
            check(got == expected);
            if (expected != POP3Reply::Verdict::Incomplete) {
                check(multiPending == left
                    && multiReply == (expected == POP3Reply::Verdict::Accepted ? reply : QByteArray()));
                multiDone = true;
            } else {
                check(multiReply.size() <= bound);
            }
        }
    }
    return 0;
}
