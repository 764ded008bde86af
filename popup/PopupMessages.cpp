#include "PopupMessages.h"

#include "PopupPlatform.h"

#include <QFileInfo>

namespace PopupMessages {

namespace {

struct Entry {
    const char *key;
    const char *english;
};

const Entry g_entries[MessageCount] = {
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
    return QString::fromLatin1(g_entries[id].key);
}

QString strDefault(EMessage id)
{
    return QString::fromUtf8(g_entries[id].english);
}

void MessageTable::vLoadDefaultMessages()
{
    for (int i = 0; i < MessageCount; ++i)
        m_texts[static_cast<std::size_t>(i)] = strDefault(static_cast<EMessage>(i));
}

void MessageTable::vLoadLanguageFile(const QString &strFile)
{
    if (!QFileInfo::exists(strFile))
        return;
    const auto table = PopupPlatform::readLanguageFile(strFile);
    for (int i = 0; i < MessageCount; ++i) {
        const QString value = PopupPlatform::strLanguageValue(table, strKey(static_cast<EMessage>(i)));
        if (!value.isEmpty())
            m_texts[static_cast<std::size_t>(i)] = value;
    }
}

} // namespace PopupMessages
