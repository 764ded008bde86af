// The message table of the mailbox browser: every text it shows and the banner lines
// it writes at the head of a shared black-list file it writes from scratch. English
// defaults, replaced key by key from the language file; filled once at start-up.
#pragma once

#include <QString>

namespace boxglance {

namespace BrowserMessages {

enum EMessage {
    frmMailBoxView_strFormName,
    frmMailBoxView_strTimeOutWarning,
    frmMailBoxView_strDeleteWarning,
    frmMailBoxView_strVoidMailBox,
    frmMailBoxView_strUserError_01,
    frmMailBoxView_strUserError_02,
    frmMailBoxView_strPasswordError,
    frmMailBoxView_strDeleteError,
    frmMailBoxView_strKeyDeletemail,
    frmMailBoxView_strKeyViewHeader,
    frmMailBoxView_strKeyClose,
    frmMailBoxView_strSent,
    frmMailBoxView_strReceived,
    frmMailBoxView_strFrom,
    frmMailBoxView_strSubject,
    frmMailBoxView_strSize,
    frmHeaderView_strFormName,
    frmWaitingBox_strLblWaitingMsg01,
    frmWaitingBox_strLblWaitingMsg02,
    frmSelectConf_strLabSelectConf,
    frmSelectConf_strKeyCancel,
    frmSelectConf_strKeyOk,
    frmSelectConf_strAddToLL,
    frmSelectConf_strAddToSL,
    HV_AddItem2LL,
    HV_AddItem2SL,
    HV_EMail,
    HV_MailSubject,
    HV_KeyEnter,
    HV_KeyCancel,
    HV_LLRecordAdded,
    HV_SLRecordAdded,
    HV_LockedWarning,
    HV_SharedNote000, // the eight banner lines, in order
    HV_SharedNote007 = HV_SharedNote000 + 7,
    // The shared file's journals and writes without one; %1 a file name.
    HV_JournalForeign,
    HV_JournalTooLarge,
    HV_JournalSetAside,
    HV_JournalDamaged,
    HV_NotCrashSafe,
    HV_LLRecordNotAdded,
    HV_SLRecordNotAdded,
    MessageCount
};

// The language key and the English default of a slot.
QString strKey(EMessage id);
QString strDefault(EMessage id);

// Every slot back to its English default (and the common settings).
void vLoadDefaultMessages();
// Replaces every slot whose key the file gives with a non-empty value; a missing or
// unreadable file changes nothing.
void vLoadLanguageFile(const QString &strFileName);

// A slot's text as the table holds it now.
const QString &text(EMessage id);
// The eight banner lines.
QStringList astrSharedBanner();

} // namespace BrowserMessages

} // namespace boxglance
