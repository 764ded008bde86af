// The profile wizard: leads the user through one new profile in a row of pages that
// share one set of controls, and writes the profile itself on "Complete!".
//
// The configuration window stays hidden while the wizard is open and comes back,
// topmost, when it closes. The wizard object lives as long as the program, so the
// e-mail client chosen in one run is offered again in the next.
#pragma once

#include "config/PickerTarget.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace setupdesk {

class frmConfigWin;

class frmProfileWizard : public QWidget, public PickerTarget {
    Q_OBJECT

public:
    explicit frmProfileWizard(frmConfigWin &configWin);
    ~frmProfileWizard() override;

    // A wizard for the window: "Yes" to the window's new-profile question opens it, and
    // an end signal closes it as Cancel before the window's own close runs.
    static std::unique_ptr<frmProfileWizard> plugInto(frmConfigWin &configWin);

    // The Load event: the fields get their load values, the window is hidden, page 0
    // is shown.
    void Form_Load();

    void ShowScreen(int iScreen);
    void HideScreen(int iScreen);

    // "DefaultProfile" of the mail profiles, as stored; "" when missing.
    QString strGetDefExProf() const;

    // The page shown now.
    int iCurrentScreen() const { return iCurScreen; }

    // The fields other windows read and write.
    QString strExFolderID;
    QString strEClient;
    std::int16_t iCheckMode = 1;
    std::int16_t iTime = 2;
    std::int16_t lManualTime = 300;
    bool bEnableSound = true;
    bool bUsePCSpk = true;
    bool bUseSndCard = false;
    QString strWavFile;
    bool bShowPopUpWin = true;
    bool bRunEClient = false;
    QString strPWProfName;
    QString strEMailServer;
    QString strEMailPort = QStringLiteral("110");
    bool bDependOnRAS = false;

    // Event handlers, public so tests can run them as the toolkit would.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void obSleepTime_Click(int iIndex);
    void obSoundType_Click(int iIndex);
    void cbCheckBox1_Click();
    void cbCheckBox2_Click();
    void cbCheckBox3_Click();
    void txtTimeLimit_LostFocus();
    void keyCreate_Click();
    void keySelectFile_Click();
    void keyPlayWAV_Click();
    void keyDefProf_Click();
    void keySelectProf_Click();
    void keySelectFolder_Click();

    bool isTopmost() const;

    // PickerTarget
    QWidget *targetWindow() override { return this; }
    QLineEdit *txtUserName() override { return m_txtUserName; }
    QLineEdit *txtExFolder() override { return m_txtExFolder; }
    void setExFolderID(const QString &strID) override { strExFolderID = strID; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void connectHandlers();
    void Form_Unload();
    void vSetTopmost(bool bTopmost);

    // The pages: each one's show and hide procedure by number, nullptr for an unknown page.
    struct PageProcedures;
    static const PageProcedures *pageProcedures(int iScreen);
    void vShowWelcome();
    void vHideWelcome();
    void vShowEServType();
    void vHideEServType();
    void vShowExProfile();
    void vHideExProfile();
    void vShowPOP3Account();
    void vHidePOP3Account();
    void vShowExFolder();
    void vHideExFolder();
    void vShowEClient();
    void vHideEClient();
    void vShowCheckMode();
    void vHideCheckMode();
    void vShowWhTime();
    void vHideWhTime();
    void vShowAlarm();
    void vHideAlarm();
    void vShowPopupWin();
    void vHidePopupWin();
    void vShowFinal();
    void vHideFinal();
    void vShowINetServer();
    void vHideINetServer();
    void vShowRASDependent();
    void vHideRASDependent();

    // Page 2's and 3's common hide.
    void vHideAccount();
    // The previous page of page 5 by server type; unchanged for an unknown type.
    void vSetPrevByServerType();
    // Fills strEClient with the system's client when it is empty.
    void vDefaultEClient();

    // Profile creation; false when the registry refused a value (the box was shown).
    bool bCreateProfile();

    // Layout helpers (twips inside the frame).
    void vNavButtons(bool bPrevious, bool bNext);
    void vDisableNavButtons();
    void vPageText(const QString &strText, int iTop, int iWidth, int iHeight);
    void vPlace(QWidget *control, int iLeft, int iTop, int iWidth, int iHeight);
    void vLabelSized(QLabel *label, const QString &strCaption, int iLeft, int iTop);
    void vCheckSized(QCheckBox *box, const QString &strCaption, int iLeft, int iTop);
    void vOptionSized(QRadioButton *option, const QString &strCaption, int iLeft, int iTop);
    void vPictureButton(QPushButton *button, int iLeft, int iTop, const QString &strTip);
    void vShowLogo(bool bShow);
    void vHideControls(std::initializer_list<QWidget *> controls);

    // Setting a control from code runs its Click rule.
    void setCheck(QCheckBox *box, bool bChecked);
    void setSleepTime(int iIndex);
    void setSoundType(int iIndex, bool bSet);

    frmConfigWin &m_configWin;
    std::int16_t iNextScreen = 0;
    std::int16_t iCurScreen = 0;
    std::int16_t iPrevScreen = 0;
    bool bSelectWav = false;
    std::int16_t iEServType = 0;
    QString strUserName;
    QString strUserPassword;
    QString strExFolder;
    bool m_bOpen = false;

    QGroupBox *m_Frame1 = nullptr;
    QPushButton *m_Command1 = nullptr;
    QPushButton *m_Command2 = nullptr;
    QPushButton *m_Command3 = nullptr;

    std::array<QLabel *, 2> m_lblTitle{};
    std::array<QLabel *, 2> m_lblTitleBis{};
    QLabel *m_Label1 = nullptr;
    QLabel *m_Label2 = nullptr;
    QLabel *m_Label3 = nullptr;
    QLabel *m_lblUserName = nullptr;
    QLabel *m_lblEServType = nullptr;
    QLabel *m_lblError = nullptr;
    QLabel *m_imgWarning = nullptr;
    QComboBox *m_cbEServType = nullptr;
    QComboBox *m_cbComboBox1 = nullptr;
    QLineEdit *m_txtUserName = nullptr;
    QLineEdit *m_txtPassword = nullptr;
    QLineEdit *m_txtExFolder = nullptr;
    QLineEdit *m_txtTextField1 = nullptr;
    QLineEdit *m_txtTimeLimit = nullptr;
    QPushButton *m_keySelectProf = nullptr;
    QPushButton *m_keyDefProf = nullptr;
    QPushButton *m_keySelectFolder = nullptr;
    QPushButton *m_keySelectFile = nullptr;
    QPushButton *m_keyPlayWAV = nullptr;
    std::array<QRadioButton *, 7> m_obSleepTime{};
    std::array<QRadioButton *, 3> m_obSoundType{};
    QButtonGroup *m_sleepTimeGroup = nullptr;
    QButtonGroup *m_soundTypeGroup = nullptr;
    QCheckBox *m_cbCheckBox1 = nullptr;
    QCheckBox *m_cbCheckBox2 = nullptr;
    QCheckBox *m_cbCheckBox3 = nullptr;
    QPushButton *m_keyCreate = nullptr;
};

} // namespace setupdesk
