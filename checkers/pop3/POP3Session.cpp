#include "checkers/pop3/POP3Session.h"

#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modEMailEncoding.h"
#include "common/modKnownIDs.h"
#include "common/modMessages.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "platform/DateTimeText.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeError.h"

#include <algorithm>

using namespace modRegistryAccess;
using namespace modPOP3Header;

namespace modPOP3Check {

namespace {

using modPOP3Wait::kCrLf;

QString strDecode(const QByteArray &text)
{
    return modEMailEncoding::strEMailDecode(text, modMessages::strDefaultEMailEncoding, QStringLiteral("default"));
}

} // namespace

POP3Session::POP3Session(
    pw::Winsock &winSock, const Messages &messages, bool bIgnorePOP3Errors, const QString &strConfName)
    : m_winSock(winSock), m_messages(messages), m_bIgnorePOP3Errors(bIgnorePOP3Errors), m_strConfName(strConfName)
{
    m_waits.vTimeOut = [this] { vTimeOut(); };
    m_waits.vError = [this](int number, const QString &description) { objWinSock_Error(number, description); };
}

void POP3Session::objWinSock_Error(int number, const QString &description)
{
    if (!m_bIgnorePOP3Errors)
        vBox(m_strConfName + QStringLiteral(":\n\rError ") + QString::number(number) + QStringLiteral(": '")
            + description + QLatin1Char('\''));
    m_iAbort = -1;
}

void POP3Session::vWritePOP3Record(modTMPStore::TMPRecord &record, const MailRecord &message, pw::LockedFile &file)
{
    record.strMsgID = QString::fromUtf8(strGetMessageID(message.strHeader));
    const int priority = iGetXPriority(message.strHeader);
    record.iImportance = static_cast<std::int16_t>(priority <= 2 ? 2 : (priority == 3 ? 1 : 0));
    record.bHasAttach = false;
    record.strFrom = strDecode(message.strFrom);
    record.strSubject = strDecode(message.strSubject);
    record.strBody.clear();
    record.strReceived = pw::dateTimeText(message.dDate.date(), message.dDate.time());
    record.lSize = message.lSize;
    record.bRead = false;
    record.bDangerous = false;
    ++m_lStoredCount;
    modTMPStore::vWriteTMPRecord(QStringLiteral("<none>"), record, &file);
}

void POP3Session::vBox(const QString &text)
{
    pw::MsgBox(text, pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly);
}

void POP3Session::vTimeOut()
{
    if (!m_bIgnorePOP3Errors)
        vBox(m_messages.strTimeOutWarning);
}

void POP3Session::vSend(const QByteArray &line)
{
    m_winSock.SendData(line);
}

int POP3Session::iCheckPOP3Box(const QString &strServer, const QString &strPort, const QString &strUser,
    const QString &strPassword, int iCheckMode, const QString &strStoreFile, const QString &strKnownIDFile)
{
    int result = m_bIgnorePOP3Errors ? 0 : -1;
    m_lStoredCount = 0;
    m_iAbort = 0;
    m_waits.vClear();

    modKnownIDs::KnownIDList knownIDs(modKnownIDs::KnownIDRules::popsentry());
    try {
        knownIDs.vLoadKnownIDs(strKnownIDFile);
    } catch (const pw::RuntimeError &) {
        // An unreadable list counts as empty: every message is new, nothing is lost.
    }

    // Closed (flushed and unlocked) on every way out, before the run writes the result.
    pw::LockedFile store = modTMPStore::openStoreForCheck(strStoreFile);

    // A line break in a name or password would smuggle another command in.
    using modPOP3Wait::bHasLineBreak;
    if (bHasLineBreak(strUser)) {
        if (!m_bIgnorePOP3Errors)
            vBox(m_strConfName + QStringLiteral(":\n\r") + m_messages.strUserError_01 + strUser
                + m_messages.strUserError_02);
        return result;
    }
    if (bHasLineBreak(strPassword)) {
        if (!m_bIgnorePOP3Errors)
            vBox(
                m_strConfName + QStringLiteral(":\n\r") + strUser + QStringLiteral(": ") + m_messages.strPasswordError);
        return result;
    }

    // A port that is no number in 1..65535 is refused by the control as a connection error.
    const long port = RegValue::text(strPort).toLongOr(0);
    m_winSock.setRemoteHost(strServer);
    m_winSock.setRemotePort(port);
    m_winSock.Connect();

    if (!WaitForOK())
        return result;

    vSend("USER " + strUser.toUtf8() + kCrLf);
    if (!WaitForOK()) {
        if (!m_bIgnorePOP3Errors)
            vBox(m_strConfName + QStringLiteral(":\n\r") + m_messages.strUserError_01 + strUser
                + m_messages.strUserError_02);
        m_iAbort = -1;
        return result;
    }
    vSend("PASS " + strPassword.toUtf8() + kCrLf);
    if (!WaitForOK()) {
        if (!m_bIgnorePOP3Errors)
            vBox(
                m_strConfName + QStringLiteral(":\n\r") + strUser + QStringLiteral(": ") + m_messages.strPasswordError);
        m_iAbort = -1;
        return result;
    }

    m_strReplyBuffer.clear();
    vSend("LIST " + kCrLf);
    if (!WaitForEndLIST())
        return result;

    const int count = std::max<qsizetype>(0, iParseServerString(m_strReplyBuffer).size() - 2);
    result = count;
    if (count > 0 && modCheckBlackList::bUseBlackList())
        modCheckBlackList::vLoadBlackLists();

    for (int i = 1; i <= count; ++i) {
        m_strReplyBuffer.clear();
        vSend("TOP " + QByteArray::number(i) + " 0" + kCrLf);
        if (!WaitForEndLIST() || m_iAbort == -1) {
            m_iAbort = -1;
            return count;
        }
        MailRecord message;
        message.strHeader = m_strReplyBuffer;
        ParseMailHeader(message, iParseServerString(message.strHeader), !m_bIgnorePOP3Errors);

        if (modCheckBlackList::bUseBlackList()) {
            const QString address = strDecode(modCheckBlackList::strExtractAddress(message.strFrom));
            const QString subject = strDecode(message.strSubject);
            if (modCheckBlackList::bIsBlackListed(address, subject)) {
                vSend("DELE " + QByteArray::number(i) + kCrLf);
                if (!WaitForOK())
                    m_winSock.pump(std::chrono::milliseconds(0));
                continue;
            }
        }
        if (iCheckMode == 1 && knownIDs.vntIsKnownID(QString::fromUtf8(strGetMessageID(message.strHeader))))
            continue;

        modTMPStore::TMPRecord record;
        vWritePOP3Record(record, message, store);
    }

    vSend("Quit " + kCrLf);
    WaitForOK();
    m_winSock.Close();
    store.close();
    if (iCheckMode == 1)
        knownIDs.vSaveKnownIDs(strKnownIDFile);
    return m_lStoredCount;
}

} // namespace modPOP3Check
