// Small helpers of the programs that read Exchange mailboxes through the mail-store
// stand-in: the CDO checker, the simple-MAPI checker and the mailbox browser.
#pragma once

#include "platform/MailStoreCdo.h"
#include "platform/RuntimeError.h"

#include <QString>
#include <memory>

namespace modExchange {

// The address without its type: the text after the first ":", or the whole text.
QString strStripAddrType(const QString &strAddress);

// The password for a simple-MAPI session from the stored value: "" for "", the
// deciphered text for a value in the cipher's form. Raises a pw::RuntimeError (login
// failed) for a value kept in clear.
QString strSessionPassword(const QString &strStored);

// The text of an Exchange error box: the profile name, ":", LF, CR, the number (a
// leading blank when it is not negative), ": " and the text.
QString strCheckErrorText(const QString &strConfName, long lNumber, const QString &strText);

// The standard text of the error's number; the error's own description for a number
// that has none (the runtime's own errors).
QString strStandardErrorText(const pw::RuntimeError &error);

// The Inbox for an empty folder identifier, else the folder named by the folder id,
// ":" and the store id. Raises subscript out of range for an identifier without ":".
std::shared_ptr<pw::cdo::Folder> objOpenFolder(const pw::cdo::Session &session, const QString &strFolderID);

// What both Exchange checkers read of profile n; each reads its own further values.
struct CheckValues {
    QString strMAPIProfile; // UserName<n>
    int iCheckMode = 0; // CheckMode<n>
    QString strStoreFile; // TMPStorage<n>
    QString strKnownIDFile; // TMPStorageBis<n>
};
// Raises a pw::RuntimeError for a check mode that is no number.
CheckValues profileCheckValues(long n);

} // namespace modExchange
