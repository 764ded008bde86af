// "Complete!": the wizard writes the new profile itself, in its own text forms, then
// lets the configuration window list and load it.
#include "config/frmProfileWizard.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "config/WizardProfileWriter.h"
#include "config/frmConfigWin.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"

#include <QComboBox>
#include <QLineEdit>

using namespace modRegistryAccess;

namespace setupdesk {

void frmProfileWizard::keyCreate_Click()
{
    strPWProfName = m_txtUserName->text();
    // A refused write keeps the wizard on its last page with everything typed.
    if (bCreateProfile())
        close();
}

bool frmProfileWizard::bCreateProfile()
{
    WizardProfileWriter::Values v;
    v.strName = strPWProfName;
    v.iEServType = iEServType;
    v.strUserName = strUserName;
    v.strUserPassword = strUserPassword;
    v.strEMailServer = strEMailServer;
    v.strEMailPort = strEMailPort;
    v.strExFolder = strExFolder;
    v.strExFolderID = strExFolderID;
    v.iCheckMode = iCheckMode;
    v.strEClient = strEClient;
    v.iTime = iTime;
    v.lManualTime = lManualTime;
    v.bEnableSound = bEnableSound;
    v.bUsePCSpk = bUsePCSpk;
    v.bUseSndCard = bUseSndCard;
    v.strWavFile = strWavFile;
    v.bDependOnRAS = bDependOnRAS;
    v.bShowPopUpWin = bShowPopUpWin;
    v.bRunEClient = bRunEClient;
    QComboBox *list = m_configWin.cbConfNum();
    int n = 0;
    // A refusal (no identifier left, a value the registry refused) keeps the wizard on
    // its last page.
    const QString strError = WizardProfileWriter::strWrite(
        v, list->currentIndex() < 0 ? 0 : static_cast<int>(list->count()), m_configWin.strGetDefExClient(), n);
    if (!strError.isEmpty()) {
        vSetTopmost(false);
        pw::MsgBox(strError, pw::vbCritical | pw::vbOKOnly);
        vSetTopmost(true);
        return false;
    }

    m_configWin.ProfileControl(4, 0);
    m_configWin.cbConfNum_Select(n);
    m_configWin.ProfileControl(1, list->currentIndex());
    try {
        modTMPStore::vRenewTMPStorage(static_cast<std::int16_t>(list->currentIndex()));
    } catch (const pw::RuntimeError &e) {
        // The profile is saved; only its store files are missing.
        vSetTopmost(false);
        pw::MsgBox(e.description(), pw::vbCritical | pw::vbOKOnly);
        vSetTopmost(true);
    }
    return true;
}

} // namespace setupdesk
