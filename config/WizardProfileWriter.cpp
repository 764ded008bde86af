/*
 * Writes a new profile to the registry as a set of values whose names end in the profile's number.
 * strWrite() first obtains an identifier, then creates the keys, stores the program-wide values
 * and finally the profile's own. All value writes go through one CheckedWrites object, which stops
 * at the first refusal, so the outcome is examined once at the end. There is no rollback: values
 * written before a refusal stay in the registry.
 */
#include "config/WizardProfileWriter.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/ProfileIds.h"

using namespace modRegistryAccess;

namespace setupdesk {

namespace WizardProfileWriter {

namespace {

QString wizardFlag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Options 1 to 5 are fixed terms and 6 takes lManualTime as it is, with no lower bound applied
// here. Any other option gives 300, the same as option 2.
QString strCheckTerm(int iTime, std::int32_t lManualTime)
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

namespace {

// Writes one value after another; the first one the registry refuses is kept and the
// rest are not tried, so a retry writes the same profile again.
class CheckedWrites {
public:
    // The failed value's name doubles as the failure mark, so strName must not be empty: a refusal
    // under an empty name would go unnoticed and later writes would continue.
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
        // The explicit conversion selects the QString overload; passing szName on unchanged would
        // call this one again.
        return write(strKey, QString::fromLatin1(szName), strText);
    }
    bool failed() const { return !m_strFailed.isEmpty(); }
    QString strReport() const
    {
        // Both arguments go in with one call, so a percent sign in the value name is not taken for
        // a place marker. The text makes sense only after failed() is true.
        return QStringLiteral("The settings could not be saved: the registry refused the value %1 (%2).")
            .arg(m_strFailed, Misc::strRegErrorText(m_lStatus));
    }

private:
    QString m_strFailed;
    long m_lStatus = 0;
};

} // namespace

QString strWrite(const Values &v, int iCount, const QString &strDefExClient, int &n)
{
    // Set before anything can fail, so the caller gets the number even with an error text; a
    // negative count is treated as 0.
    n = iCount > 0 ? iCount : 0;
    // Without an identifier left nothing is written.
    const std::optional<std::int32_t> id = ProfileIds::nextProfileID();
    if (!id)
        return ProfileIds::strNoIDLeft();
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    CheckedWrites w;
    const QString &product = Settings::strProductKey;
    // The successor is stored before the profile, so an identifier is used up even if a later
    // value is refused. With LastID 7 the profile takes 7 and 8 is stored.
    w.write(product, Settings::LastID, ProfileIds::strLastIDAfter(*id));
    // Numbers start at 0, so the count is also the next free number: with iCount 3 the profile is
    // number 3 and ConfNumber becomes 4. The program-wide options are set only with the first
    // profile, so later ones leave the user's choices alone.
    if (n == 0) {
        w.write(product, Settings::RunAtStartup, QStringLiteral("1"));
        w.write(product, Settings::CheckAtStartup, QStringLiteral("0"));
        w.write(product, Settings::ShowExchangeProfiles, QStringLiteral("0"));
        w.write(product, Settings::DefaultExClient, strDefExClient);
        w.write(product, Settings::ConfNumber, QStringLiteral("1"));
    } else
        w.write(product, Settings::ConfNumber, QString::number(n + 1));
    // Pairs of value name and text, in the order they are written; all are stored as strings,
    // flags as "1" or "0".
    const QString values[][2] = {
        {QString::fromLatin1(Settings::ProfileID), QString::number(*id)},
        {QString::fromLatin1(Settings::ConfName), v.strName},
        {QString::fromLatin1(Settings::EServType), QString::number(v.iEServType)},
        {QString::fromLatin1(Settings::UserName), v.strUserName},
        {QString::fromLatin1(Settings::UserPassword), Misc::strEncryptPassword(v.strUserPassword)},
        {QString::fromLatin1(Settings::INetServer), v.strEMailServer},
        {QString::fromLatin1(Settings::INetPort), v.strEMailPort},
        {QString::fromLatin1(Settings::ExFolder), v.strExFolder},
        {QString::fromLatin1(Settings::ExFolderID), v.strExFolderID},
        {QString::fromLatin1(Settings::CheckMode), QString::number(v.iCheckMode)},
        {QString::fromLatin1(Settings::EClient), v.strEClient},
        {QString::fromLatin1(Settings::WhTime), strCheckTerm(v.iTime, v.lManualTime)},
        {QString::fromLatin1(Settings::Alarm), wizardFlag(v.bEnableSound)},
        {QString::fromLatin1(Settings::SoundOptionA), wizardFlag(v.bUsePCSpk)},
        {QString::fromLatin1(Settings::SoundOptionB), wizardFlag(v.bUseSndCard)},
        {QString::fromLatin1(Settings::WavName), v.strWavFile},
        {QString::fromLatin1(Settings::RASDependent), wizardFlag(v.bDependOnRAS)},
        {QString::fromLatin1(Settings::PopupWin), wizardFlag(v.bShowPopUpWin)},
        {QString::fromLatin1(Settings::RunEClient), wizardFlag(v.bRunEClient)},
        {QString::fromLatin1(Settings::WaitEClient), QStringLiteral("1")},
        {QString::fromLatin1(Settings::ProfileEnabled), QStringLiteral("1")},
    };
    // The number is appended to the name, so all profiles share one key; a repeat with the same
    // iCount overwrites the same values. After a refusal the loop still runs, but write() returns
    // at once.
    for (const auto &value : values)
        w.write(Settings::strProfilesKey, value[0] + QString::number(n), value[1]);
    return w.failed() ? w.strReport() : QString();
}

} // namespace WizardProfileWriter

} // namespace setupdesk
