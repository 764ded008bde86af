#include "common/modPOP3Wait.h"

#include "common/ByteSearch.h"

#include <algorithm>

using Clock = std::chrono::steady_clock;

namespace modPOP3Wait {

namespace {

const QByteArray kTerminator("\r\n.\r\n");

bool startsWithNoCase(const QByteArray &text, const char *prefix)
{
    return text.toUpper().startsWith(prefix);
}

} // namespace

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
    qsizetype searched = 0; // no line end before this offset
    for (;;) {
        if (Clock::now() - start > m_replyTimeout) {
            if (vTimeOut)
                vTimeOut();
            break;
        }
        // A status line is judged once its line end is there.
        const qsizetype end = ByteSearch::indexOf(strPending, kCrLf, searched);
        searched = std::max<qsizetype>(0, strPending.size() - 1);
        if (end >= 0) {
            const QByteArray status = strPending.left(end);
            strPending.remove(0, end + 2);
            if (startsWithNoCase(status, "+OK"))
                return true;
            m_bRefused = true;
            break;
        }
        if (strPending.size() > kMaxReply || m_iAbort == -1 || linkGone)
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
    qsizetype statusSearched = 0, endSearched = 0; // nothing found before these offsets
    for (;;) {
        if (Clock::now() - start > m_replyTimeout) {
            if (vTimeOut)
                vTimeOut();
            break;
        }
        const qsizetype statusEnd = ByteSearch::indexOf(strPending, kCrLf, statusSearched);
        if (statusEnd < 0)
            statusSearched = std::max<qsizetype>(0, strPending.size() - 1);
        if (statusEnd >= 0) {
            if (!startsWithNoCase(strPending.left(statusEnd), "+OK")) {
                strPending.remove(0, statusEnd + 2);
                m_bRefused = true;
                break;
            }
            // The terminating line may follow the status line at once.
            const qsizetype end = ByteSearch::indexOf(strPending, kTerminator, std::max(statusEnd, endSearched));
            endSearched = std::max<qsizetype>(statusEnd, strPending.size() - (kTerminator.size() - 1));
            if (end >= 0) {
                const qsizetype replyEnd = end + kTerminator.size();
                strReplyBuffer += strPending.left(replyEnd);
                strPending.remove(0, replyEnd);
                return true;
            }
        }
        // A closed link brings no more of the reply: no need to wait for the time-out.
        if (strPending.size() > kMaxReply || linkGone)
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
