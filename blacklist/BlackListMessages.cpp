/*
 * Supplies the texts of the black-list editor: a fixed table of language keys and English
 * defaults, and the BlackListTable that holds the texts in use. The EMessage value is the index
 * into the fixed table, the stored defaults and the current texts alike. Each load call has
 * entries() tie key, default and text slot together and passes the list to MessageTable, which
 * works on the slots through pointers. The banner lines of the shared file take their defaults
 * from modCheckBlackList, so that they are defined in one place.
 */
#include "blacklist/BlackListMessages.h"

#include "common/MessageTable.h"
#include "common/modCheckBlackList.h"

#include <vector>

namespace shunbook {

namespace BlackListMessages {

namespace {

struct Text {
    const char *key;
    const char *english; // nullptr: a banner line, from the shared definition
};

// The rows must stand in the order of EMessage, since they are found by index alone: a row
// inserted here but not in the enum shifts every later text by one. A row missing at the end still
// compiles, but leaves a null key, and its null text would be taken for a banner line. %1 and %2
// mark the places for values filled in later.
const Text g_texts[MessageCount] = {
    {"BL_FormCaption", "Black list editor"},
    {"BL_cbUseBlackList", "Use local 'black list' when checking mailboxes"},
    {"BL_frmLocalList", "Local list"},
    {"BL_keyAdd", "Add"},
    {"BL_keyDel", "Delete"},
    {"BL_keyEdit", "Edit"},
    {"BL_keyClose", "Close"},
    {"BL_cbUseSharedList", "Use shared list"},
    {"BL_frmSharedList", "Shared list"},
    {"BL_lblSharedListFile", "Shared list file"},
    {"BL_WarningCaption", "Warning!"},
    {"BL_EraseWarning", "Are you sure you want to delete this record?"},
    {"BL_EMail", "E-Mail address"},
    {"BL_Subject", "Keywords"},
    {"BL_SLogOpenCaption", "Show filename"},
    {"BL_SLogOpenMask", "All files (*.*)|*.*"},
    {"BL_SaveSharedList",
        "You have not shown name of the file which would contain the shared list. Save shared list now?"},
    {"BL_MoveToSharedList", "Are you sure you want to MOVE this record to the shared list?"},
    {"BL_CopyToSharedList", "Are you sure you want to COPY this record to the shared list?"},
    {"BL_MoveToLocalList", "Are you sure you want to MOVE this record to the local list?"},
    {"BL_CopyToLocalList", "Are you sure you want to COPY this record to the local list?"},
    {"BL_LockedWarning",
        "Changes in the shared list are not currently available, as you do not have the right to change the "
        "shared list file, or this file is already opened in edit mode from the other workstation."},
    {"BL_SharedNote000", nullptr},
    {"BL_SharedNote001", nullptr},
    {"BL_SharedNote002", nullptr},
    {"BL_SharedNote003", nullptr},
    {"BL_SharedNote004", nullptr},
    {"BL_SharedNote005", nullptr},
    {"BL_SharedNote006", nullptr},
    {"BL_SharedNote007", nullptr},
    {"BL_AddItem2LL", "Add record to local 'black list'"},
    {"BL_AddItem2SL", "Add record to shared 'black list'"},
    {"BL_MailEMail", "E-Mail:"},
    {"BL_MailSubject", "Subject:"},
    {"BL_KeyEnter", "Enter"},
    {"BL_KeyCancel", "Cancel"},
    {"BL_JournalForeign",
        "The journal \"%1\" beside the shared list file was not made by the file's owner or by you, or others may "
        "change it. It is not used."},
    {"BL_JournalTooLarge", "The journal \"%1\" beside the shared list file is larger than %2 bytes. It is not used."},
    {"BL_JournalSetAside",
        "The shared list file \"%1\" was changed after a rewrite of it that did not finish. The file is used as it "
        "is; the journal of that rewrite, which holds the file's former content, was kept as \"%2\"."},
    {"BL_JournalDamaged",
        "The journal \"%1\" beside the shared list file is damaged, and the file may have been left half "
        "rewritten. The list is shown read-only: check it, then delete or move \"%1\" to edit the list again."},
    {"BL_NotCrashSafe",
        "No journal could be made beside the shared list file \"%1\", so it was written without one: had the "
        "writing been cut off, the file could have been left damaged."},
    {"BL_ReadOnlyUtf16",
        "The shared list file \"%1\" is UTF-16 text, which this editor cannot write back. It is shown read-only "
        "and will not be changed."},
    {"BL_LocalLockUnusable",
        "The local list is shown read-only: its edit lock in the registry folder cannot be used (%1)."},
    {"BL_LocalCountWrong",
        "The record count RecordsCount is %1, but records up to number %2 are stored: all of them are shown, "
        "and RecordsCount becomes the number of records when the list is saved."},
    {"BL_LocalListNotSaved", "The local list could not be saved: %1."},
    {"BL_SettingsNotSaved", "The settings could not be saved: the registry refused the value %1 (%2)."},
    {"BL_WindowStaysOpen",
        "The window stays open, so that nothing is lost: close it again to try once more (if that is refused "
        "too, it closes without these changes)."},
};

QByteArray defaultUtf8(EMessage id)
{
    if (g_texts[id].english)
        return QByteArray(g_texts[id].english);
    return modCheckBlackList::astrSharedNoteDefaults().value(id - SharedNote000).toUtf8();
}

} // namespace

QString strKey(EMessage id)
{
    return QString::fromLatin1(g_texts[id].key);
}

// Reads the fixed table and not a BlackListTable, so the result stays English whatever language
// file has been loaded.
QString strDefault(EMessage id)
{
    return QString::fromUtf8(defaultUtf8(id));
}

// The MessageTable:: prefix is needed in this and the next two loaders: the bare name would find
// the member itself.
void BlackListTable::vLoadDefaultMessages()
{
    MessageTable::vLoadDefaultMessages(entries());
}

// The entries point into m_defaults and m_texts, so they are valid only while this object lives,
// and the next call replaces the default bytes they refer to. That is why they are built afresh
// for each load and not stored; a copied table also never keeps pointers into its source.
std::vector<MessageTable::Entry> BlackListTable::entries()
{
    std::vector<MessageTable::Entry> table;
    for (std::size_t i = 0; i < MessageCount; ++i) {
        // The bytes are stored in the member first because defaultUtf8() returns a temporary: a
        // pointer taken straight from it would dangle before the list is used.
        m_defaults[i] = defaultUtf8(static_cast<EMessage>(i));
        table.push_back({g_texts[i].key, m_defaults[i].constData(), &m_texts[i]});
    }
    return table;
}

void BlackListTable::vLoadLanguageFile(const QString &strFile)
{
    MessageTable::vLoadLanguageFile(entries(), strFile);
}

void BlackListTable::vLoadMessages()
{
    MessageTable::vLoadMessages(entries());
}

// Gives the banner as currently loaded, so it may be translated, unlike
// modCheckBlackList::astrSharedNoteDefaults().
QStringList BlackListTable::astrSharedNotes() const
{
    QStringList lines;
    // Relies on the banner enumerators being consecutive and in line order; both ends are
    // included, which makes eight lines.
    for (int i = SharedNote000; i <= SharedNote007; ++i)
        lines << m_texts[static_cast<std::size_t>(i)];
    return lines;
}

} // namespace BlackListMessages

} // namespace shunbook
