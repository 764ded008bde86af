// Judging a POP3 reply from the bytes received so far, whatever blocks they came in: a
// single-line reply is judged once its status line is whole; a multi-line reply once its
// status line is refused or its terminating "." line has arrived. The bytes of a judged
// reply leave the front of the buffer; what follows them stays for the next reply.
#pragma once

#include <QByteArray>

namespace POP3Reply {

enum class Verdict { Incomplete, Accepted, Refused };

// A reply that grows beyond this without being complete is refused: an endless line
// must not eat the memory.
inline constexpr qsizetype kMaxReply = 16 * 1024 * 1024;

// One judge per reply: it remembers how far it has looked.
class StatusLine {
public:
    explicit StatusLine(qsizetype maxReply = kMaxReply) : m_maxReply(maxReply) { }
    Verdict judge(QByteArray &pending);

private:
    qsizetype m_maxReply;
    qsizetype m_searched = 0; // no line end before this offset
};

class MultiLine {
public:
    explicit MultiLine(qsizetype maxReply = kMaxReply) : m_maxReply(maxReply) { }
    // An accepted reply, status and terminating line included, is appended to reply.
    Verdict judge(QByteArray &pending, QByteArray &reply);

private:
    qsizetype m_maxReply;
    qsizetype m_statusSearched = 0; // nothing found before these offsets
    qsizetype m_endSearched = 0;
};

} // namespace POP3Reply
