// The messages of one Maildir folder (new/ and cur/). A message's id is the unique part
// of its file name, before the ":" that starts the info ("2," and the flags); it is
// unread while it is in new/ or has no S flag.
#pragma once

#include "platform/mailstore/MailStoreErrors.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pw::mailstore {

struct MessageEntry {
    QString id;
    QString path;
    bool unread = true;
    std::int64_t size = 0;
    std::int64_t mtime = 0; // seconds since the epoch: the delivery time, as Dovecot keeps it
};

// Whether the folder is a Maildir (has cur/ and new/).
bool isMaildir(const QString &folder);

// The id part of a message file name.
QString messageIdOfFileName(const QString &fileName);

// Whether a text may be a message id: not empty, no ":" and no "/".
bool isValidMessageId(const QString &id);

// Every message of the folder, oldest delivery first (ties by id). Throws StoreFailure
// when the folder cannot be listed (StoreMissing when it is not a Maildir).
std::vector<MessageEntry> listMessages(const QString &folder);

// The message with this id, wherever its flags have moved it; nothing when none.
std::optional<MessageEntry> findMessage(const QString &folder, const QString &id);

// Removes the message file; when a mail client renamed it meanwhile, the renamed
// file. Throws StoreFailure (Vanished when it is gone).
void removeMessage(const QString &folder, const MessageEntry &entry);

// Moves every message of new/ to cur/, adding the empty info ":2,", as a mail client
// does when it has seen the new mail. Returns how many moved.
int moveNewToCur(const QString &folder);

} // namespace pw::mailstore
