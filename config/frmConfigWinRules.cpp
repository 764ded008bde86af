// The rules between the profile fields of the configuration window.
#include "config/frmConfigWin.h"

#include "config/ConfigMessages.h"
#include "config/IntervalRule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace setupdesk {

using ConfigMessages::msg;

void frmConfigWin::cbEServType_Click()
{
    vArrangeForServerType(m_cbEServType->currentIndex());
}

void frmConfigWin::vArrangeForServerType(int iType)
{
    // setServerType selects -1 for a stored type without an entry; the labels and enabled states
    // then stay as the previous type left them.
    if (iType < 0 || iType > 3)
        return;
    const bool pop3 = iType == 3;
    m_lblUserName->setText(msg(pop3 ? ConfigMessages::ConfigWin_UserName : ConfigMessages::ConfigWin_UserNameEx));
    m_keySelectProf->setEnabled(true);
    m_keyDefProf->setEnabled(true);
    // Type 2, for example, enables the password but neither the server and port fields nor the
    // folder; type 3 enables password, server and port; type 0 enables only the folder.
    const bool password = iType == 2 || iType == 3;
    m_lblUserPassword->setEnabled(password);
    m_txtUserPassword->setEnabled(password);
    for (QWidget *w : {static_cast<QWidget *>(m_lblInetServer), static_cast<QWidget *>(m_txtINetServer),
             static_cast<QWidget *>(m_lblINetPort), static_cast<QWidget *>(m_txtINetPort)})
        w->setEnabled(pop3);
    const bool folder = iType == 0;
    m_lblExFolder->setEnabled(folder);
    m_txtExFolder->setEnabled(folder);
    m_keyExFolder->setEnabled(folder);
    m_keySelectProf->setToolTip(
        msg(pop3 ? ConfigMessages::ConfigWin_SelectOEProfTip : ConfigMessages::ConfigWin_SelectProfTip));
    m_keyDefProf->setToolTip(msg(pop3 ? ConfigMessages::ConfigWin_DefOEProfTip : ConfigMessages::ConfigWin_DefProfTip));
}

void frmConfigWin::cbCheckMode_Click()
{
    // The boxes are set as a click sets them, so their exclusion rule runs with them.
    if (m_cbCheckMode->currentIndex() == 1) {
        setCheck(m_cbRunEClient, false);
        setCheck(m_cbPopupWin, true);
        // This must come last: clearing the client box above runs cbRunEClient_Click, which
        // enables the pop-up box again.
        m_cbPopupWin->setEnabled(false);
        return;
    }
    // vEnableProfileControls calls this with bLoading set after the stored ticks are in place;
    // without the test they would be cleared.
    if (!bLoading) {
        setCheck(m_cbRunEClient, false);
        setCheck(m_cbPopupWin, false);
    }
    m_cbPopupWin->setEnabled(true);
}

// Together with cbRunEClient_Click this keeps the two boxes exclusive: a ticked one disables the
// other, and clearing it frees the other.
void frmConfigWin::cbPopupWin_Click()
{
    m_cbRunEClient->setEnabled(!m_cbPopupWin->isChecked());
}

void frmConfigWin::cbRunEClient_Click()
{
    m_cbPopupWin->setEnabled(!m_cbRunEClient->isChecked());
}

void frmConfigWin::cbAlarm_Click()
{
    // A switched-off profile keeps its sound controls disabled.
    if (!m_cbAlarm->testAttribute(Qt::WA_Disabled))
        vEnableSoundOptions(m_cbAlarm->isChecked());
}

void frmConfigWin::vEnableSoundOptions(bool bEnable)
{
    m_obSoundOption[0]->setEnabled(bEnable);
    m_obSoundOption[1]->setEnabled(bEnable);
    // The WAV controls need both the alarm and the second sound option.
    vEnableWavControls(bEnable && m_obSoundOption[1]->isChecked());
}

void frmConfigWin::vEnableWavControls(bool bEnable)
{
    m_lblWavFile->setEnabled(bEnable);
    m_txtWavName->setEnabled(bEnable);
    m_keySelectWav->setEnabled(bEnable);
    m_keyPlayWAV->setEnabled(bEnable);
}

// The alarm box is not consulted here; during a load, vEnableProfileControls runs afterwards and
// settles the sound controls.
void frmConfigWin::obSoundOption_Click(int iIndex)
{
    m_obSoundOption[iIndex == 0 ? 1 : 0]->setChecked(false);
    vEnableWavControls(iIndex != 0);
}

// Only the enabled state changes; the client path keeps its text and is saved even when the box is
// clear.
void frmConfigWin::cbShowExProfile_Click()
{
    const bool on = m_cbShowExProfile->isChecked();
    m_lblExClient->setEnabled(on);
    m_txtExClient->setEnabled(on);
    m_keyExClient->setEnabled(on);
}

void frmConfigWin::txtWhTime_LostFocus()
{
    vApplyIntervalRule();
}

void frmConfigWin::vApplyIntervalRule()
{
    // The qualified name reaches the free function, which this method's own name would otherwise
    // hide.
    setupdesk::vApplyIntervalRule(m_txtWhTime);
}

void frmConfigWin::vEnableProfileControls(bool bEnable)
{
    // Only controls of the profile itself are listed; the start-up and Exchange client options
    // belong to the whole program and stay usable when a profile is switched off.
    const QList<QWidget *> controls = {m_lblConfName, m_txtConfName, m_lblEServType, m_cbEServType, m_lblUserName,
        m_txtUserName, m_keySelectProf, m_keyDefProf, m_lblUserPassword, m_txtUserPassword, m_lblInetServer,
        m_txtINetServer, m_lblINetPort, m_txtINetPort, m_lblExFolder, m_txtExFolder, m_keyExFolder, m_lblCheckMode,
        m_cbCheckMode, m_lblEClient, m_txtEClient, m_keyEClient, m_lblWhTime, m_txtWhTime, m_cbAlarm,
        m_obSoundOption[0], m_obSoundOption[1], m_lblWavFile, m_txtWavName, m_keySelectWav, m_keyPlayWAV, m_cbPopupWin,
        m_cbRunEClient, m_cbWaitEClient, m_cbRASDependent};
    // The blanket state comes first because the handlers below then narrow it; for type 0 they
    // disable the password field again.
    for (QWidget *w : controls)
        w->setEnabled(bEnable);
    if (bEnable) {
        const bool wasLoading = bLoading;
        bLoading = true;
        cbEServType_Click();
        cbCheckMode_Click();
        // The pop-up box's rule first, so a stored pop-up keeps the client box disabled.
        cbPopupWin_Click();
        cbRunEClient_Click();
        cbAlarm_Click();
        bLoading = wasLoading;
    }
    // In this mode the client box is clear, so cbRunEClient_Click above has just enabled the
    // pop-up box; it is locked again here.
    if (m_cbCheckMode->currentIndex() == 1) {
        m_cbPopupWin->setEnabled(false);
        m_cbRunEClient->setEnabled(false);
    }
}

} // namespace setupdesk
