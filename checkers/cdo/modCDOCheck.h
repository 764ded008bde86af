// cdosentry: the run over the CDO profiles and the check of one Exchange folder.
// A check deletes the black-listed messages of the folder and writes a store line
// for every unread message to report, marking those with a dangerous attachment.
#pragma once

#include "common/modExchange.h"
#include "common/modTMPStore.h"
#include "platform/files/FileLock.h"
#include "platform/mailstore/MailStoreCdo.h"

#include <QString>

namespace cdosentry {

namespace modCDOCheck {

// The whole program; stopRequested is looked at between profiles.
void Main(bool (*stopRequested)() = nullptr);

// One check of one folder (the Inbox when strFolderID is empty, else the folder id,
// ":" and the store id). Gives the number of store lines written, or -1 after a
// failure, which it has shown in a box headed by strConfName.
int vntCheckCDOBox(const QString &strMAPIProfile, const QString &strFolderID, const QString &strConfName,
    int iCheckMode, const QString &strStoreFile, const QString &strKnownIDFile);

// Fills the record from the message, writes its line to the open store file and
// adds 1 to the count.
void vWriteCDORecord(modTMPStore::TMPRecord &record, pw::cdo::Message &message, int &lCount, pw::LockedFile &file);

// Up to three non-empty lines of the text, each cut to 150 characters; a text of
// one line whole.
QString strBodyExcerpt(const QString &strText);

// The long file name of a file-data attachment; empty for any other attachment.
QString strGetAttachFileName(const pw::cdo::Attachment &attachment);

// The text after the last "."; a name without "." whole.
QString strGetFileExt(const QString &strName);

// Whether the installation's ExtList names the extension (any letter case).
bool bIsDangerousExt(const QString &strExt);

// The text of the box of a failed check: the profile name, ":", LF, CR, the number
// (a leading blank when it is not negative), ": " and the standard text.
using modExchange::strCheckErrorText;

} // namespace modCDOCheck

} // namespace cdosentry
