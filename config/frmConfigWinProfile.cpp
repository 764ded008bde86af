// The profile record codec of the configuration window: every movement of a profile
// between the registry and the window.
#include "config/DefaultFiles.h"
#include "config/frmConfigWin.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/ConfigMessages.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <tuple>
#include <vector>

using namespace modRegistryAccess;

namespace setupdesk {

using ConfigMessages::msg;

namespace {

// The 21 values of a profile, in the order they are written and deleted.
const char *const kProfileValues[] = {Settings::ProfileID, Settings::ConfName, Settings::EServType, Settings::UserName,
    Settings::UserPassword, Settings::INetServer, Settings::INetPort, Settings::ExFolder, Settings::ExFolderID,
    Settings::CheckMode, Settings::EClient, Settings::WhTime, Settings::Alarm, Settings::SoundOptionA,
    Settings::SoundOptionB, Settings::WavName, Settings::RASDependent, Settings::PopupWin, Settings::RunEClient,
    Settings::WaitEClient, Settings::ProfileEnabled};

QString checkFlag(const QCheckBox *box)
{
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

QString optionFlag(bool set)
{
    return set ? QStringLiteral("-1") : QStringLiteral("0");
}

RegValue profileValue(const char *name, int n)
{
    return vntProfileValue(name, n);
}

bool profileExists(int n)
{
    return !profileValue(Settings::ProfileID, n).isEmpty();
}

// A check box's stored number: ticked when it is not 0; a value that is no number
// shows the box clear.
bool checkedFrom(const RegValue &value)
{
    return value.toNumberOr(0) != 0;
}

} // namespace

void frmConfigWin::ProfileControl(int iMode, int iNumber)
{
    if (iMode == 0) {
        vSaveProfile(iNumber);
        return;
    }
    if (iMode < 0 || iMode > 5 || iNumber < 0)
        return;
    switch (iMode) {
    case 1:
        vLoadProfile(iNumber);
        break;
    case 2:
        vDeleteProfile(iNumber);
        break;
    case 3:
        vNewProfileDefaults();
        break;
    case 4:
        vRebuildList(iNumber);
        break;
    case 5:
        vClearProfile();
        break;
    default:
        break;
    }
}

void frmConfigWin::vSaveProfile(int n)
{
    // A box of this save runs the event loop, where a focus change would save again and
    // say the same refusal a second time.
    if (m_bSaving)
        return;
    m_bSaving = true;
    m_strFailedWrite.clear();
    const QString lang = m_cbExternLang->currentText();
    const QString &product = Settings::strProductKey;
    // Key, value name and text of every value the save writes.
    std::vector<std::tuple<const QString *, QString, QString>> writes;
    writes.emplace_back(&product, QString::fromLatin1(Settings::ExternLang),
        lang.toUpper() != msg(ConfigMessages::ConfigWin_ExternLangNO).toUpper() ? lang : QString());
    if (n >= 0) {
        // The interval rule also holds for a box that never lost the focus.
        vApplyIntervalRule();

        vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);

        writes.emplace_back(&product, QString::fromLatin1(Settings::RunAtStartup), checkFlag(m_cbRunAtStartup));
        writes.emplace_back(&product, QString::fromLatin1(Settings::CheckAtStartup), checkFlag(m_cbCheckAtStartUp));
        writes.emplace_back(
            &product, QString::fromLatin1(Settings::ShowExchangeProfiles), checkFlag(m_cbShowExProfile));
        writes.emplace_back(&product, QString::fromLatin1(Settings::DefaultExClient), m_txtExClient->text());

        const QString values[] = {
            QString::number(lProfileID),
            m_txtConfName->text(),
            QString::number(m_cbEServType->currentIndex()),
            m_txtUserName->text(),
            Misc::strEncryptPassword(m_txtUserPassword->text()),
            m_txtINetServer->text(),
            m_txtINetPort->text(),
            m_txtExFolder->text(),
            strExFolderID,
            QString::number(m_cbCheckMode->currentIndex()),
            m_txtEClient->text(),
            m_txtWhTime->text(),
            checkFlag(m_cbAlarm),
            optionFlag(m_obSoundOption[0]->isChecked()),
            optionFlag(m_obSoundOption[1]->isChecked()),
            m_txtWavName->text(),
            checkFlag(m_cbRASDependent),
            checkFlag(m_cbPopupWin),
            checkFlag(m_cbRunEClient),
            checkFlag(m_cbWaitEClient),
            optionFlag(bProfileEnabled),
        };
        for (std::size_t i = 0; i < std::size(kProfileValues); ++i)
            writes.emplace_back(&Settings::strProfilesKey, Settings::numbered(kProfileValues[i], n), values[i]);
    }
    const int listed = m_cbConfNum->count();
    // A hive that refuses the transaction before it begins names the first value.
    m_strFailedWrite = std::get<1>(writes.front());
    // One transaction: the options and the profile are saved together, or nothing is.
    const long status = pw::reg::transact(HKEY_CURRENT_USER, [&](pw::reg::Transaction &t) -> long {
        for (const auto &[key, name, text] : writes) {
            m_strFailedWrite = name;
            const long s = t.setValue(*key, name, REG_SZ, pw::reg::szData(text));
            // A write under a missing key is lost silently, as everywhere in the suite.
            if (s != pw::reg::ERROR_SUCCESS && s != pw::reg::ERROR_FILE_NOT_FOUND)
                return s;
        }
        if (n < 0)
            return pw::reg::ERROR_SUCCESS;
        // Profiles another program stored after the listed ones (added while the window
        // was open) stay counted, so the notifier still checks them.
        int count = listed;
        long type = pw::reg::REG_NONE;
        QByteArray bytes;
        while (count < 32767
            && t.queryValue(Settings::strProfilesKey, Settings::numbered(Settings::ProfileID, count), &type, &bytes)
                == pw::reg::ERROR_SUCCESS)
            ++count;
        m_strFailedWrite = QString::fromLatin1(Settings::ConfNumber);
        const long s = t.setValue(product, m_strFailedWrite, REG_SZ, pw::reg::szData(QString::number(count)));
        return s == pw::reg::ERROR_FILE_NOT_FOUND ? pw::reg::ERROR_SUCCESS : s;
    });
    if (status == pw::reg::ERROR_SUCCESS)
        m_strFailedWrite.clear();
    else
        m_lFailedStatus = status;
    if (n >= 0) {
        m_iShownProfile = n;
        m_bShownSaved = true;
    }
    vReportFailedWrite();
    m_bSaving = false;
}

void frmConfigWin::vLoadProfile(int n)
{
    const bool wasLoading = bLoading;
    bLoading = true;

    lProfileID = profileValue(Settings::ProfileID, n).toLongOr(0);

    const QString &product = Settings::strProductKey;
    setCheck(m_cbRunAtStartup, checkedFrom(vntRegQueryValue(HKEY_CURRENT_USER, product, Settings::RunAtStartup)));
    setCheck(m_cbCheckAtStartUp, checkedFrom(vntRegQueryValue(HKEY_CURRENT_USER, product, Settings::CheckAtStartup)));
    setCheck(
        m_cbShowExProfile, checkedFrom(vntRegQueryValue(HKEY_CURRENT_USER, product, Settings::ShowExchangeProfiles)));
    m_txtExClient->setText(vntRegQueryValue(HKEY_CURRENT_USER, product, Settings::DefaultExClient).toText());

    setConfName(profileValue(Settings::ConfName, n).toText());

    setServerType(profileValue(Settings::EServType, n).toNumberOr(-1));

    m_txtUserName->setText(profileValue(Settings::UserName, n).toText());
    QString password;
    try {
        password = Misc::strDecryptPassword(profileValue(Settings::UserPassword, n).toText());
    } catch (const pw::RuntimeError &) {
        // A hand-edited value that does not decipher loads as no password.
    }
    m_txtUserPassword->setText(password);
    m_txtINetServer->setText(profileValue(Settings::INetServer, n).toText());
    m_txtINetPort->setText(profileValue(Settings::INetPort, n).toText());
    m_txtExFolder->setText(profileValue(Settings::ExFolder, n).toText());
    strExFolderID = profileValue(Settings::ExFolderID, n).toText();

    setCheckMode(profileValue(Settings::CheckMode, n).toNumberOr(-1));

    m_txtEClient->setText(profileValue(Settings::EClient, n).toText());
    m_txtWhTime->setText(profileValue(Settings::WhTime, n).toText());

    setCheck(m_cbAlarm, checkedFrom(profileValue(Settings::Alarm, n)));

    setOption(0, profileValue(Settings::SoundOptionA, n).toFlagOr(false));
    setOption(1, profileValue(Settings::SoundOptionB, n).toFlagOr(false));

    m_txtWavName->setText(profileValue(Settings::WavName, n).toText());
    setCheck(m_cbRASDependent, checkedFrom(profileValue(Settings::RASDependent, n)));
    setCheck(m_cbPopupWin, checkedFrom(profileValue(Settings::PopupWin, n)));
    setCheck(m_cbRunEClient, checkedFrom(profileValue(Settings::RunEClient, n)));
    setCheck(m_cbWaitEClient, checkedFrom(profileValue(Settings::WaitEClient, n)));

    bProfileEnabled = profileValue(Settings::ProfileEnabled, n).toFlagOr(false);

    vEnableProfileControls(bProfileEnabled);

    bLoading = wasLoading;
    m_iShownProfile = n;
    m_bShownSaved = false;
}

void frmConfigWin::vDeleteProfile(int n)
{
    for (const char *name : kProfileValues)
        vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n));
    // Every failure here is ignored: no value, no name, a file already gone.
    const QString file = profileValue(Settings::TMPStorage, n).toText();
    if (!file.isEmpty())
        QFile::remove(file);
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, QStringLiteral("TMPstorage") + QString::number(n));
    if (m_iShownProfile == n)
        m_iShownProfile = -1;
}

