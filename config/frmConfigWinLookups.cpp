// The configuration window's mail-system look-ups, file pickers and picker openers.
#include "config/frmConfigWin.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "config/ConfigDialogs.h"
#include "config/ConfigMessages.h"
#include "config/MailSystem.h"
#include "config/frmMSExFolderSelect.h"
#include "config/frmSelectProfile.h"
#include "platform/boxes/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace setupdesk {

using ConfigMessages::msg;

QString frmConfigWin::strGetDefExClient() const
{
    return MailSystem::strGetDefExClient();
}

long frmConfigWin::lGetProfilesNumber() const
{
    return MailSystem::lGetProfilesNumber();
}

QString frmConfigWin::strGetEXDefProf() const
{
    return MailSystem::strGetEXDefProf();
}

void frmConfigWin::keyDefProf_Click()
{
    // Types 0 to 2 take only a profile name; type 3 takes user name and server from one account.
    // Any other index, such as -1 for no selection, leaves the fields alone.
    const int type = m_cbEServType->currentIndex();
    if (type >= 0 && type <= 2) {
        m_txtUserName->setText(strGetEXDefProf());
    } else if (type == 3) {
        const QString id = MailSystem::strDefaultAccountId();
        m_txtUserName->setText(MailSystem::strAccountValue(id, Settings::POP3UserName));
        m_txtINetServer->setText(MailSystem::strAccountValue(id, Settings::POP3Server));
    } else
        return;
    // The field itself is tested, so one check covers both look-ups.
    if (m_txtUserName->text().isEmpty()) {
        vSetTopmost(false);
        pw::MsgBox(msg(ConfigMessages::ProfileNotFound), pw::vbExclamation | pw::vbOKOnly);
        vSetTopmost(true);
    }
    if (type == 3)
        m_txtUserPassword->setFocus();
}

// The file buttons share this path. An empty result counts as no choice and puts the remembered
// text back, and the focus ends in the field either way.
void frmConfigWin::vPickFile(QLineEdit *field, const QString &strTitle, const QString &strMask)
{
    vSetTopmost(false);
    const QString remembered = field->text();
    const QString chosen = ConfigDialogs::filePicker().openFile(this, strTitle, strMask);
    field->setText(chosen.isEmpty() ? remembered : chosen);
    field->setFocus();
    vSetTopmost(true);
}

void frmConfigWin::keyEClient_Click()
{
    vPickFile(m_txtEClient, msg(ConfigMessages::EClientDlg), msg(ConfigMessages::EClientMask));
}

void frmConfigWin::keyExClient_Click()
{
    vPickFile(m_txtExClient, m_keyExClient->toolTip(), msg(ConfigMessages::EClientMask));
}

void frmConfigWin::keySelectWav_Click()
{
    vPickFile(m_txtWavName, msg(ConfigMessages::WavDlg), msg(ConfigMessages::WavMask));
}

void frmConfigWin::keyPlayWAV_Click()
{
    // These conditions match the state in which cbAlarm_Click leaves the WAV controls enabled,
    // with a file name required as well.
    if (!m_txtWavName->text().isEmpty() && m_cbAlarm->isChecked() && m_obSoundOption[1]->isChecked())
        Misc::vPlayWaveFile(m_txtWavName->text());
}

void frmConfigWin::keySelectProf_Click()
{
    vSetTopmost(false);
    {
        // The inner scope destroys the picker before the window becomes topmost again.
        frmSelectProfile picker(this);
        picker.Form_Load();
        picker.exec();
    }
    vSetTopmost(true);
}

void frmConfigWin::keyExFolder_Click()
{
    // The topmost switch is passed in as a callback, so vPickOver decides when to use it, unlike
    // the other handlers here, which switch it themselves.
    frmMSExFolderSelect::vPickOver(*this, [this](bool bTopmost) { vSetTopmost(bTopmost); });
    m_txtExFolder->setFocus();
}

} // namespace setupdesk
