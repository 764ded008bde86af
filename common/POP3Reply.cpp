#include "common/POP3Reply.h"

#include "common/ByteSearch.h"

#include <algorithm>

namespace POP3Reply {

namespace {

const QByteArray kCrLf("\r\n");
const QByteArray kTerminator("\r\n.\r\n");
// A line is judged by this much of its start.
constexpr qsizetype kStatusSize = 3;

// "+OK" in any letter case.
bool isOK(const QByteArray &pending, qsizetype statusEnd)
{
    return statusEnd >= 3 && pending[0] == '+' && (pending[1] | 0x20) == 'o' && (pending[2] | 0x20) == 'k';
}

// Drops all but the last byte, which may be the CR of the line end still to come.
void vDropAllButLast(QByteArray &pending)
{
    pending.remove(0, std::max<qsizetype>(0, pending.size() - 1));
}

} // namespace

Verdict StatusLine::judge(QByteArray &pending, QByteArray *line)
{
    const qsizetype end = ByteSearch::indexOf(pending, kCrLf, m_searched);
    if (end >= 0) {
        const bool ok = m_cut ? isOK(m_head, m_head.size()) : isOK(pending, end);
        if (line)
            *line = m_cut ? std::move(m_head) : pending.left(std::min(end, m_maxReply));
        pending.remove(0, end + 2);
        m_searched = 0;
        m_cut = false;
        m_head = QByteArray();
        return ok ? Verdict::Accepted : Verdict::Refused;
    }
    // The CR of a line end may be the last byte so far.
    m_searched = std::max<qsizetype>(0, pending.size() - 1);
    if (m_cut) {
        vDropAllButLast(pending);
        m_searched = 0;
    } else if (pending.size() > std::max(m_maxReply, kStatusSize)) {
        // Without copying: the line's start is kept, its last byte stays to be searched.
        m_cut = true;
        m_head = std::move(pending);
        pending = m_head.right(1);
        m_head.truncate(std::max(m_maxReply, kStatusSize));
        m_searched = 0;
    }
    return Verdict::Incomplete;
}

void MultiLine::vHold(QByteArray &reply, const char *data, qsizetype size)
{
    const qsizetype room = std::max<qsizetype>(0, m_maxReply - kTerminator.size() - m_held);
    const qsizetype take = std::min(room, size);
    reply.append(data, take);
    m_held += take;
}

void MultiLine::vReset()
{
    m_statusSearched = m_endSearched = m_held = 0;
    m_cut = m_bRefusing = false;
}

Verdict MultiLine::judge(QByteArray &pending, QByteArray &reply)
{
    if (m_bRefusing) {
        // A refused status line beyond the bound, read to its end.
        const qsizetype end = ByteSearch::indexOf(pending, kCrLf, m_statusSearched);
        if (end >= 0) {
            pending.remove(0, end + 2);
            vReset();
            return Verdict::Refused;
        }
        vDropAllButLast(pending);
        m_statusSearched = 0;
        return Verdict::Incomplete;
    }
    if (!m_cut) {
        const qsizetype statusEnd = ByteSearch::indexOf(pending, kCrLf, m_statusSearched);
        if (statusEnd < 0) {
            m_statusSearched = std::max<qsizetype>(0, pending.size() - 1);
            if (pending.size() <= std::max(m_maxReply, kStatusSize))
                return Verdict::Incomplete;
            if (!isOK(pending, pending.size())) {
                m_bRefusing = true;
                vDropAllButLast(pending);
                m_statusSearched = 0;
                return Verdict::Incomplete;
            }
        } else {
            if (!isOK(pending, statusEnd)) {
                pending.remove(0, statusEnd + 2);
                vReset();
                return Verdict::Refused;
            }
            // The terminating line may follow the status line at once.
            const qsizetype end = ByteSearch::indexOf(pending, kTerminator, std::max(statusEnd, m_endSearched));
            if (end >= 0) {
                const qsizetype replyEnd = end + kTerminator.size();
                if (replyEnd <= m_maxReply) {
                    reply += pending.left(replyEnd);
                } else {
                    vHold(reply, pending.constData(), end);
                    reply += kTerminator;
                }
                pending.remove(0, replyEnd);
                vReset();
                return Verdict::Accepted;
            }
            m_endSearched = std::max<qsizetype>(statusEnd, pending.size() - (kTerminator.size() - 1));
            if (pending.size() <= m_maxReply)
                return Verdict::Incomplete;
        }
        // Beyond the bound: from here on the reply goes to the caller as it comes, and
        // what no longer fits is dropped.
        m_cut = true;
    } else {
        // No terminating line begins before what is left of the last block.
        const qsizetype end = ByteSearch::indexOf(pending, kTerminator, 0);
        if (end >= 0) {
            vHold(reply, pending.constData(), end);
            reply += kTerminator;
            pending.remove(0, end + kTerminator.size());
            vReset();
            return Verdict::Accepted;
        }
    }
    // The last bytes may begin the terminating line.
    const qsizetype handed = std::max<qsizetype>(0, pending.size() - (kTerminator.size() - 1));
    vHold(reply, pending.constData(), handed);
    pending.remove(0, handed);
    return Verdict::Incomplete;
}

} // namespace POP3Reply
