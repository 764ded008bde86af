// The folder tree of a store. The top of the store holds the Inbox (the Maildir++ root)
// and the top-level Maildir++ folders beside it, as an IMAP server shows them; a folder
// ".Work.Sub" is the folder "Sub" inside "Work". Folder ids never hold ":".
#pragma once

#include "platform/mailstore/MailStoreProfiles.h"

#include <QString>
#include <vector>

namespace pw::mailstore {

inline const QString inboxFolderId = QStringLiteral("INBOX");
inline const QString topFolderId = QStringLiteral("ROOT");

struct FolderNode {
    QString id;
    QString name;
    QString path; // the Maildir; empty for the top of the store and a parent without a folder of its own
    std::vector<FolderNode> children;
};

// The top of the store with every folder below it. Throws StoreFailure (StoreMissing)
// when the store's root is not a Maildir.
FolderNode storeTree(const StoreInfo &store);

// The folder with this id (without its children for the Inbox). Throws StoreFailure:
// InvalidId for an empty id or one with ":", NotFound for an unknown one.
FolderNode findFolder(const StoreInfo &store, const QString &id);

// A Maildir++ folder name as the user reads it: IMAP's modified UTF-7 decoded.
QString decodeMailboxName(const QString &encoded);

} // namespace pw::mailstore
