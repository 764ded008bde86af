// xchgsentry: the run over the simple-MAPI profiles and the check of one Inbox. A
// check walks the Inbox from its last message to its first, deletes the black-listed
// messages and writes a store line for every unread message to report.
#pragma once

#include "checkers/smapi/frmSMAPI.h"
#include "common/modExchange.h"
#include "common/modTMPStore.h"
#include "platform/files/FileLock.h"

#include <QString>

namespace xchgsentry {

namespace modMAPICheck {

// The whole program; stopRequested is looked at between profiles.
void Main(bool (*stopRequested)() = nullptr);

// One check with the form's controls. strPassword is the profile's Password value as
// stored (enciphered). Gives, in check mode 0, the number of unread messages left
// after the deletions; otherwise the number of store lines written; -1 after a
// failure, which it has shown in a box headed by strConfName.
int vntCheckMAPIBox(frmSMAPI &form, const QString &strMAPIProfile, const QString &strPassword, bool bDownloadMail,
    const QString &strConfName, int iCheckMode, const QString &strStoreFile, const QString &strKnownIDFile);

// Fills the record from the messages control's current message, writes its line to
// the open store file and adds 1 to the count.
void vWriteMAPIRecord(
    modTMPStore::TMPRecord &record, pw::smapi::MAPIMessages &objMessages, int &lCount, pw::LockedFile &file);

// The address without its type: the text after the first ":", or the whole text.
using modExchange::strStripAddrType;

// The password for the session from the stored value: "" for "", the deciphered text
// for a value in the cipher's form. Raises a pw::RuntimeError (login failed) for a
// value kept in clear.
using modExchange::strSessionPassword;

// The text of the box of a failed check: the profile name, ":", LF, CR, the number,
// ": " and the error's description.
QString strCheckErrorText(const QString &strConfName, long lNumber, const QString &strDescription);

} // namespace modMAPICheck

} // namespace xchgsentry