long frmConfigWin::lDeleteProfileValues(int cur, int count, QString &strStoreFile)
{
    using namespace pw::reg;
    const QString &profiles = Settings::strProfilesKey;
    // The value the deletion would change first names a refusal before it began.
    m_strFailedWrite = Settings::numbered(kProfileValues[0], cur);
    const long status = transact(HKEY_CURRENT_USER, [&](Transaction &t) -> long {
        // Every later profile moves down one number, value by value as stored (type
        // and bytes), so nothing is cut or changed on the way.
        for (int i = cur + 1; i < count; ++i) {
            for (const char *name : kProfileValues) {
                m_strFailedWrite = Settings::numbered(name, i - 1);
                long type = REG_NONE;
                QByteArray bytes;
                long s = t.queryValue(profiles, Settings::numbered(name, i), &type, &bytes);
                if (s == ERROR_SUCCESS)
                    s = t.setValue(profiles, m_strFailedWrite, type, bytes);
                else if (s == ERROR_FILE_NOT_FOUND) {
                    s = t.deleteValue(profiles, m_strFailedWrite);
                    if (s == ERROR_FILE_NOT_FOUND)
                        s = ERROR_SUCCESS;
                }
                if (s != ERROR_SUCCESS)
                    return s;
            }
        }
        // The last number loses its values and its message store value.
        const int last = count - 1;
        for (const char *name : kProfileValues) {
            m_strFailedWrite = Settings::numbered(name, last);
            const long s = t.deleteValue(profiles, m_strFailedWrite);
            if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
                return s;
        }
        m_strFailedWrite = Settings::numbered(Settings::TMPStorage, last);
        long type = REG_NONE;
        QByteArray bytes;
        long s = t.queryValue(profiles, m_strFailedWrite, &type, &bytes);
        strStoreFile.clear();
        if (s == ERROR_SUCCESS && type == REG_SZ && !bytes.isEmpty())
            strStoreFile = QString::fromUtf8(bytes.constData(), bytes.size() - 1);
        else if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
            return s;
        s = t.deleteValue(profiles, m_strFailedWrite);
        if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
            return s;
        m_strFailedWrite = QString::fromLatin1(Settings::ConfNumber);
        return t.setValue(Settings::strProductKey, m_strFailedWrite, REG_SZ, szData(QString::number(last)));
    });
    if (status == ERROR_SUCCESS)
        m_strFailedWrite.clear();
    else
        m_lFailedStatus = status;
    return status;
}

