/*
 * Gathers socket bytes in strPending and runs the loops that wait there for a reply. Between
 * judgings a loop pumps the socket, whose events append data or set the shared iAbort to -1. Each
 * pass judges the pending bytes before it looks at the link, and bytes left over after an awaited
 * command reply end the session. bQuietBeforeSend makes the matching check ahead of a command.
 * vClear starts a session, since the owed-reply and reset flags would otherwise carry over.
 */
#include "common/modPOP3Wait.h"

#include "common/POP3Reply.h"

using Clock = std::chrono::steady_clock;

namespace modPOP3Wait {

bool bHasLineBreak(const QString &strText)
{
    return strText.contains(QLatin1Char('\r')) || strText.contains(QLatin1Char('\n'));
}

bool bStartsWithSecondStatus(const QByteArray &reply)
{
    const qsizetype start = reply.indexOf("\r\n");
    if (start < 0)
        return false;
    // Five bytes hold "-ERR" and the one byte that must follow it. That byte tells a status from a
    // longer word: "+OK done" counts, "+OKAY" does not, since its fourth byte is "A".
    const QByteArray line = reply.mid(start + 2, 5).toUpper();
    const auto statusThen = [&](const char *status, qsizetype n) {
        return line.startsWith(status) && (line.size() == n || line[n] == ' ' || line[n] == '\r');
    };
    return statusThen("+OK", 3) || statusThen("-ERR", 4);
}

ReplyWaits::ReplyWaits(pw::Winsock &winSock, int &iAbort) : m_winSock(winSock), m_iAbort(iAbort)
{
    // The handlers capture this, so the object must outlive every event the socket raises.
    m_winSock.DataArrival = [this](long bytes) { objWinSock_DataArrival(bytes); };
    m_winSock.Error = [this](int number, const QString &description) { vRaiseError(number, description); };
}

void ReplyWaits::vRaiseError(int number, const QString &description)
{
    // Never reset, not even by vClear: waits compare it with a snapshot to learn whether an error
    // was already reported.
    ++m_iErrors;
    if (vError)
        vError(number, description);
    m_iAbort = -1;
}

void ReplyWaits::objWinSock_DataArrival(long bytesTotal)
{
    QByteArray chunk;
    m_winSock.GetData(chunk, bytesTotal);
    strPending += chunk;
}

// iAbort is left alone: while it is still -1, WaitForOK fails on its first pass unless a complete
// reply is pending.
void ReplyWaits::vClear()
{
    strPending.clear();
    strReplyBuffer.clear();
    strStatusLine.clear();
    m_bProtocolError = false;
    m_bResetRaised = false;
    m_bReplyOwed = false;
}

void ReplyWaits::vOutOfStep(bool bTell)
{
    m_winSock.Close();
    strPending.clear();
    m_bProtocolError = true;
    m_iAbort = -1;
    if (bTell && vProtocolError)
        vProtocolError();
}

bool ReplyWaits::bInStep()
{
    if (strPending.isEmpty())
        return true;
    vOutOfStep();
    return false;
}

void ReplyWaits::vTimedOut()
{
    m_bReplyOwed = true;
    if (vTimeOut)
        vTimeOut();
}

void ReplyWaits::vLinkLost(int errorsBefore)
{
    // Only a close by the peer that no Error event has reported becomes a reset; sckClosed and
    // sckError end the wait without one.
    if (m_iErrors == errorsBefore && !m_bResetRaised && m_winSock.State() == pw::Winsock::sckClosing) {
        m_bResetRaised = true;
        vRaiseError(pw::Winsock::sckConnectionReset, pw::winsockErrorDescription(pw::Winsock::sckConnectionReset));
    }
}

bool ReplyWaits::WaitForOK()
{
    m_bRefused = false;
    strStatusLine.clear();
    const int errorsBefore = m_iErrors;
    const auto start = Clock::now();
    bool linkGone = false; // as the last pump left it
    POP3Reply::StatusLine reply;
    for (;;) {
        if (Clock::now() - start > m_replyTimeout) {
            vTimedOut();
            break;
        }
        const POP3Reply::Verdict verdict = reply.judge(strPending, &strStatusLine);
        if (verdict != POP3Reply::Verdict::Incomplete) {
            // Whatever came with the reply belongs to no command.
            if (!bInStep())
                return false;
            if (verdict == POP3Reply::Verdict::Accepted)
                return true;
            m_bRefused = true;
            break;
        }
        // Acted on only after another judging, so a reply that arrived together with the close
        // still counts.
        if (linkGone) {
            vLinkLost(errorsBefore);
            break;
        }
        if (m_iAbort == -1 || bStopNow())
            break;
        m_winSock.pump(std::chrono::milliseconds(10));
        linkGone = bLinkGone();
    }
    m_iAbort = -1;
    return false;
}

bool ReplyWaits::WaitForEndLIST()
{
    m_bRefused = false;
    const int errorsBefore = m_iErrors;
    const auto start = Clock::now();
    bool linkGone = false; // as the last pump left it
    POP3Reply::MultiLine reply;
    for (;;) {
        if (Clock::now() - start > m_replyTimeout) {
            vTimedOut();
            break;
        }
        const POP3Reply::Verdict verdict = reply.judge(strPending, strReplyBuffer);
        if (verdict != POP3Reply::Verdict::Incomplete) {
            // vOutOfStep has already set iAbort to -1, so this path can return directly.
            if (!bInStep())
                return false;
            if (verdict == POP3Reply::Verdict::Accepted)
                return true;
            m_bRefused = true;
            break;
        }
        // A closed link brings no more of the reply: no need to wait for the time-out.
        if (linkGone) {
            vLinkLost(errorsBefore);
            break;
        }
        // Unlike in WaitForOK, iAbort at -1 does not end this wait by itself.
        if (bStopNow())
            break;
        m_winSock.pump(std::chrono::milliseconds(10));
        linkGone = bLinkGone();
    }
    m_iAbort = -1;
    return false;
}

void ReplyWaits::WaitForLastReply()
{
    const auto start = Clock::now();
    POP3Reply::StatusLine reply;
    for (;;) {
        if (Clock::now() - start > m_replyTimeout) {
            vTimedOut();
            break;
        }
        if (reply.judge(strPending) != POP3Reply::Verdict::Incomplete)
            break;
        if (bLinkGone() || m_iAbort == -1 || bStopNow())
            break;
        m_winSock.pump(std::chrono::milliseconds(10));
    }
    strPending.clear();
}

bool ReplyWaits::bQuietBeforeSend(bool bBeforeQuit)
{
    const int errorsBefore = m_iErrors;
    if (!bLinkGone())
        m_winSock.pump(std::chrono::milliseconds(0));
    // The reply to a timed-out command may turn up in this read. Before "Quit " it is discarded
    // ahead of the check below; before a DELE the same bytes count as out of step.
    if (bBeforeQuit && m_bReplyOwed)
        strPending.clear();
    if (!strPending.isEmpty()) {
        vOutOfStep();
        return false;
    }
    if (!bLinkGone() && m_iErrors == errorsBefore)
        return true;
    if (!bBeforeQuit)
        vLinkLost(errorsBefore);
    m_iAbort = -1;
    return false;
}

bool ReplyWaits::bLinkGone() const
{
    const int state = m_winSock.State();
    return state == pw::Winsock::sckClosing || state == pw::Winsock::sckClosed || state == pw::Winsock::sckError;
}

} // namespace modPOP3Wait
