// The wizard's pages: each show procedure places, fills and shows the shared controls
// its page needs; each hide procedure hides them, keeps their values and names the
// next page. Positions are twips inside the frame.
#include "config/frmProfileWizard.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/ConfigDialogs.h"
#include "config/ConfigMessages.h"
#include "config/frmConfigWin.h"
#include "config/frmMSExFolderSelect.h"
#include "config/frmMain.h"
#include "config/frmSelectProfile.h"
#include "widgets/Twips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace setupdesk {

using ConfigMessages::msg;
using namespace ConfigMessages;

// ---- page 0: welcome ----

void frmProfileWizard::vShowWelcome()
{
    // The first page has nothing to go back to, so only the way forward is switched on.
    vNavButtons(false, true);
    vPageText(msg(frmProfWiz_WelcomeMSG), 1500, 7044, 3000);
    vShowLogo(true);
}

void frmProfileWizard::vHideWelcome()
{
    // Each hide procedure starts by switching the navigation buttons off, directly or through
    // vHideAccount; the next page's vNavButtons call sets them afresh.
    vDisableNavButtons();
    m_Label1->hide();
    vShowLogo(false);
    iNextScreen = 1;
    iPrevScreen = 0;
}

// ---- page 1: server type ----

void frmProfileWizard::vShowEServType()
{
    vNavButtons(true, true);
    vPageText(msg(frmProfWiz_EMailTypeMSG001) + msg(frmProfWiz_EMailTypeMSG002) + msg(frmProfWiz_EMailTypeMSG003)
            + msg(frmProfWiz_EMailTypeMSG004) + msg(frmProfWiz_EMailTypeMSG005),
        240, 7044, 4100);
    m_lblEServType->setText(msg(ConfigWin_EServType));
    vPlace(m_lblEServType, 120, 4430, 2700, 255);
    // The list is rebuilt on each visit, so it is emptied first or the four types would pile up.
    // Row n carries the name stored under number n, which makes the row index the server type
    // itself.
    m_cbEServType->clear();
    for (int n = 0; n < 4; ++n)
        m_cbEServType->addItem(modRegistryAccess::vntRegQueryValue(modRegistryAccess::HKEY_LOCAL_MACHINE,
                                   Settings::strProductKey, Settings::numbered(Settings::WorkMode, n))
                                   .toText(),
            n);
    vPlace(m_cbEServType, 2900, 4350, 4260, 315);
    // Must follow the filling, because a QComboBox selects row 0 by itself when the first item
    // enters an empty list. A type outside 0 to 3 shows no choice.
    m_cbEServType->setCurrentIndex(iEServType >= 0 && iEServType < 4 ? iEServType : -1);
    iPrevScreen = 0;
}

void frmProfileWizard::vHideEServType()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_lblEServType, m_cbEServType});
    // With nothing chosen the index is -1, which matches neither branch, and iNextScreen keeps the
    // value it had. Row 1, for example, gives type 1 and page 2.
    iEServType = static_cast<std::int16_t>(m_cbEServType->currentIndex());
    if (iEServType >= 0 && iEServType <= 2)
        iNextScreen = 2;
    else if (iEServType == 3)
        iNextScreen = 3;
}

// ---- page 2: Exchange profile ----

void frmProfileWizard::vShowExProfile()
{
    vNavButtons(true, true);
    // The default profile is only a first offer: a name already kept wins. strUserName is shared
    // with page 3, so a name typed there appears here after a change of server type.
    if (strUserName.isEmpty())
        strUserName = strGetDefExProf();
    vPageText(msg(frmProfWiz_SelectProfileMSG), 240, 7000, 2000);
    if (!strUserName.isEmpty()) {
        m_lblUserName->setText(msg(ConfigWin_UserNameEx));
        vPlace(m_lblUserName, 120, 2370, 2700, 255);
        m_txtUserName->setText(strUserName);
        vPlace(m_txtUserName, 2900, 2350, 3468, 300);
        vPictureButton(m_keySelectProf, 6480, 2344, msg(ConfigWin_SelectProfTip));
        vPictureButton(m_keyDefProf, 6840, 2344, msg(ConfigWin_DefProfTip));
        // On this page only type 2 is asked for a password.
        if (iEServType == 2) {
            m_Label2->setWordWrap(true);
            m_Label2->setText(Misc::strExpandLineBreaks(msg(frmProfWiz_ProfPswdMSG)));
            vPlace(m_Label2, 120, 2800, 7000, 700);
            vLabelSized(m_Label3, msg(ConfigWin_UserPassword), 120, 3650);
            m_Label3->setEnabled(true);
            m_txtPassword->setText(strUserPassword);
            vPlace(m_txtPassword, 2900, 3600, 3468, 300);
        }
    } else {
        // There is neither a kept name nor a default profile, so the error and the warning picture
        // take the place of the fields. Command2 is switched off after vNavButtons has set the
        // buttons.
        m_lblError->setText(Misc::strExpandLineBreaks(msg(frmProfWiz_ProfileErrorMSG)));
        vPlace(m_lblError, 1120, 2600, 6000, 2000);
        m_imgWarning->move(pw::px(300), pw::px(3000));
        m_imgWarning->show();
        m_Command2->setEnabled(false);
    }
    iPrevScreen = 1;
}