void frmConfigWin::vNewProfileDefaults()
{
    lProfileID = 0;
    bNoNameSync = true;
    setConfName(msg(ConfigMessages::NewConfDefName));
    bNoNameSync = false;

    setServerType(0);
    m_txtUserName->setText(QString());
    m_txtUserPassword->setText(QString());
    m_txtINetServer->setText(QString());
    m_txtINetPort->setText(QStringLiteral("110"));
    m_txtExFolder->setText(msg(ConfigMessages::ConfigWin_InBoxFolder));
    strExFolderID.clear();
    setCheckMode(0);
    m_txtEClient->setText(strGetDefExClient());
    m_txtWhTime->setText(QStringLiteral("300"));
    setCheck(m_cbRASDependent, false);
    setCheck(m_cbAlarm, true);
    setOption(0, true);
    setOption(1, false);
    m_txtWavName->setText(DefaultFiles::strDefaultWavFile());
    setCheck(m_cbPopupWin, false);
    setCheck(m_cbRunEClient, false);
    setCheck(m_cbWaitEClient, true);
    bProfileEnabled = true;

    if (m_txtExClient->text().isEmpty())
        m_txtExClient->setText(strGetDefExClient());
}

int frmConfigWin::iProfileCount()
{
    const RegValue stored = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber);
    // The profiles stored: ProfileID<k> from 0 on, without a gap.
    int counted = 0;
    while (counted < 32767 && profileExists(counted))
        ++counted;
    bool readable = true;
    std::int16_t number = 0;
    try {
        number = stored.toNumber();
    } catch (const pw::RuntimeError &) {
        readable = false;
    }
    int count = readable ? std::max<int>(number, counted) : counted;
    // Nor does a new profile go where a profile is stored after a gap.
    while (count > 0 && count < 32767 && profileExists(count))
        ++count;
    if (readable && number == count)
        return count;
    if (count <= 0)
        return readable ? number : 0;
    // A count that cannot be read, or one too small, would hide stored profiles and put
    // the next new one over them: every stored profile is listed instead.
    if (!m_bCountReported) {
        m_bCountReported = true;
        const QString strStored
            = stored.isEmpty() ? QStringLiteral("missing") : QLatin1Char('"') + stored.toText() + QLatin1Char('"');
        vSetTopmost(false);
        pw::MsgBox(QStringLiteral("The profile count ConfNumber is %1, but %2 profiles are stored: all %2 are "
                                  "shown, and ConfNumber becomes %2 when the profiles are saved.")
                       .arg(strStored)
                       .arg(count),
            pw::vbExclamation | pw::vbOKOnly);
        vSetTopmost(true);
    }
    return count;
}

