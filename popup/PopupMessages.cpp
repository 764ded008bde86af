/*
 * Keeps the pop-up's texts: a constant table pairs each language key with its English text, and
 * PopupTable holds the texts in use. Loading passes the shared MessageTable functions a list of
 * key, default and destination.
 */
#include "popup/PopupMessages.h"

#include "common/MessageTable.h"

namespace newmailpane {

namespace PopupMessages {

namespace {

struct Text {
    const char *key;
    const char *english;
};

// Indexed by EMessage, so the order must match the enum. The \\n in the long texts is a backslash
// and an n, not a line break.
const Text g_texts[MessageCount] = {
    {"TMPview_WinCaption", "Have a new mail!"},
    {"TMPview_WaitMSG", "Loading messages list. Please, wait..."},
    {"TMPview_TotalNewMSG", "Total new messages: "},
    {"TMPview_From", "From"},
    {"TMPview_Subject", "Subject"},
    {"TMPview_Date", "Date"},
    {"TMPview_RunEMail", "Launch E-Mail client"},
    {"TMPview_KeyClose", "Close"},
    {"TMPView_DWCaption", "ATTENTION!"},
    {"TMPView_DWMessage01",
        "Your mail box contains one or several messages with potentially dangerous file attachments (these "
        "messages are indicated with red colour on yellow field)!\\n\\nPlease remember that files attached to "
        "e-mail messages may contain destructive elements (as troyans, viruses, etc.). Files considered as "
        "potentially dangerous:\\n - executable files (COM,EXE)\\n - batch files (BAT,CMD)\\n - scripts (VBS, "
        "JS)\\n - MS Word (DOC) and MS Excel (XLS) documents \\nand some others.\\n\\n"},
    {"TMPView_DWMessage02",
        "What to do when such warning is received:\\n\\n - If it is possible, try to delete the message under "
        "suspect WITHOUT OPENING it.\\n - Never open documents received from the unknown sender!\\n - If the "
        "message is under suspicion, contact your administrator immediately."},
};

} // namespace

QString strKey(EMessage id)
{
    return QString::fromLatin1(g_texts[id].key);
}

// Reads the constant table, so a loaded language file does not change the result.
QString strDefault(EMessage id)
{
    return QString::fromUtf8(g_texts[id].english);
}

// The entries point into this object's m_texts. They are built for each call, so a copied
// PopupTable fills its own texts.
std::array<MessageTable::Entry, MessageCount> PopupTable::entries()
{
    std::array<MessageTable::Entry, MessageCount> table;
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {g_texts[i].key, g_texts[i].english, &m_texts[i]};
    return table;
}

void PopupTable::vLoadDefaultMessages()
{
    MessageTable::vLoadDefaultMessages(entries());
}

// When changing language, load the defaults first, or texts the new file lacks stay in the
// previous language.
void PopupTable::vLoadLanguageFile(const QString &strFile)
{
    MessageTable::vLoadLanguageFile(entries(), strFile);
}

} // namespace PopupMessages

} // namespace newmailpane
