// The configuration window: all profiles and the global options of the suite.
//
// Hook for the profile wizard: "Yes" to the new-profile question saves the shown
// profile, then calls the launcher set with setWizardLauncher() (frmMain::Main is the
// place to set it; no launcher: nothing happens). The wizard writes the profile itself
// and then uses ProfileControl() (modes 4 and 1), cbConfNum(), cbConfNum_Select() (a
// selection that runs the list's Click), strGetDefExClient() and vRenewStorage(). While
// it is open it registers itself as the pickers' target (PickerTarget.h) and sets
// frmMain::iCalledFromWizard to 1 around frmSelectProfile / frmMSExFolderSelect. Texts:
// ConfigMessages::msg(); file dialog: ConfigDialogs::filePicker(); default wave file:
// DefaultFiles::strDefaultWavFile().
#pragma once

#include "config/PickerTarget.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace setupdesk {

class frmConfigWin : public QWidget, public PickerTarget {
    Q_OBJECT

public:
    explicit frmConfigWin(QWidget *parent = nullptr);
    ~frmConfigWin() override;

    // The Load event: lays out the texts, loads profile 0 and shows the window.
    void Form_Load();

    // The profile record codec: 0 save, 1 load, 2 delete, 3 new defaults, 4 rebuild
    // the list and select entry iNumber, 5 clear.
    void ProfileControl(int iMode, int iNumber);

    // Mail-system look-ups.
    QString strGetDefExClient() const;
    long lGetProfilesNumber() const;
    QString strGetEXDefProf() const;

    // Makes profile n's store files (vRenewTMPStorage); a failure is shown in a critical
    // box and the window goes on (the profile's values stay saved).
    void vRenewStorage(int n);

    // Opens the profile wizard (set by the program; tests set their own).
    using WizardLauncher = std::function<void(frmConfigWin &)>;
    void setWizardLauncher(WizardLauncher launcher) { m_wizardLauncher = std::move(launcher); }

    // The record fields no control holds.
    std::int32_t lProfileID = 0;
    QString strExFolderID;
    bool bProfileEnabled = true;

    // The guards.
    bool bLoading = false;
    bool bNoNameSync = false;
    bool bNoListClick = false;
    bool bInLangChange = false;

    QString strHelpFile;

    // PickerTarget
    QWidget *targetWindow() override { return this; }
    QLineEdit *txtUserName() override { return m_txtUserName; }
    QLineEdit *txtExFolder() override { return m_txtExFolder; }
    void setExFolderID(const QString &strID) override { strExFolderID = strID; }

    // The list entry of profile i: i + 1 with at least two digits, ": " and the name.
    static QString strProfileEntry(int i, const QString &strName);

    QComboBox *cbConfNum() const { return m_cbConfNum; }
    QComboBox *cbEServType() const { return m_cbEServType; }
    QLineEdit *txtINetServer() const { return m_txtINetServer; }
    QLineEdit *txtUserPassword() const { return m_txtUserPassword; }

    // Event handlers, named after their control and event; public so the wizard and
    // tests can run them as a user's action does.
    void cbConfNum_GotFocus();
    void cbConfNum_Click();
    // Selects a list entry as a user's choice does (the Click handler runs).
    void cbConfNum_Select(int iEntry);
    void keyNewConf_Click();
    void keyDelConf_Click();
    void keyStopConfig_Click();
    void keyOk_Click();
    void txtConfName_Change();
    void cbEServType_Click();
    void cbCheckMode_Click();
    void cbAlarm_Click();
    void cbPopupWin_Click();
    void cbRunEClient_Click();
    void cbShowExProfile_Click();
    void obSoundOption_Click(int iIndex);
    void txtWhTime_LostFocus();
    void cbExternLang_Click();
    void keyHelp_Click();
    void keyDefProf_Click();
    void keyEClient_Click();
    void keyExClient_Click();
    void keySelectWav_Click();
    void keyPlayWAV_Click();
    void keySelectProf_Click();
    void keyExFolder_Click();

    // Whether the window has run its unload (it has been closed).
    bool isUnloaded() const { return m_bUnloaded; }

Q_SIGNALS:
    // The window has closed and run its unload.
    void unloaded();

public:
    // Whether the window is in the topmost band now.
    bool isTopmost() const;
    // Enters or leaves the topmost band (the window keeps its place).
    void vSetTopmost(bool bTopmost);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void connectHandlers();
    void Form_Unload();
    void vPlaceBottomRight();

    // Texts and languages.
    void vApplyLanguage(const QString &strLang);
    void vFillLanguageList(const QString &strLang);
    // The profile controls' captions, tips and help ids; vApplyLanguage sets them first.
    void vApplyControlTexts();
    // The shared options' captions, tips and help ids, once the language list is filled.
    void vApplyGlobalTexts();
    QString strHomeDir() const;

    // Field rules.
    void vArrangeForServerType(int iType);
    void vEnableProfileControls(bool bEnable);
    void vEnableSoundOptions(bool bEnable);
    void vEnableWavControls(bool bEnable);
    void vApplyIntervalRule();

