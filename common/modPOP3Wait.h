// The reply waits of a POP3 client session over the socket control, shared by the
// checker and the mailbox browser: every received byte is kept until a reply is
// judged, a reply is judged only once it is complete, and a closed connection ends a
// wait at once instead of at the time-out.
#pragma once

#include "common/POP3Reply.h"
#include "platform/Winsock.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>

namespace modPOP3Wait {

inline const QByteArray kCrLf("\r\n");

// Whether a user name or password holds CR or LF: sent on a command line, it would
// smuggle another command in.
bool bHasLineBreak(const QString &strText);

class ReplyWaits {
public:
    // iAbort is the session's failure flag: a failed wait and the Error event set it
    // to -1, and a wait for "+OK" gives up at once while it is -1.
    ReplyWaits(pw::Winsock &winSock, int &iAbort);
    ReplyWaits(const ReplyWaits &) = delete;
    ReplyWaits &operator=(const ReplyWaits &) = delete;

    // Shown when no reply came in time.
    std::function<void()> vTimeOut;
    // The socket's Error event, before iAbort becomes -1.
    std::function<void(int number, const QString &description)> vError;

    // A single-line reply: true for "+OK" in any letter case.
    bool WaitForOK();
    // A multi-line reply: true once "+OK" and the closing "." line are there; the
    // whole reply is then appended to strReplyBuffer.
    bool WaitForEndLIST();

    // Whether the last wait ended on a reply it refused (not "+OK", or beyond the
    // bound), rather than on a time-out or a lost link.
    bool bRefused() const { return m_bRefused; }

    // Empties what was received and the current reply.
    void vClear();

    void setReplyTimeout(std::chrono::milliseconds t) { m_replyTimeout = t; }
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }
    static constexpr qsizetype kMaxReply = POP3Reply::kMaxReply;

    // Every byte received and not yet judged; a reply's bytes go once it is judged,
    // what follows it stays for the next wait.
    QByteArray strPending;
    // The whole current reply, for the caller of a multi-line wait.
    QByteArray strReplyBuffer;

private:
    void objWinSock_DataArrival(long bytesTotal);
    // The peer closed the connection, or it failed: no further data will come.
    bool bLinkGone() const;

    pw::Winsock &m_winSock;
    int &m_iAbort;
    std::chrono::milliseconds m_replyTimeout{30000};
    bool m_bRefused = false;
};

} // namespace modPOP3Wait
