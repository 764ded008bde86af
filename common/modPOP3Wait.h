// The reply waits of a POP3 client session over the socket control, shared by the
// checker and the mailbox browser: every received byte is kept until a reply is
// judged, a reply is judged only once it is complete, and a closed connection ends a
// wait at once instead of at the time-out.
//
// A reply belongs to the command just sent, and to nothing else: bytes beyond a complete
// reply, a listing that begins with another reply's status line, or bytes that came
// before a DELE or a "Quit " was sent mean the dialogue is out of step. That is a
// protocol error: the link is dropped at once, so the server commits nothing. (A reply
// that comes late, after its wait, is caught only by the next of these checks; the
// client binds each DELE to its message besides, see POP3Client.)
#pragma once

#include "common/POP3Reply.h"
#include "platform/net/Winsock.h"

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
    // The socket's Error event, before iAbort becomes -1. A peer that closes the
    // connection in the middle of an awaited reply raises it too, as a connection reset.
    std::function<void(int number, const QString &description)> vError;
    // A protocol error, after the link was dropped.
    std::function<void()> vProtocolError;
    // Asked on each pass of a wait: true ends the wait at once, as a failure without a
    // box (the program was asked to end, and drops the link itself).
    std::function<bool()> bStopRequested;

    // A single-line reply: true for "+OK" in any letter case. strStatusLine gets the
    // judged line.
    bool WaitForOK();
    // A multi-line reply: true once "+OK" and the closing "." line are there; the
    // whole reply (cut at the bound) is then appended to strReplyBuffer.
    bool WaitForEndLIST();
    // The reply to "Quit ", which decides nothing: one status line of any kind, a lost
    // link or the time-out (its box) ends it, and whatever came is dropped. Not waited
    // for while iAbort is -1.
    void WaitForLastReply();

    // Before a command that commits (DELE, "Quit "): one read that does not wait. False
    // when anything came (a protocol error) or the link is gone (a peer that closed
    // counts as a reset, unless bBeforeQuit); iAbort is then -1. Before "Quit ", a reply
    // still owed to a command whose wait timed out is dropped: it decides nothing.
    bool bQuietBeforeSend(bool bBeforeQuit = false);

    // The dialogue is out of step: the link is dropped at once and the session has met a
    // protocol error; bTell raises vProtocolError (not when a box has told of it already).
    void vOutOfStep(bool bTell = true);

    // Whether the last wait ended on a reply it refused (not "+OK"), rather than on a
    // time-out or a lost link.
    bool bRefused() const { return m_bRefused; }
    // Whether the session met a protocol error (until vClear).
    bool bProtocolError() const { return m_bProtocolError; }

    // Empties what was received and the current reply; a new session begins.
    void vClear();

    void setReplyTimeout(std::chrono::milliseconds t) { m_replyTimeout = t; }
    std::chrono::milliseconds replyTimeout() const { return m_replyTimeout; }
    static constexpr qsizetype kMaxReply = POP3Reply::kMaxReply;

    // Every byte received and not yet judged.
    QByteArray strPending;
    // The whole current reply, for the caller of a multi-line wait.
    QByteArray strReplyBuffer;
    // The status line of the last single-line reply, without its CR LF.
    QByteArray strStatusLine;

private:
    void objWinSock_DataArrival(long bytesTotal);
    void vRaiseError(int number, const QString &description);
    // The peer closed the connection, or it failed: no further data will come.
    bool bLinkGone() const;
    // A peer that closed raises a connection reset, once, unless an error was raised
    // meanwhile.
    void vLinkLost(int errorsBefore);
    // After a judged reply: false (a protocol error) when bytes are left over.
    bool bInStep();
    // The time-out of a wait: its box, and the reply is owed from then on.
    void vTimedOut();
    bool bStopNow() const { return bStopRequested && bStopRequested(); }

    pw::Winsock &m_winSock;
    int &m_iAbort;
    std::chrono::milliseconds m_replyTimeout{30000};
    bool m_bRefused = false;
    bool m_bProtocolError = false;
    int m_iErrors = 0; // Error events raised so far
    bool m_bResetRaised = false; // for the closed link of this session
    bool m_bReplyOwed = false; // a wait timed out in this session
};

// Whether a multi-line reply holds another status line right after its own: in a
// listing, a reply of an earlier command glued before it.
bool bStartsWithSecondStatus(const QByteArray &reply);

} // namespace modPOP3Wait
