// The message table of the black-list editor: English defaults, replaced key by key
// from the language file.
#pragma once

#include "common/MessageTable.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace shunbook {

namespace BlackListMessages {

enum EMessage {
    FormCaption,
    cbUseBlackList,
    frmLocalList,
    keyAdd,
    keyDel,
    keyEdit,
    keyClose,
    cbUseSharedList,
    frmSharedList,
    lblSharedListFile,
    WarningCaption,
    EraseWarning,
    EMail,
    Subject,
    SLogOpenCaption,
    SLogOpenMask,
    SaveSharedList,
    MoveToSharedList,
    CopyToSharedList,
    MoveToLocalList,
    CopyToLocalList,
    LockedWarning,
    SharedNote000,
    SharedNote001,
    SharedNote002,
    SharedNote003,
    SharedNote004,
    SharedNote005,
    SharedNote006,
    SharedNote007,
    AddItem2LL,
    AddItem2SL,
    MailEMail,
    MailSubject,
    KeyEnter,
    KeyCancel,
    // The shared file's journals and writes without one; %1 a file name.
    JournalForeign,
    JournalTooLarge,
    JournalSetAside,
    JournalDamaged,
    NotCrashSafe,
    ReadOnlyUtf16,
    LocalLockUnusable,
    LocalCountWrong,
    LocalListNotSaved,
    SettingsNotSaved,
    WindowStaysOpen,
    MessageCount
};

// The language key of a text.
QString strKey(EMessage id);
// The built-in English text.
QString strDefault(EMessage id);

class BlackListTable {
public:
    BlackListTable() { vLoadDefaultMessages(); }

    // Every text back to its English default (and the common settings).
    void vLoadDefaultMessages();
    // Replaces every text whose key the file gives with a non-empty value; a file
    // that does not exist or cannot be read changes nothing.
    void vLoadLanguageFile(const QString &strFile);
    // Defaults, then the language file of ExternLang when one is chosen and exists.
    void vLoadMessages();

    const QString &text(EMessage id) const { return m_texts[static_cast<std::size_t>(id)]; }
    // The eight banner lines of the shared file.
    QStringList astrSharedNotes() const;

private:
    std::vector<MessageTable::Entry> entries();

    std::array<QString, MessageCount> m_texts;
    std::array<QByteArray, MessageCount> m_defaults; // UTF-8, kept for the table's entries
};

} // namespace BlackListMessages

} // namespace shunbook
