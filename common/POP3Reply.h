// Judging a POP3 reply from the bytes received so far, whatever blocks they came in: a
// single-line reply is judged once its status line is whole; a multi-line reply once its
// status line is refused or its terminating "." line has arrived. The bytes of a judged
// reply leave the front of the buffer; what follows them stays for the next reply.
//
// A reply longer than the bound is still read to its end, so the next reply is found
// where it begins, but only its first bytes are kept: a reply never holds more memory
// than the bound, and it is judged by its start.
#pragma once

#include <QByteArray>

namespace POP3Reply {

enum class Verdict { Incomplete, Accepted, Refused };

// The most of one reply that is kept.
inline constexpr qsizetype kMaxReply = 16 * 1024 * 1024;

// One judge per reply: it remembers how far it has looked.
class StatusLine {
public:
    explicit StatusLine(qsizetype maxReply = kMaxReply) : m_maxReply(maxReply) { }
    // line (when given) gets the judged status line without its CR LF, cut at the bound.
    Verdict judge(QByteArray &pending, QByteArray *line = nullptr);

private:
    qsizetype m_maxReply;
    qsizetype m_searched = 0; // no line end before this offset
    // Beyond the bound: the line's start, kept while the rest of it is dropped.
    bool m_cut = false;
    QByteArray m_head;
};

class MultiLine {
public:
    explicit MultiLine(qsizetype maxReply = kMaxReply) : m_maxReply(maxReply) { }
    // An accepted reply, status and terminating line included, is appended to reply. A
    // reply beyond the bound is appended as its first bytes and a terminating line, the
    // bound in all; bytes of it may be appended before it is complete.
    Verdict judge(QByteArray &pending, QByteArray &reply);

private:
    // Keeps the reply's bytes up to the bound, less the room of the terminating line.
    void vHold(QByteArray &reply, const char *data, qsizetype size);
    void vReset();

    qsizetype m_maxReply;
    qsizetype m_statusSearched = 0; // nothing found before these offsets
    qsizetype m_endSearched = 0;
    // Beyond the bound: the status line was "+OK" (or, when bRefusing, was not and is
    // being read to its end), and the bytes of the reply go to the caller as they come.
    bool m_cut = false;
    bool m_bRefusing = false;
    qsizetype m_held = 0; // bytes of this reply kept so far
};

} // namespace POP3Reply