void frmConfigWin::vRebuildList(int n)
{
    const int count = iProfileCount();
    if (count <= 0)
        return;
    m_cbConfNum->clear();
    for (int i = 0; i < count; ++i)
        m_cbConfNum->insertItem(i, strProfileEntry(i, profileValue(Settings::ConfName, i).toText()), i);
    bNoListClick = true;
    m_cbConfNum->setCurrentIndex(n < count ? n : -1);
    bNoListClick = false;
}

void frmConfigWin::vClearProfile()
{
    bNoNameSync = true;
    setConfName(QString());
    bNoNameSync = false;

    setServerType(0);
    m_txtUserName->setText(QString());
    m_txtUserPassword->setText(QString());
    m_txtINetServer->setText(QString());
    m_txtINetPort->setText(QString());
    m_txtExFolder->setText(QString());
    strExFolderID.clear();
    setCheckMode(0);
    m_txtEClient->setText(QString());
    m_txtWhTime->setText(QString());
    setCheck(m_cbAlarm, false);
    setOption(0, false);
    setOption(1, false);
    m_txtWavName->setText(QString());
    setCheck(m_cbRASDependent, false);
    setCheck(m_cbPopupWin, false);
    setCheck(m_cbRunEClient, false);
    setCheck(m_cbWaitEClient, false);
    bProfileEnabled = true;
    m_iShownProfile = -1;
}

// ---- settings from code, each followed by its handler ----

void frmConfigWin::setCheck(QCheckBox *box, bool bChecked)
{
    box->setChecked(bChecked);
    if (box == m_cbAlarm)
        cbAlarm_Click();
    else if (box == m_cbPopupWin)
        cbPopupWin_Click();
    else if (box == m_cbRunEClient)
        cbRunEClient_Click();
    else if (box == m_cbShowExProfile)
        cbShowExProfile_Click();
}

void frmConfigWin::setOption(int iIndex, bool bSet)
{
    m_obSoundOption[static_cast<std::size_t>(iIndex)]->setChecked(bSet);
    // Only an option that becomes set raises its click.
    if (bSet)
        obSoundOption_Click(iIndex);
}

void frmConfigWin::setServerType(int iIndex)
{
    // A stored type without an entry shows no selection.
    m_cbEServType->setCurrentIndex(iIndex >= 0 && iIndex < m_cbEServType->count() ? iIndex : -1);
    cbEServType_Click();
}

void frmConfigWin::setCheckMode(int iIndex)
{
    m_cbCheckMode->setCurrentIndex(iIndex >= 0 && iIndex < m_cbCheckMode->count() ? iIndex : -1);
    cbCheckMode_Click();
}

void frmConfigWin::setConfName(const QString &strName)
{
    m_txtConfName->setText(strName);
    txtConfName_Change();
}

} // namespace setupdesk