// Takes over the account fields but leaves iNextScreen to the caller, since pages 2 and 3 lead to
// different pages. The list covers both pages; hiding a control that is already hidden does
// nothing.
void frmProfileWizard::vHideAccount()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_Label2, m_Label3, m_lblError, m_lblUserName, m_txtUserName, m_txtPassword,
        m_keySelectProf, m_keyDefProf, m_imgWarning});
    // Hidden boxes keep the text they last had.
    strUserName = m_txtUserName->text();
    strUserPassword = m_txtPassword->text();
}

// Only type 0 passes through the folder page 4; the other types go straight to the e-mail client
// on page 5.
void frmProfileWizard::vHideExProfile()
{
    vHideAccount();
    if (iEServType == 0)
        iNextScreen = 4;
    else if (iEServType >= 1 && iEServType <= 3)
        iNextScreen = 5;
}

// ---- page 3: POP3 account ----

void frmProfileWizard::vShowPOP3Account()
{
    vNavButtons(true, true);
    // The name box serves pages 2, 3, 10 and 11, so its text has to be loaded again before each of
    // them shows it.
    m_txtUserName->setText(strUserName);
    m_txtPassword->setText(strUserPassword);
    vPageText(msg(frmProfWiz_SelectEMailMSG), 240, 7000, 2000);
    m_lblUserName->setText(msg(ConfigWin_UserName));
    vPlace(m_lblUserName, 120, 4068, 2700, 255);
    vPlace(m_txtUserName, 2900, 4050, 4260, 300);
    vLabelSized(m_Label3, msg(ConfigWin_UserPassword), 120, 4430);
    // m_Label3 is also the sound file's caption on page 8, so its enabled state is set here and
    // not taken as it was left.
    m_Label3->setEnabled(true);
    vPlace(m_txtPassword, 2900, 4416, 4260, 300);
    iPrevScreen = 1;
}

void frmProfileWizard::vHidePOP3Account()
{
    vHideAccount();
    iNextScreen = 11;
}

// ---- page 11: POP3 server ----

void frmProfileWizard::vShowINetServer()
{
    vNavButtons(true, true);
    vPageText(msg(frmProfWiz_SelectEServerMSG), 240, 7000, 2000);
    m_lblUserName->setText(msg(ConfigWin_InetServer));
    vPlace(m_lblUserName, 120, 4430, 2700, 255);
    m_txtUserName->setText(strEMailServer);
    vPlace(m_txtUserName, 2900, 4416, 4260, 300);
    iPrevScreen = 3;
}

void frmProfileWizard::vHideINetServer()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_Label2, m_Label3, m_lblError, m_lblUserName, m_txtUserName, m_txtTextField1,
        m_keySelectProf, m_keyDefProf, m_imgWarning});
    // Here the shared box holds the server name. Hiding it leaves its text alone, so it can still
    // be read, but that must happen before another page loads the box.
    strEMailServer = m_txtUserName->text();
    iNextScreen = 5;
}

// ---- page 4: Exchange folder ----

void frmProfileWizard::vShowExFolder()
{
    vNavButtons(true, true);
    vPageText(msg(frmProfWiz_SelectFolderMSG01) + msg(frmProfWiz_SelectFolderMSG02), 240, 7000, 4000);
    vLabelSized(m_Label2, msg(ConfigWin_ExFolder), 120, 4430);
    m_txtExFolder->setText(strExFolder);
    vPlace(m_txtExFolder, 2880, 4416, 3468, 300);
    vPictureButton(m_keySelectFolder, 6432, 4410, msg(ConfigWin_ExFolderTip));
    iPrevScreen = 2;
}

void frmProfileWizard::vHideExFolder()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_Label2, m_txtExFolder, m_keySelectFolder});
    strExFolder = m_txtExFolder->text();
    iNextScreen = 5;
}

