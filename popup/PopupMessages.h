// The message table of the new-mail pop-up: English defaults, replaced key by key
// from the language file.
#pragma once

#include "common/MessageTable.h"

#include <QString>
#include <array>

namespace newmailpane {

namespace PopupMessages {

enum EMessage {
    WinCaption,
    WaitMSG,
    TotalNewMSG,
    From,
    Subject,
    Date,
    RunEMail,
    KeyClose,
    DWCaption,
    DWMessage01,
    DWMessage02,
    MessageCount
};

// The language key of a text.
QString strKey(EMessage id);
// The built-in English text.
QString strDefault(EMessage id);

class PopupTable {
public:
    PopupTable() { vLoadDefaultMessages(); }

    // Every text back to its English default (and the common settings).
    void vLoadDefaultMessages();
    // Replaces every text whose key the file gives with a non-empty value; a file
    // that does not exist or cannot be read changes nothing.
    void vLoadLanguageFile(const QString &strFile);

    const QString &text(EMessage id) const { return m_texts[static_cast<std::size_t>(id)]; }

private:
    std::array<MessageTable::Entry, MessageCount> entries();

    std::array<QString, MessageCount> m_texts;
};

} // namespace PopupMessages

} // namespace newmailpane
