// The message table of setupdesk: every text the configuration window, its pickers and
// the profile wizard show, with its language key and English default. One table for
// the whole program; windows read a text when they show it.
#pragma once

#include <QString>

namespace setupdesk {

namespace ConfigMessages {

// In table order; each name is the text's language key.
enum EMsg {
    ConfigWin_FormCaption,
    ConfigWin_ConfNum,
    ConfigWin_NewConfTip,
    ConfigWin_DelConfTip,
    ConfigWin_StopConf,
    ConfigWin_ConfName,
    ConfigWin_EServType,
    ConfigWin_UserName,
    ConfigWin_SelectProfTip,
    ConfigWin_DefProfTip,
    ConfigWin_UserPassword,
    ConfigWin_InetServer,
    ConfigWin_InetPort,
    ConfigWin_ExFolder,
    ConfigWin_InBoxFolder,
    ConfigWin_ExFolderTip,
    ConfigWin_EClient,
    ConfigWin_EClientTip,
    ConfigWin_WhTime,
    ConfigWin_Alarm,
    ConfigWin_PCSpk,
    ConfigWin_SoundCard,
    ConfigWin_WavFile,
    ConfigWin_SelectWav,
    ConfigWin_PlayWav,
    ConfigWin_PopupWin,
    ConfigWin_RunEClient,
    ConfigWin_WaitEClient,
    ConfigWin_RunAtStartup,
    ConfigWin_ExternLang,
    ConfigWin_ExternLangNO,
    ConfigWin_Help,
    ConfigWin_Ok,
    ConfigWin_OkTip,
    ConfigWin_ShowExProfile,
    ConfigWin_ExClient,
    ConfigWin_SelectExClient,
    ConfigWin_CheckAtStartup,
    ConfigWin_CheckModeLBL,
    ConfigWin_RASDependent,
    ConfigWin_UnreadMode,
    ConfigWin_NewMode,
    ConfigWin_UserNameEx,
    ConfigWin_SelectOEProfTip,
    ConfigWin_DefOEProfTip,
    NewConfDefName,
    DelProfWarning,
    ConfigWin_UseWizardMSG,
    ProfileNotFound,
    EClientDlg,
    EClientMask,
    WavDlg,
    WavMask,
    EClientWarningA,
    EClientWarningB,
    EClientWarningC,
    SelectProfile_WinCaption,
    SelectProfile_StdProftext,
    ConfigWin_SelectOEProfile,
    ConfigWin_StdOEProfText,
    SelectProfile_Select,
    SelectProfile_Cancel,
    strToolBar,
    strSelect,
    strWarning,
    strUnavailableWarning,
    strNoProfile,
    strWhiteLabelConnectA,
    frmProfWiz_Previous,
    frmProfWiz_Next,
    frmProfWiz_Finish,
    frmProfWiz_Logo,
    frmProfWiz_SubLogo,
    frmProfWiz_WelcomeMSG,
    frmProfWiz_EMailTypeMSG001,
    frmProfWiz_EMailTypeMSG002,
    frmProfWiz_EMailTypeMSG003,
    frmProfWiz_EMailTypeMSG004,
    frmProfWiz_EMailTypeMSG005,
    frmProfWiz_SelectProfileMSG,
    frmProfWiz_ProfPswdMSG,
    frmProfWiz_ProfileErrorMSG,
    frmProfWiz_SelectFolderMSG01,
    frmProfWiz_SelectFolderMSG02,
    frmProfWiz_SelectEClientMSG01,
    frmProfWiz_SelectEClientMSG02,
    frmProfWiz_SelectAlarmModeMSG01,
    frmProfWiz_SelectAlarmModeMSG02,
    frmProfWiz_SelectEMailMSG,
    frmProfWiz_SelectEServerMSG,
    frmProfWiz_SleepTimeMSG,
    frmProfWiz_SleepTimeDef1MSG,
    frmProfWiz_SleepTimeDef2MSG,
    frmProfWiz_SleepTimeDef3MSG,
    frmProfWiz_SleepTimeDef4MSG,
    frmProfWiz_SleepTimeDef5MSG,
    frmProfWiz_SleepTimeDef6MSG,
    frmProfWiz_SleepTimeManualMSG,
    frmProfWiz_AudioNotifMSG,
    frmProfWiz_PopupMSG,
    frmProfWiz_DependOnRASMSG,
    frmProfWiz_FinalMSG,
    frmProfWiz_keyCreateCaption,
    frmProfWiz_keyCreateToolTip,
    MessageCount
};

// The current text (empty until the table is first loaded).
const QString &msg(EMsg id);
// The language key and the English default of a text.
QString strKey(EMsg id);
QString strDefault(EMsg id);

// The common settings and every text back to English.
void vLoadDefaultMessages();
// Every text whose key the file gives a value that is not "" takes that value; a file
// that does not exist changes nothing, one that cannot be read shows the reader's box.
void vLoadLanguageFile(const QString &strLangFile);

} // namespace ConfigMessages

} // namespace setupdesk