// ---- page 5: e-mail client ----

void frmProfileWizard::vDefaultEClient()
{
    if (strEClient.isEmpty())
        strEClient = m_configWin.strGetDefExClient();
}

// The branches meet on page 5, so going back has to retrace the one taken: type 0 came through
// page 4, type 3 through pages 3 and 11, types 1 and 2 directly from page 2.
void frmProfileWizard::vSetPrevByServerType()
{
    if (iEServType == 0)
        iPrevScreen = 4;
    else if (iEServType == 3)
        iPrevScreen = 11;
    else if (iEServType == 1 || iEServType == 2)
        iPrevScreen = 2;
}

void frmProfileWizard::vShowEClient()
{
    vNavButtons(true, true);
    // The text box and file button below are used again on page 8; this flag tells
    // keySelectFile_Click which kind of file to ask for.
    bSelectWav = false;
    vDefaultEClient();
    vPageText(msg(frmProfWiz_SelectEClientMSG01) + msg(frmProfWiz_SelectEClientMSG02), 240, 7000, 4000);
    vLabelSized(m_Label2, msg(ConfigWin_EClient), 120, 4430);
    m_txtTextField1->setText(strEClient);
    vPlace(m_txtTextField1, 2880, 4416, 3468, 300);
    vPictureButton(m_keySelectFile, 6432, 4410, msg(ConfigWin_EClientTip));
    vSetPrevByServerType();
}

void frmProfileWizard::vHideEClient()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_Label2, m_txtTextField1, m_keySelectFile});
    strEClient = m_txtTextField1->text();
    iNextScreen = 6;
}

// ---- page 6: indication mode ----

void frmProfileWizard::vShowCheckMode()
{
    vNavButtons(true, true);
    // Page 5 stores whatever its field held. If the user emptied it, the system's client is put
    // back here.
    vDefaultEClient();
    vPageText(msg(frmProfWiz_SelectAlarmModeMSG01) + msg(frmProfWiz_SelectAlarmModeMSG02), 240, 7000, 4000);
    vLabelSized(m_Label2, msg(ConfigWin_CheckModeLBL), 120, 4430);
    m_cbComboBox1->clear();
    m_cbComboBox1->addItem(msg(ConfigWin_UnreadMode));
    m_cbComboBox1->addItem(msg(ConfigWin_NewMode));
    vPlace(m_cbComboBox1, 2880, 4416, 3468, 315);
    // The row index is iCheckMode itself, 0 or 1 in the order added above. Any other value selects
    // nothing, and vHideCheckMode then stores -1 unless the user picks a row.
    m_cbComboBox1->setCurrentIndex(iCheckMode >= 0 && iCheckMode < 2 ? iCheckMode : -1);
    iPrevScreen = 5;
}

void frmProfileWizard::vHideCheckMode()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_Label2, m_cbComboBox1});
    iCheckMode = static_cast<std::int16_t>(m_cbComboBox1->currentIndex());
    iNextScreen = 7;
}

// ---- page 7: check frequency ----

void frmProfileWizard::vShowWhTime()
{
    vNavButtons(true, true);
    vPageText(msg(frmProfWiz_SleepTimeMSG), 240, 7000, 2000);
    const EMsg captions[] = {frmProfWiz_SleepTimeDef1MSG, frmProfWiz_SleepTimeDef2MSG, frmProfWiz_SleepTimeDef3MSG,
        frmProfWiz_SleepTimeDef4MSG, frmProfWiz_SleepTimeDef5MSG, frmProfWiz_SleepTimeDef6MSG};
    // Options count from 1 and captions from 0, hence n - 1. Rows are 250 twips apart: option 1
    // sits at 2500 and option 6 at 2500 + 5 * 250 = 3750, just above the manual time at 4000.
    for (int i = 1; i <= 6; ++i) {
        const auto n = static_cast<std::size_t>(i);
        vOptionSized(m_obSleepTime[n], msg(captions[n - 1]), 500, 2500 + (i - 1) * 250);
        m_obSleepTime[n]->setEnabled(true);
    }
    vLabelSized(m_lblUserName, msg(frmProfWiz_SleepTimeManualMSG), 1000, 4000);
    m_txtTimeLimit->setText(QString::number(lManualTime));
    vPlace(m_txtTimeLimit, 5300, 3950, 500, 300);
    // Comes after the options are enabled and the time box is filled, because it runs the Click
    // rule; enabling them later could undo what that rule switches off.
    setSleepTime(iTime);
    iPrevScreen = 6;
}

