/*
 * Keeps the browser's texts in g_table, one string for each EMessage slot, next to the fixed keys
 * and English defaults in g_texts. The enum value is the index into both arrays. The two loaders
 * pass MessageTable entries that point into g_table, so the strings are replaced in place. Load
 * the defaults first and the language file after them, as the defaults reset every slot. Until the
 * first load, text returns empty strings.
 */
#include "browser/BrowserMessages.h"

#include "common/MessageTable.h"
#include "common/modCheckBlackList.h"

#include <QStringList>
#include <array>

namespace boxglance {

namespace BrowserMessages {

namespace {

// Holds bare pointers and owns nothing, so whatever they point to must last as long as the table.
struct Text {
    const char *key;
    const char *english;
};

// The banner's English defaults, defined once in common for the browser and the editor.
const char *bannerDefault(int i)
{
    // The static array keeps the UTF-8 bytes alive for the pointers stored in g_texts; the data of
    // a temporary QByteArray would be gone at once. Being local, it is filled on the first call,
    // which comes while g_texts itself is being initialised.
    static const std::array<QByteArray, 8> lines = [] {
        std::array<QByteArray, 8> out;
        const QStringList defaults = modCheckBlackList::astrSharedNoteDefaults();
        // value() gives an empty string past the end, so a shorter list of defaults yields empty
        // lines here.
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = defaults.value(static_cast<qsizetype>(k)).toUtf8();
        return out;
    }();
    // The index is not checked: i must be from 0 to 7.
    return lines[static_cast<std::size_t>(i)].constData();
}

// The rows must stand in the order of EMessage. The compiler does not notice two swapped rows, and
// a missing one would shift those after it and leave null pointers at the end. The banner rows
// begin at index 33 and end at 40, so HV_JournalForeign has to be row 41.
const Text g_texts[MessageCount] = {
    {"frmMailBoxView_MSG_strFormName", "Mailbox contents"},
    {"frmMailBoxView_MSG_strTimeOutWarning", "POP3 timeout!"},
    {"frmMailBoxView_MSG_strDeleteWarning", "Are you sure you want to delete the selected messages?"},
    {"frmMailBoxView_MSG_strVoidMailBox", "No messages in this mailbox."},
    {"frmMailBoxView_MSG_strUserError_01", "Wrong name: "},
    {"frmMailBoxView_MSG_strUserError_02", "."},
    {"frmMailBoxView_MSG_strPasswordError", "Wrong password."},
    {"frmMailBoxView_MSG_strDeleteError", "Cannot delete messages from mailbox!"},
    {"frmMailBoxView_MSG_strKeyDeletemail", "Delete"},
    {"frmMailBoxView_MSG_strKeyViewHeader", "Show header"},
    {"frmMailBoxView_MSG_strKeyClose", "Close"},
    {"frmMailBoxView_MSG_strSent", "Sent"},
    {"frmMailBoxView_MSG_strReceived", "Received"},
    {"frmMailBoxView_MSG_strFrom", "From"},
    {"frmMailBoxView_MSG_strSubject", "Subject"},
    {"frmMailBoxView_MSG_strSize", "Size"},
    {"frmHeaderView_MSG_strFormName", "Message header"},
    {"frmWaitingBox_MSG_strLblWaitingMsg01", "Downloading mailbox contents."},
    {"frmWaitingBox_MSG_strLblWaitingMsg02", "Please, wait..."},
    {"frmSelectConf_MSG_strLabSelectConf", "Select configuration:"},
    {"frmSelectConf_MSG_strKeyCancel", "Cancel"},
    {"frmSelectConf_MSG_strKeyOk", "OK"},
    {"frmSelectConf_MSG_strAddToLL", "Add to local 'black list'"},
    {"frmSelectConf_MSG_strAddToSL", "Add to shared 'black list'"},
    {"HV_AddItem2LL", "Add record to local 'black list'"},
    {"HV_AddItem2SL", "Add record to shared 'black list'"},
    {"HV_EMail", "E-Mail:"},
    {"HV_MailSubject", "Subject:"},
    {"HV_KeyEnter", "Enter"},
    {"HV_KeyCancel", "Cancel"},
    {"HV_LLRecordAdded", "New record successfully added to local 'black list'."},
    {"HV_SLRecordAdded", "New record successfully added to shared 'black list'."},
    {"HV_LockedWarning",
        "Changes in the shared list are not currently available, as you do not have the right to change the "
        "shared list file, or this file is already opened in edit mode from the other workstation."},
    {"HV_SharedNote000", bannerDefault(0)},
    {"HV_SharedNote001", bannerDefault(1)},
    {"HV_SharedNote002", bannerDefault(2)},
    {"HV_SharedNote003", bannerDefault(3)},
    {"HV_SharedNote004", bannerDefault(4)},
    {"HV_SharedNote005", bannerDefault(5)},
    {"HV_SharedNote006", bannerDefault(6)},
    {"HV_SharedNote007", bannerDefault(7)},
    {"HV_JournalForeign",
        "The journal \"%1\" beside the shared list file was not made by the file's owner or by you, or others may "
        "change it. It is not used."},
    {"HV_JournalTooLarge", "The journal \"%1\" beside the shared list file is larger than %2 bytes. It is not used."},
    {"HV_JournalSetAside",
        "The shared list file \"%1\" was changed after a rewrite of it that did not finish. The file is used as it "
        "is; the journal of that rewrite, which holds the file's former content, was kept as \"%2\"."},
    {"HV_JournalDamaged",
        "The journal \"%1\" beside the shared list file is damaged, and the file may have been left half "
        "rewritten. No record was added: check the list, then delete or move \"%1\"."},
    {"HV_NotCrashSafe",
        "No journal could be made beside the shared list file \"%1\", so it was written without one: had the "
        "writing been cut off, the file could have been left damaged."},
    {"HV_LLRecordNotAdded", "The record was not written to the local 'black list'."},
    {"HV_SLRecordNotAdded", "The record was not written to the shared 'black list': %1."},
};

// The program's texts, in the language chosen; every window of the browser reads them here.
std::array<QString, MessageCount> g_table;

// Returned by value, but each entry points at a string in g_table, which outlives the returned
// array. Writing through an entry therefore changes what text returns.
std::array<MessageTable::Entry, MessageCount> entries()
{
    std::array<MessageTable::Entry, MessageCount> table;
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {g_texts[i].key, g_texts[i].english, &g_table[i]};
    return table;
}

} // namespace

QString strKey(EMessage id)
{
    return QString::fromLatin1(g_texts[id].key);
}

QString strDefault(EMessage id)
{
    // Decoded as UTF-8 because bannerDefault encodes its lines that way; the other defaults are
    // plain ASCII, which reads the same.
    return QString::fromUtf8(g_texts[id].english);
}

void vLoadDefaultMessages()
{
    MessageTable::vLoadDefaultMessages(entries());
}

void vLoadLanguageFile(const QString &strFileName)
{
    MessageTable::vLoadLanguageFile(entries(), strFileName);
}

const QString &text(EMessage id)
{
    // Returns a reference into the table, so a caller that keeps it sees the new text after a
    // later load. The id must be below MessageCount, as the index is not checked.
    return g_table[static_cast<std::size_t>(id)];
}

QStringList astrSharedBanner()
{
    QStringList banner;
    // The enum names only the first and last banner slots, so the six between them are reached by
    // counting and casting. Reading through text gives the lines in the language loaded at the
    // time of the call.
    for (int i = HV_SharedNote000; i <= HV_SharedNote007; ++i)
        banner << text(static_cast<EMessage>(i));
    return banner;
}

} // namespace BrowserMessages

} // namespace boxglance
