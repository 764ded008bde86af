#include "common/POP3Reply.h"

#include "common/ByteSearch.h"

#include <algorithm>

namespace POP3Reply {

namespace {

const QByteArray kCrLf("\r\n");
const QByteArray kTerminator("\r\n.\r\n");

// "+OK" in any letter case.
bool isOK(const QByteArray &pending, qsizetype statusEnd)
{
    return statusEnd >= 3 && pending[0] == '+' && (pending[1] | 0x20) == 'o' && (pending[2] | 0x20) == 'k';
}

} // namespace

Verdict StatusLine::judge(QByteArray &pending)
{
    const qsizetype end = ByteSearch::indexOf(pending, kCrLf, m_searched);
    if (end >= 0) {
        const bool ok = isOK(pending, end);
        pending.remove(0, end + 2);
        m_searched = 0;
        return ok ? Verdict::Accepted : Verdict::Refused;
    }
    // The CR of a line end may be the last byte so far.
    m_searched = std::max<qsizetype>(0, pending.size() - 1);
    return pending.size() > m_maxReply ? Verdict::Refused : Verdict::Incomplete;
}

Verdict MultiLine::judge(QByteArray &pending, QByteArray &reply)
{
    const qsizetype statusEnd = ByteSearch::indexOf(pending, kCrLf, m_statusSearched);
    if (statusEnd < 0) {
        m_statusSearched = std::max<qsizetype>(0, pending.size() - 1);
    } else {
        if (!isOK(pending, statusEnd)) {
            pending.remove(0, statusEnd + 2);
            m_statusSearched = m_endSearched = 0;
            return Verdict::Refused;
        }
        // The terminating line may follow the status line at once.
        const qsizetype end = ByteSearch::indexOf(pending, kTerminator, std::max(statusEnd, m_endSearched));
        m_endSearched = std::max<qsizetype>(statusEnd, pending.size() - (kTerminator.size() - 1));
        if (end >= 0) {
            const qsizetype replyEnd = end + kTerminator.size();
            reply += pending.left(replyEnd);
            pending.remove(0, replyEnd);
            m_statusSearched = m_endSearched = 0;
            return Verdict::Accepted;
        }
    }
    return pending.size() > m_maxReply ? Verdict::Refused : Verdict::Incomplete;
}

} // namespace POP3Reply