void frmProfileWizard::vHideWhTime()
{
    vDisableNavButtons();
    // The term rule holds however the page is left, also without a focus change.
    txtTimeLimit_LostFocus();
    // Read only after the LostFocus rule has had its turn at the text. 30 is the fallback for text
    // that gives no number.
    lManualTime = RegValue::text(m_txtTimeLimit->text()).toNumberOr(30);
    const int checked = m_sleepTimeGroup->checkedId();
    // checkedId is -1 when no option is checked. That, like an id outside 1 to 6, is stored as 0,
    // so iTime ends up between 0 and 6.
    iTime = static_cast<std::int16_t>(checked >= 1 && checked <= 6 ? checked : 0);
    vHideControls({m_Label1, m_Label2, m_lblUserName, m_txtTimeLimit});
    for (std::size_t i = 1; i <= 6; ++i)
        m_obSleepTime[i]->hide();
    iNextScreen = 8;
}

// ---- page 8: sound ----

void frmProfileWizard::vShowAlarm()
{
    vNavButtons(true, true);
    bSelectWav = true;
    // Both sound types are set before the check box, so its Click rule runs with them in place.
    setSoundType(1, bUsePCSpk);
    setSoundType(2, bUseSndCard);
    m_cbCheckBox1->setEnabled(true);
    setCheck(m_cbCheckBox1, bEnableSound);
    m_txtTextField1->setText(strWavFile);

    vPageText(msg(frmProfWiz_AudioNotifMSG), 240, 7000, 3200);
    vCheckSized(m_cbCheckBox1, msg(ConfigWin_Alarm), 125, 3600);
    vOptionSized(m_obSoundType[1], msg(ConfigWin_PCSpk), 500, 3900);
    vOptionSized(m_obSoundType[2], msg(ConfigWin_SoundCard), 500, 4150);
    vLabelSized(m_Label3, msg(ConfigWin_WavFile), 700, 4450);
    // The same box in the same place as page 5's client field, now holding the sound file. The
    // file button ends at 6432 + 300 = 6732, which leaves room for the play button at 6800.
    m_txtTextField1->setGeometry(pw::twipRect(2880, 4416, 3468, 300));
    m_txtTextField1->show();
    m_keySelectFile->setGeometry(pw::twipRect(6432, 4410, 300, 300));
    m_keySelectFile->setToolTip(msg(ConfigWin_SelectWav));
    m_keySelectFile->show();
    m_keyPlayWAV->setGeometry(pw::twipRect(6800, 4410, 300, 300));
    m_keyPlayWAV->setToolTip(msg(ConfigWin_PlayWav));
    m_keyPlayWAV->show();
    iPrevScreen = 7;
}

void frmProfileWizard::vHideAlarm()
{
    vDisableNavButtons();
    bUsePCSpk = m_obSoundType[1]->isChecked();
    bUseSndCard = m_obSoundType[2]->isChecked();
    bEnableSound = m_cbCheckBox1->isChecked();
    strWavFile = m_txtTextField1->text();
    vHideControls({m_Label1, m_Label3, m_cbCheckBox1, m_txtTextField1, m_keySelectFile, m_keyPlayWAV, m_obSoundType[1],
        m_obSoundType[2]});
    // Page 9 belongs to check mode 0 only. In the other modes it is skipped, and bShowPopUpWin and
    // bRunEClient keep the values they had.
    iNextScreen = iCheckMode == 0 ? 9 : 12;
}

// ---- page 9: notification ----

void frmProfileWizard::vShowPopupWin()
{
    vNavButtons(true, true);
    // Enabled before setCheck runs the Click rules; the other way round, this could undo what a
    // rule switches off.
    m_cbCheckBox2->setEnabled(true);
    m_cbCheckBox3->setEnabled(true);
    setCheck(m_cbCheckBox2, bShowPopUpWin);
    setCheck(m_cbCheckBox3, bRunEClient);
    vPageText(msg(frmProfWiz_PopupMSG), 240, 7000, 3500);
    vCheckSized(m_cbCheckBox2, msg(ConfigWin_PopupWin), 125, 4250);
    vCheckSized(m_cbCheckBox3, msg(ConfigWin_RunEClient), 125, 4500);
    iPrevScreen = 8;
}

void frmProfileWizard::vHidePopupWin()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_cbCheckBox2, m_cbCheckBox3});
    // Page 12 uses m_cbCheckBox3 for another setting, so its state must be stored before
    // vShowRASDependent loads bDependOnRAS into it.
    bShowPopUpWin = m_cbCheckBox2->isChecked();
    bRunEClient = m_cbCheckBox3->isChecked();
    iNextScreen = 12;
}

