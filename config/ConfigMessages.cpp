/*
 * Holds the fixed keys and English texts in one constant table and the texts now in force in a
 * parallel array, both indexed by EMsg. Loading goes through entries(), which pairs each key and
 * default with the address of its current text and passes the result to the shared MessageTable
 * code; reading goes straight to the current array through msg(). A load has to come before the
 * first msg() call that should give a text. The current texts are plain shared state without a
 * lock, so loads and reads have to be kept apart if threads are used.
 */
#include "config/ConfigMessages.h"

#include "common/MessageTable.h"

#include <array>

namespace setupdesk {

namespace ConfigMessages {

namespace {

// One row of the table below. The row's position is its identity: row 0 belongs to
// ConfigWin_FormCaption, row 1 to ConfigWin_ConfNum, and so on, so a new text needs its enumerator
// and its row at the same position. The compiler rejects too many rows, but not two swapped ones,
// which would show the wrong text, nor a missing one, which would leave null pointers in the last
// row. Both members point to string literals, so nothing here is owned or freed.
struct Text {
    const char *key;
    const char *english;
};

// A written "\\n" is the two characters backslash and n: the windows turn it into a line break.
const Text g_texts[MessageCount] = {
    {"ConfigWin_FormCaption", "Postwarden configuration"},
    {"ConfigWin_ConfNum", "Postwarden profile:"},
    {"ConfigWin_NewConfTip", "Create new E-Mail configuration"},
    {"ConfigWin_DelConfTip", "Delete current E-Mail configuration"},
    {"ConfigWin_StopConf", "Enable/disable current E-Mail configuration checking"},
    {"ConfigWin_ConfName", "Configuration name:"},
    {"ConfigWin_EServType", "E-Mail server type:"},
    {"ConfigWin_UserName", "Name:"},
    {"ConfigWin_SelectProfTip", "Select MS Exchange profile for checking"},
    {"ConfigWin_DefProfTip", "Select default MS Exchange profile"},
    {"ConfigWin_UserPassword", "Password:"},
    {"ConfigWin_InetServer", "E-Mail server:"},
    {"ConfigWin_InetPort", "Port:"},
    {"ConfigWin_ExFolder", "Check MS Exchange folder:"},
    {"ConfigWin_InBoxFolder", "Inbox"},
    {"ConfigWin_ExFolderTip", "Select folder for checking"},
    {"ConfigWin_EClient", "E-Mail client:"},
    {"ConfigWin_EClientTip", "Select E-Mail client for this configuration"},
    {"ConfigWin_WhTime", "Mail box check frequency (in seconds):"},
    {"ConfigWin_Alarm", "Play a signal when receiving new mail:"},
    {"ConfigWin_PCSpk", "Use PC speaker"},
    {"ConfigWin_SoundCard", "Use sound card"},
    {"ConfigWin_WavFile", "Audio file name:"},
    {"ConfigWin_SelectWav", "Select audio file for alarm event"},
    {"ConfigWin_PlayWav", "Test audio file"},
    {"ConfigWin_PopupWin", "Combine sound signal with floating window appearance"},
    {"ConfigWin_RunEClient", "Start E-Mail client when receiving new message"},
    {"ConfigWin_WaitEClient", "Wait while E-Mail client finished its work"},
    {"ConfigWin_RunAtStartup", "Run Postwarden at startup"},
    {"ConfigWin_ExternLang", "Use external language file:"},
    {"ConfigWin_ExternLangNO", "No"},
    {"ConfigWin_Help", "Help"},
    {"ConfigWin_Ok", "OK"},
    {"ConfigWin_OkTip", "Save and exit"},
    {"ConfigWin_ShowExProfile", "Show MS Exchange profiles"},
    {"ConfigWin_ExClient", "Default MS Exchange client:"},
    {"ConfigWin_SelectExClient", "Select default MS Exchange client"},
    {"ConfigWin_CheckAtStartup", "Check all Postwarden profiles at startup"},
    {"ConfigWin_CheckModeLBL", "Indication mode:"},
    {"ConfigWin_RASDependent", "Check only when the RAS-connection is active"},
    {"ConfigWin_UnreadMode", "Show unread messages"},
    {"ConfigWin_NewMode", "Show new messages"},
    {"ConfigWin_UserNameEx", "MS Exchange profile name: "},
    {"ConfigWin_SelectOEProfTip", "Select MS OutlookExpress account for checking"},
    {"ConfigWin_DefOEProfTip", "Select default MS OutlookExpress account"},
    {"NewConfDefName", "New configuration"},
    {"DelProfWarning", "WARNING! Do you really want to delete this configuration?"},
    {"ConfigWin_UseWizardMSG",
        "Do you want to use profile creating wizard?\\n\\nThis wizard allows you to create new Postwarden mail "
        "profile in a quick and easy way.\\n"},
    {"ProfileNotFound", "Default Microsoft Exchange profile not found!"},
    {"EClientDlg", "Please, select your E-Mail client program"},
    {"EClientMask", "Programs |*.exe;*.com|All files (*.*)|*.*"},
    {"WavDlg", "Please, select audio file"},
    {"WavMask", "Audio file |*.wav;|All files (*.*)|*.*"},
    {"EClientWarningA", "WARNING!"},
    {"EClientWarningB",
        "In case of activation of this menu item after the launch of external e-mail client application, "
        "Postwarden will wait for its completion. You CANNOT check mailboxes while the external e-mail client "
        "application is active!"},
    {"EClientWarningC", "Continue program operation in this mode?"},
    {"SelectProfile_WinCaption", "Please, select MS Exchange configuration"},
    {"SelectProfile_StdProftext", "Default MS Exchange configuration:"},
    {"ConfigWin_SelectOEProfile", "Please, select MS OutlookExpress configuration"},
    {"ConfigWin_StdOEProfText", "Default MS OutlookExpress configuration:"},
    {"SelectProfile_Select", "Select"},
    {"SelectProfile_Cancel", "Cancel"},
    {"strToolBar", "Please, select MS Exchange folder for checking..."},
    {"strSelect", "Select folder"},
    {"strWarning", "You cannot select root folder! Please, select a folder from a lower level..."},
    {"strUnavailableWarning",
        "This folder is not currently available. For more information, please contact your post office "
        "administrator..."},
    {"strNoProfile", "Please, select MS Exchange profile first!"},
    {"strWhiteLabelConnectA", "Connecting to MS Exchange server and downloading folders list. Please, wait..."},
    {"frmProfWiz_Previous", "< Previous"},
    {"frmProfWiz_Next", "Next >"},
    {"frmProfWiz_Finish", "Cancel"},
    {"frmProfWiz_Logo", "Postwarden"},
    {"frmProfWiz_SubLogo", "Amber Tide!"},
    {"frmProfWiz_WelcomeMSG",
        "Welcome!\\n\\nThis wizard allows you to create new Postwarden mail profile in a quick and easy way."
        "\\n\\nYou can abandon the creation at any moment with the [Cancel] button at the bottom right of this "
        "window. To go on, press the [Next >] button at the bottom left."},
    {"frmProfWiz_EMailTypeMSG001",
        "Please indicate type of e-mail you want to use in this configuration. You can select the following "
        "types:\\n\\n"},
    {"frmProfWiz_EMailTypeMSG002",
        "1.        'Local Exchange server via CDO' - select this option if your mail box is on Microsoft Exchange "
        "(versions 5.0 and higher) server. This is the best way to check an Exchange mail box: any folder can be "
        "checked, public folders included.\\n\\n"},
    {"frmProfWiz_EMailTypeMSG003",
        "2.        'Local Exchange server via MAPI' - select this option if your mail box is on Microsoft Exchange "
        "server of version 4 or below. Only the Inbox can be checked.\\n\\n"},
    {"frmProfWiz_EMailTypeMSG004",
        "3.        'Remote Exchange server via MAPI' - this is a version of the second option for remote users. "
        "Incoming mail is moved into your local Inbox; use it with a dial-up connection or an external "
        "connector.\\n\\n"},
    {"frmProfWiz_EMailTypeMSG005",
        "4.        'Internet mail server via POP3' - use this option if you want to check your mail box in the "
        "Internet. The POP3 protocol is used, so a TCP/IP connection is needed."},
    {"frmProfWiz_SelectProfileMSG",
        "Select profile MS Exchange. A profile names the mail stores of your mail system and the way to reach "
        "them. Type the name of an existing profile, or pick it with the buttons to the right of the field."},
    {"frmProfWiz_ProfPswdMSG",
        "When connecting to the remote network via dial-up connection, you may need to enter (not necessarily) a "
        "password to your MS Exchange profile.\\nPlease, enter it if necessary..."},
    {"frmProfWiz_ProfileErrorMSG",
        "WARNING!\\n\\nThere are no created MS Exchange profiles in your system. Create a mail profile first "
        "(with the Mail settings of your system), then run this wizard again."},
    {"frmProfWiz_SelectFolderMSG01",
        "Select name of the folder which you want to check. The Inbox is checked by default; any folder you may "
        "read can be chosen with the green-ticked button.\\n\\n"},
    {"frmProfWiz_SelectFolderMSG02",
        "--> If you want to check several MS Exchange folders simultaneously, you will need several Postwarden "
        "profiles - one for each folder. Users of Outlook 9x/2000 need the updated Collaboration Data Objects "
        "library 1.2.1."},
    {"frmProfWiz_SelectEClientMSG01",
        "Select the mail client you use. The program depends on your kind of mail system: an Internet mail client "
        "for POP3, an Exchange client or Outlook for MAPI and CDO."},
    {"frmProfWiz_SelectEClientMSG02",
        "\\n\\nIf you use only one e-mail system (e.g. MS Exchange), it is most likely that the system defined "
        "your mail program correctly. Otherwise type the program file name, or pick it with the yellow-folder "
        "button."},
    {"frmProfWiz_SelectAlarmModeMSG01",
        "Select desired alarm mode. In mode 'Show unread messages' every unread message is reported at every "
        "check (for POP3 every message on the server counts as unread)."},
    {"frmProfWiz_SelectAlarmModeMSG02",
        "\\n\\n--> The second option - 'Show new messages is' a new mode. New mail is reported once, only with the "
        "pop-up window; starting the e-mail client automatically is not available in this mode."},
    {"frmProfWiz_SelectEMailMSG",
        "Enter name and password to your e-mail account. The POP3 account name and password are needed; they "
        "need not be the same as those of your dial-up account. Mind that passwords may be case-sensitive."},
    {"frmProfWiz_SelectEServerMSG",
        "Enter the name your mail server. Give the POP3 server by its name or by its IP address."},
    {"frmProfWiz_SleepTimeMSG",
        "What frequency of mail box check do you prefer? Any term of at least 30 seconds is allowed; multiples "
        "of 5 minutes are recommended."},
    {"frmProfWiz_SleepTimeDef1MSG", "check every minute"},
    {"frmProfWiz_SleepTimeDef2MSG", "check every 5 minutes"},
    {"frmProfWiz_SleepTimeDef3MSG", "check every 15 minutes"},
    {"frmProfWiz_SleepTimeDef4MSG", "check every 30 minutes"},
    {"frmProfWiz_SleepTimeDef5MSG", "check every hour"},
    {"frmProfWiz_SleepTimeDef6MSG", "set checking term manually"},
    {"frmProfWiz_SleepTimeManualMSG", "Please, enter checking term in seconds:"},
    {"frmProfWiz_AudioNotifMSG",
        "Select audio notification. New mail can sound from the PC speaker or play a wave file on the sound "
        "card. Pick the file with the yellow-folder button and try it with the green-arrow button; each profile "
        "may have its own file."},
    {"frmProfWiz_PopupMSG",
        "Select desired mode of notification. Either the pop-up window appears together with the sound, or your "
        "mail program is started automatically. This choice is available only in mode 'Show unread messages'."},
    {"frmProfWiz_DependOnRASMSG",
        "Check commutable connection. The mail box can be checked only while a dial-up (RAS) connection is "
        "active; this avoids failed checks while you are off-line."},
    {"frmProfWiz_FinalMSG",
        "Great!\\n\\nNow you have entered all the necessary data to create a new profile. Give the profile a "
        "short descriptive name and press [Complete!] to create it."},
    {"frmProfWiz_keyCreateCaption", "Complete!"},
    {"frmProfWiz_keyCreateToolTip", "Click here to create new configuration..."},
};

// The text in force for each EMsg, at the same index as its row in g_texts. The strings start out
// empty, and this unit never assigns them directly: it only hands out their addresses through
// entries(). The array must keep its static lifetime and its place, because those addresses and
// the references given by msg() point into it.
std::array<QString, MessageCount> g_current;

// Builds the view of this table that the MessageTable loaders work on. For id 1 the entry holds
// the key "ConfigWin_ConfNum", the default "Postwarden profile:" and the address of g_current[1],
// so a loader can look up the key and store the result without knowing EMsg. The entries are built
// anew for each load; only the strings they point to last between loads.
std::array<MessageTable::Entry, MessageCount> entries()
{
    // Its size is MessageCount, as for g_texts and g_current, so one index is valid in all three.
    std::array<MessageTable::Entry, MessageCount> table;
    // The braces fill an entry by position: key, default, then target. Key and default have the
    // same type here, so exchanging them would still compile and the look-up would then search for
    // the English text. Each slot is assigned before the table is returned, so none is passed on
    // unset.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {g_texts[i].key, g_texts[i].english, &g_current[i]};
    // Returning by value is enough: the copied pointers lead to static data, not into this local
    // array.
    return table;
}

} // namespace

// Gives a reference to the shared string, not a copy. A caller that keeps the reference sees the
// new text after the next load, while one that needs the old text has to copy it first. A window
// that has already put the text into a widget does not change by itself and must read it again
// after a language change.
const QString &msg(EMsg id)
{
    // The index is not checked, so id must be a real text below MessageCount, which is the size
    // and not an entry.
    return g_current[static_cast<std::size_t>(id)];
}

// Reads the fixed table, so it works before any load and gives the same key whatever language is
// in force. The key is the enumerator's own name: ConfigWin_Ok gives "ConfigWin_Ok". Renaming a
// key in the table cuts the link to language files that use the old one.
QString strKey(EMsg id)
{
    // The keys are plain ASCII, for which Latin-1 gives the same characters.
    return QString::fromLatin1(g_texts[id].key);
}

// Gives the built-in English text even while a language file is in force, which msg() would not. A
// line break is still the two characters backslash and n in the result, so a caller that shows it
// has to convert it as the windows do. As in msg(), id must be below MessageCount.
QString strDefault(EMsg id)
{
    // Decoding as UTF-8 lets a default contain characters beyond ASCII.
    return QString::fromUtf8(g_texts[id].english);
}

// Hands the whole table to the shared loader of the same name; the qualified call is what keeps
// this from calling itself. It needs no earlier state, so it serves both as the first load at
// start and as the way back from a language file.
void vLoadDefaultMessages()
{
    MessageTable::vLoadDefaultMessages(entries());
}

// Lays the file's texts over those in force. A key the file lacks keeps its current text, which
// need not be English: if one file sets ConfigWin_Help and a second file does not mention it, the
// first file's word remains. Call vLoadDefaultMessages() before this when changing languages, so
// that the gaps are filled with English.
void vLoadLanguageFile(const QString &strLangFile)
{
    // The loader writes through the pointers in the entries, so the temporary table may go once
    // the call returns.
    MessageTable::vLoadLanguageFile(entries(), strLangFile);
}

} // namespace ConfigMessages

} // namespace setupdesk
