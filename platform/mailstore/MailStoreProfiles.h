// Mail profiles of the mail-store stand-in. A profile is a subkey of the mail-profile
// list key (HKEY_CURRENT_USER); its REG_SZ values Store1, Store2, ... name the Maildir++
// roots of its information stores, Store1Name, ... their display names (default: the
// folder's base name). Store1 is the default store, whose root is the Inbox.
#pragma once

#include "platform/mailstore/MailStoreErrors.h"

#include <QString>
#include <vector>

namespace pw::mailstore {

inline const QString mailProfilesKey
    = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles");

struct StoreInfo {
    QString id; // stable: derived from the root's absolute path, never holds ":"
    QString name;
    QString root; // absolute, cleaned path of the Maildir++ root
};

// The stores of a profile in the order of their numbers. Throws StoreFailure
// (LogonFailed) for an empty or unknown profile name and a profile without stores.
std::vector<StoreInfo> profileStores(const QString &profileName);

// The store id of a Maildir++ root.
QString storeIdForRoot(const QString &root);

} // namespace pw::mailstore
