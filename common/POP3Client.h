// One POP3 client session over the socket control, as the checker and the mailbox
// browser both speak it: the log-on ("USER ", "PASS "), "LIST ", the "TOP n 0" loop,
// "DELE " and "Quit ", over the shared reply waits. A reply that comes late, after its
// own wait, would move every later reply one command on; so each "DELE n" is bound to
// its message: "LIST n" right before it must be answered with n's own line of this
// session's listing, or the link is dropped without "DELE" and "Quit ". What a program shows, stores or
// lists stays with the program: its boxes hang on the waits' events, and the header
// loop hands each header to the program, which says whether to delete the message.
#pragma once

#include "common/modPOP3Wait.h"
#include "platform/net/Winsock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>

namespace POP3Client {

enum class LogOn { Done, NoGreeting, UserFailed, PasswordFailed, Stopped };

class Session {
public:
    // iAbort: the program's failure flag (see ReplyWaits).
    Session(pw::Winsock &winSock, int &iAbort);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    modPOP3Wait::ReplyWaits &waits() { return m_waits; }
    const modPOP3Wait::ReplyWaits &waits() const { return m_waits; }
    // Whether the session met a protocol error; the link is dropped then.
    bool bProtocolError() const { return m_waits.bProtocolError(); }

    // Asked after each reply and on each pass of a wait: true ends the session there.
    // The program drops the link itself (the browser's end signal).
    std::function<bool()> bStopping;

    // Connects and logs on. The name and the password hold no line break (the program
    // tells that with its own boxes before).
    LogOn eLogOn(const QString &strServer, long lPort, const QString &strUser, const QString &strPassword);

    // "LIST ": the reply's lines, the status line and the "." line included. The scan
    // lines are kept for the deletions of the session.
    bool bList(QList<QByteArray> &astrReplyLines);

    // "TOP n 0": the whole reply, the status line and the "." line included.
    bool bTop(long n, QByteArray &strHeader);

    // "LIST n" answered with n's scan line of this session's listing, then "DELE n",
    // each once nothing is waiting to be read. Broken: out of step (a protocol error),
    // a time-out or a lost link before the DELE, which was not sent; the link is dropped.
    enum class Dele { Accepted, Failed, Broken };
    Dele eDele(long n);

    // "TOP i 0" for i = 1 to lCount; bOnHeader gets each reply (to keep, by moving it)
    // and returns true when the message is to be deleted. A DELE that fails leaves the
    // abort flag set, so the loop ends at the next header; after the last message the
    // session still goes on to "Quit ". False: the session failed or stopped in the
    // loop, and no "Quit " may follow.
    bool bHeaderLoop(long lCount, const std::function<bool(long i, QByteArray &strReply)> &bOnHeader);

    // "Quit " and the link closed. Its reply decides nothing (a missing one, a doubled
    // one or bytes after it; a link already gone gets no "Quit "); false only for a
    // protocol error, met before it or in the bytes waiting when it is due.
    bool bQuit();

private:
    bool bStopped() const { return bStopping && bStopping(); }
    // Sends a command line; a link that is gone gets nothing, and the wait that follows fails.
    void vSend(const QByteArray &line);
    // "LIST n" answered "+OK " and n's scan line of the listing; otherwise the link is
    // dropped (out of step).
    bool bListedAsBefore(long n);

    pw::Winsock &m_winSock;
    int &m_iAbort;
    modPOP3Wait::ReplyWaits m_waits;
    // This session's listing: each scan line by its message number.
    std::map<long, QByteArray> m_scanLines;
};

} // namespace POP3Client
