// "Complete!": the wizard writes the new profile itself, in its own text forms, then
// lets the configuration window list and load it.
#include "config/frmProfileWizard.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "config/ProfileIds.h"
#include "config/frmConfigWin.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"

#include <QComboBox>
#include <QLineEdit>

using namespace modRegistryAccess;

namespace setupdesk {

namespace {

QString wizardFlag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// The check term in seconds of a frequency option.
QString strCheckTerm(int iTime, int lManualTime)
{
    switch (iTime) {
    case 1:
        return QStringLiteral("60");
    case 2:
        return QStringLiteral("300");
    case 3:
        return QStringLiteral("900");
    case 4:
        return QStringLiteral("1800");
    case 5:
        return QStringLiteral("3600");
    case 6:
        return QString::number(lManualTime);
    default:
        return QStringLiteral("300");
    }
}

// Writes one value after another; the first one the registry refuses is kept and the
// rest are not tried, so a retry writes the same profile again.
class CheckedWrites {
public:
    bool write(const QString &strKey, const QString &strName, const QString &strText)
    {
        if (!m_strFailed.isEmpty())
            return false;
        const long status = lRegSetKeyValue(HKEY_CURRENT_USER, strKey, strName, strText, REG_SZ);
        if (status == pw::reg::ERROR_SUCCESS)
            return true;
        m_strFailed = strName;
        m_lStatus = status;
        return false;
    }
    bool write(const QString &strKey, const char *szName, const QString &strText)
    {
        return write(strKey, QString::fromLatin1(szName), strText);
    }
    bool failed() const { return !m_strFailed.isEmpty(); }
    QString strReport() const
    {
        return QStringLiteral("The settings could not be saved: the registry refused the value %1 (%2).")
            .arg(m_strFailed, Misc::strRegErrorText(m_lStatus));
    }

private:
    QString m_strFailed;
    long m_lStatus = 0;
};

} // namespace

void frmProfileWizard::keyCreate_Click()
{
    strPWProfName = m_txtUserName->text();
    // A refused write keeps the wizard on its last page with everything typed.
    if (bCreateProfile())
        close();
}

bool frmProfileWizard::bCreateProfile()
{
    // Without an identifier left the wizard stays on its last page, nothing written.
    const std::optional<std::int32_t> id = ProfileIds::nextProfileID();
    if (!id) {
        vSetTopmost(false);
        pw::MsgBox(ProfileIds::strNoIDLeft(), pw::vbCritical | pw::vbOKOnly);
        vSetTopmost(true);
        return false;
    }
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);

    CheckedWrites w;
    const QString &product = Settings::strProductKey;
    w.write(product, Settings::LastID, ProfileIds::strLastIDAfter(*id));

    QComboBox *list = m_configWin.cbConfNum();
    int n = 0;
    if (list->currentIndex() < 0) {
        w.write(product, Settings::RunAtStartup, QStringLiteral("1"));
        w.write(product, Settings::CheckAtStartup, QStringLiteral("0"));
        w.write(product, Settings::ShowExchangeProfiles, QStringLiteral("0"));
        w.write(product, Settings::DefaultExClient, m_configWin.strGetDefExClient());
        w.write(product, Settings::ConfNumber, QStringLiteral("1"));
        n = 0;
    } else {
        n = list->count();
        w.write(product, Settings::ConfNumber, QString::number(n + 1));
    }

    const QString values[][2] = {
        {QString::fromLatin1(Settings::ProfileID), QString::number(*id)},
        {QString::fromLatin1(Settings::ConfName), strPWProfName},
        {QString::fromLatin1(Settings::EServType), QString::number(iEServType)},
        {QString::fromLatin1(Settings::UserName), strUserName},
        {QString::fromLatin1(Settings::UserPassword), Misc::strEncryptPassword(strUserPassword)},
        {QString::fromLatin1(Settings::INetServer), strEMailServer},
        {QString::fromLatin1(Settings::INetPort), strEMailPort},
        {QString::fromLatin1(Settings::ExFolder), strExFolder},
        {QString::fromLatin1(Settings::ExFolderID), strExFolderID},
        {QString::fromLatin1(Settings::CheckMode), QString::number(iCheckMode)},
        {QString::fromLatin1(Settings::EClient), strEClient},
        {QString::fromLatin1(Settings::WhTime), strCheckTerm(iTime, lManualTime)},
        {QString::fromLatin1(Settings::Alarm), wizardFlag(bEnableSound)},
        {QString::fromLatin1(Settings::SoundOptionA), wizardFlag(bUsePCSpk)},
        {QString::fromLatin1(Settings::SoundOptionB), wizardFlag(bUseSndCard)},
        {QString::fromLatin1(Settings::WavName), strWavFile},
        {QString::fromLatin1(Settings::RASDependent), wizardFlag(bDependOnRAS)},
        {QString::fromLatin1(Settings::PopupWin), wizardFlag(bShowPopUpWin)},
        {QString::fromLatin1(Settings::RunEClient), wizardFlag(bRunEClient)},
        {QString::fromLatin1(Settings::WaitEClient), QStringLiteral("1")},
        {QString::fromLatin1(Settings::ProfileEnabled), QStringLiteral("1")},
    };
    for (const auto &value : values)
        w.write(Settings::strProfilesKey, value[0] + QString::number(n), value[1]);

    if (w.failed()) {
        vSetTopmost(false);
        pw::MsgBox(w.strReport(), pw::vbCritical | pw::vbOKOnly);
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
