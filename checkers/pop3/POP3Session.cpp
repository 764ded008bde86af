#include "checkers/pop3/POP3Session.h"

#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modKnownIDs.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/time/DateTimeText.h"

#include <algorithm>
#include <limits>

using namespace modRegistryAccess;
using namespace modPOP3Header;

namespace popsentry {

namespace modPOP3Check {

POP3Session::POP3Session(
    pw::Winsock &winSock, const Messages &messages, bool bIgnorePOP3Errors, const QString &strConfName)
    : m_winSock(winSock), m_messages(messages), m_bIgnorePOP3Errors(bIgnorePOP3Errors), m_strConfName(strConfName)
{
    m_client.waits().vTimeOut = [this] { vTimeOut(); };
    m_client.waits().vError = [this](int number, const QString &description) { objWinSock_Error(number, description); };
}

void POP3Session::objWinSock_Error(int number, const QString &description)
{
    if (!m_bIgnorePOP3Errors)
        vBox(m_strConfName + QStringLiteral(":\n\rError ") + QString::number(number) + QStringLiteral(": '")
            + description + QLatin1Char('\''));
    m_iAbort = -1;
}

void POP3Session::vWritePOP3Record(
    modTMPStore::TMPRecord &record, const MailRecord &message, const QString &strMsgID, pw::LockedFile &file)
{
    record.strMsgID = strMsgID;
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

int POP3Session::iCheckPOP3Box(const QString &strServer, const QString &strPort, const QString &strUser,
    const QString &strPassword, int iCheckMode, const QString &strStoreFile, const QString &strKnownIDFile)
{
    m_lStoredCount = 0;
    m_iAbort = 0;

    modKnownIDs::KnownIDList knownIDs(modKnownIDs::KnownIDRules::popsentry());
    try {
        knownIDs.vLoadKnownIDs(strKnownIDFile);
    } catch (const pw::RuntimeError &) {
        // An unreadable list counts as empty: every message is new, nothing is lost.
    }

    // Closed (flushed and unlocked) on every way out, before the run writes the result;
    // a failure to write the gathered lines is this check's store-write failure.
    pw::LockedFile store = modTMPStore::openStoreForCheck(strStoreFile);
    bool bCompleted = false;
    const int result = iSession(strServer, strPort, strUser, strPassword, iCheckMode, knownIDs, store, bCompleted);
    store.close();
    if (bCompleted && iCheckMode == 1)
        knownIDs.vSaveKnownIDs(strKnownIDFile);
    return result;
}

int POP3Session::iSession(const QString &strServer, const QString &strPort, const QString &strUser,
    const QString &strPassword, int iCheckMode, modKnownIDs::KnownIDList &knownIDs, pw::LockedFile &store,
    bool &bCompleted)
{
    int result = m_bIgnorePOP3Errors ? 0 : -1;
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
    switch (m_client.eLogOn(strServer, port, strUser, strPassword)) {
    case POP3Client::LogOn::Done:
        break;
    case POP3Client::LogOn::UserFailed:
        // Out of step is no refusal: the name may be right.
        if (!m_bIgnorePOP3Errors && !m_client.bProtocolError())
            vBox(m_strConfName + QStringLiteral(":\n\r") + m_messages.strUserError_01 + strUser
                + m_messages.strUserError_02);
        return result;
    case POP3Client::LogOn::PasswordFailed:
        if (!m_bIgnorePOP3Errors && !m_client.bProtocolError())
            vBox(
                m_strConfName + QStringLiteral(":\n\r") + strUser + QStringLiteral(": ") + m_messages.strPasswordError);
        return result;
    default:
        return result;
    }

    QList<QByteArray> lines;
    if (!m_client.bList(lines))
        return result;
    // The count is the session's result, an int: a listing longer than that is counted as
    // the most it can hold.
    const int count = static_cast<int>(std::clamp<qsizetype>(lines.size() - 2, 0, std::numeric_limits<int>::max()));
    lines.clear();
    result = count;
    if (count > 0 && modCheckBlackList::bUseBlackList())
        modCheckBlackList::vLoadBlackLists();

    const bool bLoopDone = m_client.bHeaderLoop(count, [&](long, QByteArray &reply) {
        MailRecord message;
        message.strHeader = std::move(reply);
        ParseMailHeader(message, !m_bIgnorePOP3Errors);

        if (modCheckBlackList::bUseBlackList()) {
            const QString address = strBlackListAddress(message.strFrom);
            const QString subject = strDecode(message.strSubject);
            if (modCheckBlackList::bIsBlackListed(address, subject))
                return true;
        }
        // Once per message: without a Message-ID it is a digest of the whole header.
        const QString id = QString::fromUtf8(strGetMessageID(message.strHeader));
        if (iCheckMode == 1 && knownIDs.vntIsKnownID(id))
            return false;

        modTMPStore::TMPRecord record;
        vWritePOP3Record(record, message, id, store);
        return false;
    });
    // A session out of step ends as a failed header does: its deletions never committed.
    if (!bLoopDone || !m_client.bQuit())
        return count;
    bCompleted = true;
    return m_lStoredCount;
}

} // namespace modPOP3Check

} // namespace popsentry
