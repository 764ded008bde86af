// The two simple-MAPI controls of the mail store: a session control that signs on to
// a mail profile and a messages control that fetches the Inbox of the profile's first
// store and reads or deletes its messages by index (oldest delivery first). Every
// failure raises pw::RuntimeError with a simple-MAPI number (see MailStoreErrors.h) and
// the control's name as source.
#pragma once

#include "platform/core/RuntimeError.h"
#include "platform/mailstore/MailStoreMessage.h"

#include <QString>
#include <memory>
#include <vector>

namespace pw::smapi {

class MAPISession {
public:
    MAPISession() = default;
    ~MAPISession();
    MAPISession(const MAPISession &) = delete;
    MAPISession &operator=(const MAPISession &) = delete;

    QString UserName() const { return m_userName; }
    void setUserName(const QString &name) { m_userName = name; }
    // Accepted and not checked: a profile is its user's own folders.
    QString Password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    // No dialog is ever shown.
    bool LogonUI() const { return m_logonUI; }
    void setLogonUI(bool on) { m_logonUI = on; }
    // At sign-on: moves the Inbox's new mail from new/ to cur/.
    bool DownloadMail() const { return m_downloadMail; }
    void setDownloadMail(bool on) { m_downloadMail = on; }

    // Signs on (again, when already signed on) and gives the session a new SessionID.
    void SignOn();
    // 0 while not signed on.
    long SessionID() const { return m_sessionId; }
    void SignOff();

private:
    QString m_userName;
    QString m_password;
    bool m_logonUI = true;
    bool m_downloadMail = true;
    long m_sessionId = 0;
};

class MAPIMessages {
public:
    long SessionID() const { return m_sessionId; }
    void setSessionID(long id) { m_sessionId = id; }
    bool FetchUnreadOnly() const { return m_fetchUnreadOnly; }
    void setFetchUnreadOnly(bool on) { m_fetchUnreadOnly = on; }

    // Lists the Inbox of the session's profile; MsgIndex becomes 0 (-1 when empty).
    void Fetch();
    long MsgCount() const { return static_cast<long>(m_messages.size()); }
    long MsgIndex() const { return m_index; }
    // Selects the current message: 0 to MsgCount - 1 (-1 selects none).
    void setMsgIndex(long index);

    // Members of the current message; with none selected: empty, false or 0.
    QString MsgID() const;
    bool MsgRead() const;
    // The sender's address with its type: "SMTP:" and the address.
    QString MsgOrigAddress();
    QString MsgOrigDisplayName();
    QString MsgSubject();
    // The delivery time as "YYYY/MM/DD HH:MM", local time.
    QString MsgDateReceived() const;
    long AttachmentCount();
    // Not the control's: the file of the current message (an empty entry with none
    // selected), so that a caller can later delete exactly that file.
    mailstore::MessageEntry MsgFile() const;

    // Action 0 deletes the current message at once; the messages after it move down
    // one index and MsgIndex stays, or goes to the new last message.
    void Delete(int action = 0);

private:
    mailstore::MessageFile *current();
    const mailstore::MessageFile *current() const;

    long m_sessionId = 0;
    bool m_fetchUnreadOnly = false;
    std::vector<mailstore::MessageFile> m_messages;
    long m_index = -1;
};

} // namespace pw::smapi
