// One message file as both mail interfaces see it. Its members are read lazily: the
// listing gives the id, the flags, the size and the delivery time; the headers are
// parsed alone the first time a header member is read, and the MIME structure only for
// its text and attachments (a large message from the file, never held whole). A file that a mail client renamed
// meanwhile (new flags, new/ to cur/) is found again by its id and file identity.
#pragma once

#include "platform/mailstore/MailStoreMaildir.h"
#include "platform/mailstore/MailStoreMime.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace pw::mailstore {

class MessageFile {
public:
    MessageFile(QString storeId, QString folder, MessageEntry entry);

    const QString &id() const { return m_entry.id; }
    const QString &storeId() const { return m_storeId; }
    // The file as last found: its path follows a mail client's renaming.
    const MessageEntry &entry() const { return m_entry; }
    bool unread() const { return m_entry.unread; }
    std::int64_t size() const { return m_entry.size; }
    QDateTime timeReceived() const;
    bool deleted() const { return m_deleted; }

    // These throw StoreFailure when the file cannot be read (Vanished when it is gone)
    // and after remove().
    const HeaderData &headers();
    const BodyData &body();
    // The attachments alone: the text is not decoded for them.
    const std::vector<AttachmentData> &attachments();
    // Removes the file at once: this file, never another of the same id.
    void remove();
    // Drops what was parsed; it is read again when asked for.
    void forget();

    // Raises StoreFailure (Vanished) once the message was removed.
    void requireNotDeleted() const;

private:
    // Runs read on the file's path; when a mail client renamed the file meanwhile, on
    // its new path.
    template <typename Read> auto onFile(Read &&read);

    QString m_storeId;
    QString m_folder;
    MessageEntry m_entry;
    QByteArray m_raw; // a small message read whole for its headers, kept for its body
    std::optional<HeaderData> m_headers;
    std::optional<BodyData> m_body;
    bool m_bodyHasText = false;
    bool m_deleted = false;
};

} // namespace pw::mailstore
