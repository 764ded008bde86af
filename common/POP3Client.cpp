#include "common/POP3Client.h"

#include "common/modPOP3Header.h"

namespace POP3Client {

using modPOP3Wait::kCrLf;

Session::Session(pw::Winsock &winSock, int &iAbort) : m_winSock(winSock), m_iAbort(iAbort), m_waits(winSock, iAbort)
{
    // A program asked to end does not sit out a silent server's time-out.
    m_waits.bStopRequested = [this] { return bStopped(); };
}

void Session::vSend(const QByteArray &line)
{
    const int state = m_winSock.State();
    if (state == pw::Winsock::sckClosed || state == pw::Winsock::sckError) {
        m_iAbort = -1;
        return;
    }
    // A peer that has closed gets nothing; the wait tells of the lost link.
    if (state == pw::Winsock::sckClosing)
        return;
    m_winSock.SendData(line + kCrLf);
}

LogOn Session::eLogOn(const QString &strServer, long lPort, const QString &strUser, const QString &strPassword)
{
    m_waits.vClear();
    m_scanLines.clear();
    m_winSock.Close();
    m_winSock.setRemoteHost(strServer);
    m_winSock.setRemotePort(lPort);
    m_winSock.Connect();
    if (!m_waits.WaitForOK())
        return LogOn::NoGreeting;
    if (bStopped())
        return LogOn::Stopped;
    vSend("USER " + strUser.toUtf8());
    if (!m_waits.WaitForOK())
        return LogOn::UserFailed;
    if (bStopped())
        return LogOn::Stopped;
    vSend("PASS " + strPassword.toUtf8());
    if (!m_waits.WaitForOK())
        return LogOn::PasswordFailed;
    return bStopped() ? LogOn::Stopped : LogOn::Done;
}

bool Session::bList(QList<QByteArray> &astrReplyLines)
{
    m_waits.strReplyBuffer.clear();
    vSend("LIST ");
    if (!m_waits.WaitForEndLIST())
        return false;
    // A single-line reply glued before the listing is an earlier command's: scan lines
    // are never status lines. (A header may begin with any line, a status line's
    // look-alike included, so only the listing is judged so.)
    if (modPOP3Wait::bStartsWithSecondStatus(m_waits.strReplyBuffer)) {
        m_waits.vOutOfStep();
        return false;
    }
    if (bStopped())
        return false;
    astrReplyLines = modPOP3Header::iParseServerString(m_waits.strReplyBuffer);
    m_waits.strReplyBuffer.clear();
    m_scanLines.clear();
    std::map<long, int> seen;
    for (qsizetype i = 1; i + 1 < astrReplyLines.size(); ++i) {
        const QByteArray &line = astrReplyLines[i];
        bool ok = false;
        const long n = line.left(line.indexOf(' ')).toLong(&ok);
        if (ok && n > 0 && ++seen[n] == 1)
            m_scanLines[n] = line;
        else if (ok && n > 0)
            m_scanLines.erase(n); // listed twice: no line to bind it to
    }
    return true;
}

bool Session::bListedAsBefore(long n)
{
    const auto scanLine = m_scanLines.find(n);
    if (scanLine == m_scanLines.end()) {
        m_waits.vOutOfStep();
        return false;
    }
    vSend("LIST " + QByteArray::number(static_cast<qlonglong>(n)));
    if (!m_waits.WaitForOK()) {
        // A time-out or a lost link has had its box; a refusal is out of step.
        if (!bProtocolError())
            m_waits.vOutOfStep(m_waits.bRefused());
        return false;
    }
    const QByteArray &line = m_waits.strStatusLine;
    if (line.size() != scanLine->second.size() + 4 || line[3] != ' ' || !line.endsWith(scanLine->second)) {
        m_waits.vOutOfStep();
        return false;
    }
    return true;
}

bool Session::bTop(long n, QByteArray &strHeader)
{
    m_waits.strReplyBuffer.clear();
    vSend("TOP " + QByteArray::number(static_cast<qlonglong>(n)) + " 0");
    if (!m_waits.WaitForEndLIST())
        return false;
    strHeader = std::move(m_waits.strReplyBuffer);
    m_waits.strReplyBuffer = QByteArray();
    return true;
}

Session::Dele Session::eDele(long n)
{
    if (!m_waits.bQuietBeforeSend() || !bListedAsBefore(n) || !m_waits.bQuietBeforeSend())
        return Dele::Broken;
    vSend("DELE " + QByteArray::number(static_cast<qlonglong>(n)));
    if (m_waits.WaitForOK())
        return Dele::Accepted;
    return bProtocolError() ? Dele::Broken : Dele::Failed;
}

bool Session::bHeaderLoop(long lCount, const std::function<bool(long i, QByteArray &strReply)> &bOnHeader)
{
    for (long i = 1; i <= lCount; ++i) {
        QByteArray reply;
        if (!bTop(i, reply) || m_iAbort == -1 || bStopped()) {
            m_iAbort = -1;
            return false;
        }
        if (!bOnHeader(i, reply))
            continue;
        const Dele dele = eDele(i);
        if (dele == Dele::Broken || bStopped())
            return false;
        // A refused DELE: the events once more; the next header ends the session.
        if (dele == Dele::Failed)
            m_winSock.pump(std::chrono::milliseconds(0));
    }
    return true;
}

bool Session::bQuit()
{
    const int iAbort = m_iAbort;
    if (m_waits.bQuietBeforeSend(true)) {
        vSend("Quit ");
        m_waits.WaitForLastReply();
    }
    m_winSock.Close();
    if (bProtocolError())
        return false;
    m_iAbort = iAbort;
    return true;
}

} // namespace POP3Client
