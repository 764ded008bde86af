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
    // Which file the listing found. A mail client's renaming keeps all three; a file put
    // in its place under the same name has another inode, or, where the number of a
    // deleted one was given again, hardly the same time to the nanosecond and size.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtimeNs = 0;
};

// Whether two entries are the same file, not only the same id.
bool isSameFile(const MessageEntry &a, const MessageEntry &b);

// Whether the entry's path still holds the entry's file.
bool isAtItsPath(const MessageEntry &entry);

// Whether the folder is a Maildir (has cur/ and new/).
bool isMaildir(const QString &folder);

// The id part of a message file name.
QString messageIdOfFileName(const QString &fileName);

// Whether a text may be a message id: not empty, no ":" and no "/".
bool isValidMessageId(const QString &id);

// Every message of the folder, oldest delivery first (ties by id). Throws StoreFailure
// when the folder cannot be listed (StoreMissing when it is not a Maildir).
std::vector<MessageEntry> listMessages(const QString &folder);

// Every file of the folder with this id: one folder may hold several (a copy in new/
// beside the file in cur/), each a message of its own.
std::vector<MessageEntry> messagesWithId(const QString &folder, const QString &id);

// The entry's own file wherever a mail client's renaming (new flags, new/ to cur/) has
// moved it within the folder; nothing when it is gone or was replaced.
std::optional<MessageEntry> findMovedMessage(const QString &folder, const MessageEntry &entry);

// Removes exactly the entry's file: at its path while that is still the file, else where
// a mail client renamed it. Never another file of the same id. Throws StoreFailure
// (Vanished when the file is gone or another stands in its place).
void removeMessage(const QString &folder, const MessageEntry &entry);

// Moves every message of new/ to cur/, adding the empty info ":2,", as a mail client
// does when it has seen the new mail. Returns how many moved.
int moveNewToCur(const QString &folder);

} // namespace pw::mailstore