    // Codec pieces.
    void vSaveProfile(int n);
    void vLoadProfile(int n);
    void vDeleteProfile(int n);
    // Deletes profile cur of count in one registry transaction: every later profile's
    // values move down one number, the last number loses its values and its message
    // store value, and ConfNumber becomes count - 1; or nothing changes. Gives the
    // registry's status (a refusal is kept for vReportFailedWrite) and the store file
    // that the last number named, which the caller removes once this succeeded.
    long lDeleteProfileValues(int cur, int count, QString &strStoreFile);
    void vNewProfileDefaults();
    void vRebuildList(int n);
    // The number of profiles to list: ConfNumber, or the profiles stored (ProfileID<k>
    // from 0 without a gap) when ConfNumber cannot be read or is smaller, which a box
    // says once.
    int iProfileCount();
    void vClearProfile();
    void vNewBlankProfile();
    // A REG_SZ write whose refusal is remembered for vReportFailedWrite (the first one).
    bool bWriteChecked(std::uint32_t hRoot, const QString &strKey, const QString &strName, const QString &strText);
    bool bWriteChecked(std::uint32_t hRoot, const QString &strKey, const char *szName, const QString &strText)
    {
        return bWriteChecked(hRoot, strKey, QString::fromLatin1(szName), strText);
    }
    // One critical box naming the first refused write, then forgets it.
    void vReportFailedWrite();

    // Setting a control from code runs its handler, as a change by hand does: the handlers
    // hang on user signals only (clicked, activated), which a change from code does not send.
    void setCheck(QCheckBox *box, bool bChecked);
    void setOption(int iIndex, bool bSet);
    void setServerType(int iIndex);
    void setCheckMode(int iIndex);
    void setConfName(const QString &strName);

    void vPickFile(QLineEdit *field, const QString &strTitle, const QString &strMask);
    void vAccountFromRegistry(const QString &strAccountId);
    int iHelpIdOf(const QWidget *widget) const;

    WizardLauncher m_wizardLauncher;
    // Set once the window was first placed: a change of size places it again.
    bool m_bPlaceOnResize = false;
    // The profile number whose values the window shows (-1: none); the list's focus
    // save has written it since it was loaded.
    int m_iShownProfile = -1;
    bool m_bShownSaved = false;
    // The first refused write of the save now running.
    QString m_strFailedWrite;
    long m_lFailedStatus = 0;
    bool m_bSaving = false; // a save (and its box) is under way
    bool m_bUnloaded = false;
    bool m_bCountReported = false;

    QLabel *m_lblConfNumber = nullptr;
    QComboBox *m_cbConfNum = nullptr;
    QPushButton *m_keyNewConf = nullptr;
    QPushButton *m_keyDelConf = nullptr;
    QPushButton *m_keyStopConfig = nullptr;

    QGroupBox *m_frmEMailConfig = nullptr;
    QLabel *m_lblConfName = nullptr;
    QLineEdit *m_txtConfName = nullptr;
    QLabel *m_lblEServType = nullptr;
    QComboBox *m_cbEServType = nullptr;
    QLabel *m_lblUserName = nullptr;
    QLineEdit *m_txtUserName = nullptr;
    QPushButton *m_keySelectProf = nullptr;
    QPushButton *m_keyDefProf = nullptr;
    QLabel *m_lblUserPassword = nullptr;
    QLineEdit *m_txtUserPassword = nullptr;
    QLabel *m_lblInetServer = nullptr;
    QLineEdit *m_txtINetServer = nullptr;
    QLabel *m_lblINetPort = nullptr;
    QLineEdit *m_txtINetPort = nullptr;
    QLabel *m_lblExFolder = nullptr;
    QLineEdit *m_txtExFolder = nullptr;
    QPushButton *m_keyExFolder = nullptr;
    QLabel *m_lblEClient = nullptr;
    QLineEdit *m_txtEClient = nullptr;
    QPushButton *m_keyEClient = nullptr;
    QLabel *m_lblCheckMode = nullptr;
    QComboBox *m_cbCheckMode = nullptr;

    QGroupBox *m_frmNotify = nullptr;
    QLabel *m_lblWhTime = nullptr;
    QLineEdit *m_txtWhTime = nullptr;
    QCheckBox *m_cbAlarm = nullptr;
    std::array<QRadioButton *, 2> m_obSoundOption{};
    QLabel *m_lblWavFile = nullptr;
    QLineEdit *m_txtWavName = nullptr;
    QPushButton *m_keySelectWav = nullptr;
    QPushButton *m_keyPlayWAV = nullptr;
    QCheckBox *m_cbPopupWin = nullptr;
    QCheckBox *m_cbRunEClient = nullptr;
    QCheckBox *m_cbWaitEClient = nullptr;
    QCheckBox *m_cbRASDependent = nullptr;

    QLabel *m_lblExternLang = nullptr;
    QComboBox *m_cbExternLang = nullptr;
    QCheckBox *m_cbShowExProfile = nullptr;
    QLabel *m_lblExClient = nullptr;
    QLineEdit *m_txtExClient = nullptr;
    QPushButton *m_keyExClient = nullptr;
    QCheckBox *m_cbRunAtStartup = nullptr;
    QCheckBox *m_cbCheckAtStartUp = nullptr;

    QFrame *m_lnLine = nullptr;
    QPushButton *m_keyHelp = nullptr;
    QPushButton *m_keyOk = nullptr;
};

} // namespace setupdesk
