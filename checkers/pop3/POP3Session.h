// One POP3 client session (USER, PASS, LIST, TOP, DELE, QUIT) over the socket
// control: the waits for replies, and the check of one mailbox.
#pragma once

#include "common/POP3Reply.h"
#include "common/modPOP3Header.h"
#include "common/modTMPStore.h"
#include "platform/Winsock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>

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

    bool WaitForOK();
    bool WaitForEndLIST();

    // Bounds of a wait and of one reply.
    void setReplyTimeout(std::chrono::milliseconds t) { m_replyTimeout = t; }
    static constexpr qsizetype kMaxReply = POP3Reply::kMaxReply;

private:
    void objWinSock_DataArrival(long bytesTotal);
    void objWinSock_Error(int number, const QString &description);
    void vSend(const QByteArray &line);
    void vTimeOut();
    void vBox(const QString &text);
    // The peer closed the connection, or it failed: no further data will come.
    bool bLinkGone() const;
    void vWritePOP3Record(
        modTMPStore::TMPRecord &record, const modPOP3Header::MailRecord &message, pw::LockedFile &file);

    pw::Winsock &m_winSock;
    const Messages &m_messages;
    bool m_bIgnorePOP3Errors;
    QString m_strConfName;
    int m_iAbort = 0;
    // Every byte received and not yet judged; a reply's bytes go once it is judged,
    // what follows it stays for the next wait.
    QByteArray m_strPending;
    // The whole current reply, for the caller of a multi-line wait.
    QByteArray m_strReplyBuffer;
    std::chrono::milliseconds m_replyTimeout{30000};
    int m_lStoredCount = 0;
};

} // namespace modPOP3Check