// ---- page 12: dial-up dependence ----

void frmProfileWizard::vShowRASDependent()
{
    vNavButtons(true, true);
    // The box of page 9's exclusion rule stands alone here.
    m_cbCheckBox3->setEnabled(true);
    setCheck(m_cbCheckBox3, bDependOnRAS);
    vPageText(msg(frmProfWiz_DependOnRASMSG), 240, 7000, 3500);
    vCheckSized(m_cbCheckBox3, msg(ConfigWin_RASDependent), 125, 4500);
    // Mirrors the choice in vHideAlarm, so going back skips page 9 when going forward did: check
    // mode 1 leads from 8 to 12 and from 12 back to 8.
    iPrevScreen = iCheckMode == 0 ? 9 : 8;
}

void frmProfileWizard::vHideRASDependent()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_cbCheckBox3});
    bDependOnRAS = m_cbCheckBox3->isChecked();
    iNextScreen = 10;
}

// ---- page 10: final ----

void frmProfileWizard::vShowFinal()
{
    vNavButtons(true, false);
    vPageText(msg(frmProfWiz_FinalMSG), 1500, 7044, 3000);
    vShowLogo(true);
    m_lblUserName->setText(msg(ConfigWin_ConfNum));
    vPlace(m_lblUserName, 120, 2970, 1800, 255);
    // The shared box now takes the new profile's name. keyCreate_Click reads it from the box,
    // because vHideFinal has not run while this page is open.
    m_txtUserName->setText(strPWProfName);
    vPlace(m_txtUserName, 2000, 2950, 5050, 300);
    // Centres the button on the window. A visible window is measured with its frame; before it is
    // shown, the frame is not yet known. An outer width of 7500 twips would put the left edge at
    // 3750 - 654 = 3096.
    const int outer = pw::twips(isVisible() ? frameGeometry().width() : width());
    vPlace(m_keyCreate, outer / 2 - 1308 / 2, 3800, 1308, 780);
    m_keyCreate->setText(msg(frmProfWiz_keyCreateCaption));
    m_keyCreate->setToolTip(msg(frmProfWiz_keyCreateToolTip));
    iPrevScreen = 12;
}

void frmProfileWizard::vHideFinal()
{
    vDisableNavButtons();
    vHideControls({m_Label1, m_lblUserName, m_txtUserName, m_keyCreate});
    vShowLogo(false);
    // Kept so that the name is there again when the user goes back and returns. iNextScreen is not
    // touched, since no page follows.
    strPWProfName = m_txtUserName->text();
}

// ---- the page buttons ----

void frmProfileWizard::keyDefProf_Click()
{
    // Replaces whatever was typed, and empties the field when no default profile is stored.
    m_txtUserName->setText(strGetDefExProf());
}

void frmProfileWizard::keySelectProf_Click()
{
    // Must be set before Form_Load, which reads it to list mail profiles whatever server type the
    // configuration window shows. If it stayed 1, a picker opened later from that window would
    // ignore its server type too.
    frmMain::iCalledFromWizard = 1;
    {
        frmSelectProfile picker(this);
        picker.Form_Load();
        picker.exec();
    }
    frmMain::iCalledFromWizard = 0;
}

void frmProfileWizard::keySelectFolder_Click()
{
    frmMain::iCalledFromWizard = 1;
    // vSetTopmost is private, so the picker receives it as a callback for lowering and raising the
    // wizard.
    frmMSExFolderSelect::vPickOver(*this, [this](bool bTopmost) { vSetTopmost(bTopmost); });
    frmMain::iCalledFromWizard = 0;
}

void frmProfileWizard::keySelectFile_Click()
{
    // A topmost wizard could cover the file dialog, so it steps down until the dialog closes. An
    // empty result leaves the earlier text in place.
    vSetTopmost(false);
    const QString remembered = m_txtTextField1->text();
    const QString chosen = bSelectWav ? ConfigDialogs::filePicker().openFile(this, msg(WavDlg), msg(WavMask))
                                      : ConfigDialogs::filePicker().openFile(this, msg(EClientDlg), msg(EClientMask));
    m_txtTextField1->setText(chosen.isEmpty() ? remembered : chosen);
    m_txtTextField1->setFocus();
    vSetTopmost(true);
}

void frmProfileWizard::keyPlayWAV_Click()
{
    // Plays what the box shows now, since strWavFile is updated only when the page is left.
    if (!m_txtTextField1->text().isEmpty())
        Misc::vPlayWaveFile(m_txtTextField1->text());
}

} // namespace setupdesk
