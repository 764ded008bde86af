#include "common/modPOP3Wait.h"

#include "common/POP3Reply.h"

using Clock = std::chrono::steady_clock;

namespace modPOP3Wait {

bool bHasLineBreak(const QString &strText)
{
    return strText.contains(QLatin1Char('\r')) || strText.contains(QLatin1Char('\n'));
}

ReplyWaits::ReplyWaits(pw::Winsock &winSock, int &iAbort) : m_winSock(winSock), m_iAbort(iAbort)
{
    m_winSock.DataArrival = [this](long bytes) { objWinSock_DataArrival(bytes); };
    m_winSock.Error = [this](int number, const QString &description) {
        if (vError)
            vError(number, description);
        m_iAbort = -1;
    };
}

void ReplyWaits::objWinSock_DataArrival(long bytesTotal)
{
    QByteArray chunk;
    m_winSock.GetData(chunk, bytesTotal);
    strPending += chunk;
}

void ReplyWaits::vClear()
{
    strPending.clear();
    strReplyBuffer.clear();
}

bool ReplyWaits::WaitForOK()
{
    m_bRefused = false;
    const auto start = Clock::now();
    bool linkGone = false; // as the last pump left it
    POP3Reply::StatusLine reply;
    for (;;) {
        if (Clock::now() - start > m_replyTimeout) {
            if (vTimeOut)
                vTimeOut();
            break;
        }
        const POP3Reply::Verdict verdict = reply.judge(strPending);
        if (verdict == POP3Reply::Verdict::Accepted)
            return true;
        if (verdict == POP3Reply::Verdict::Refused) {
            m_bRefused = true;
            break;
        }
        if (m_iAbort == -1 || linkGone)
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
    const auto start = Clock::now();
    bool linkGone = false; // as the last pump left it
    POP3Reply::MultiLine reply;
    for (;;) {
        if (Clock::now() - start > m_replyTimeout) {
            if (vTimeOut)
                vTimeOut();
            break;
        }
        const POP3Reply::Verdict verdict = reply.judge(strPending, strReplyBuffer);
        if (verdict == POP3Reply::Verdict::Accepted)
            return true;
        if (verdict == POP3Reply::Verdict::Refused) {
            m_bRefused = true;
            break;
        }
        // A closed link brings no more of the reply: no need to wait for the time-out.
        if (linkGone)
            break;
        m_winSock.pump(std::chrono::milliseconds(10));
        linkGone = bLinkGone();
    }
    m_iAbort = -1;
    return false;
}

bool ReplyWaits::bLinkGone() const
{
    const int state = m_winSock.State();
    return state == pw::Winsock::sckClosing || state == pw::Winsock::sckClosed || state == pw::Winsock::sckError;
}

} // namespace modPOP3Wait
