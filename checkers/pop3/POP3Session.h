// The check of one mailbox over one POP3 client session: the checker's boxes, what it
// deletes and the store lines it writes.
#pragma once

#include "common/POP3Client.h"
#include "common/modKnownIDs.h"
#include "common/modPOP3Header.h"
#include "common/modTMPStore.h"
#include "platform/net/Winsock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>

namespace popsentry {

namespace modPOP3Check {

// The checker's message table.
struct Messages {
    QString strTimeOutWarning = QStringLiteral("POP3 timeout!");
    QString strUserError_01 = QStringLiteral("Wrong name: ");
    QString strUserError_02 = QStringLiteral(".");
    QString strPasswordError = QStringLiteral("Wrong password.");
};

class POP3Session {
public:
    POP3Session(pw::Winsock &winSock, const Messages &messages, bool bIgnorePOP3Errors, const QString &strConfName);

    // One check of one mailbox; the result as the run reports it.
    int iCheckPOP3Box(const QString &strServer, const QString &strPort, const QString &strUser,
        const QString &strPassword, int iCheckMode, const QString &strStoreFile, const QString &strKnownIDFile);

    // Bounds of a wait and of one reply.
    void setReplyTimeout(std::chrono::milliseconds t) { m_client.waits().setReplyTimeout(t); }
    std::chrono::milliseconds replyTimeout() const { return m_client.waits().replyTimeout(); }
    static constexpr qsizetype kMaxReply = modPOP3Wait::ReplyWaits::kMaxReply;

private:
    void objWinSock_Error(int number, const QString &description);
    // From the connection to QUIT; bCompleted when it ran to its end.
    int iSession(const QString &strServer, const QString &strPort, const QString &strUser, const QString &strPassword,
        int iCheckMode, modKnownIDs::KnownIDList &knownIDs, pw::LockedFile &store, bool &bCompleted);
    void vTimeOut();
    void vBox(const QString &text);
    void vWritePOP3Record(modTMPStore::TMPRecord &record, const modPOP3Header::MailRecord &message,
        const QString &strMsgID, pw::LockedFile &file);

    pw::Winsock &m_winSock;
    const Messages &m_messages;
    bool m_bIgnorePOP3Errors;
    QString m_strConfName;
    int m_iAbort = 0;
    POP3Client::Session m_client{m_winSock, m_iAbort};
    int m_lStoredCount = 0;
};

} // namespace modPOP3Check

} // namespace popsentry
