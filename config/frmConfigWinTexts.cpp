// Texts, languages and help of the configuration window.
#include "config/frmConfigWin.h"

#include "common/LanguageFiles.h"
#include "common/modMessages.h"
#include "config/ConfigDialogs.h"
#include "config/ConfigMessages.h"
#include "widgets/HelpOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace setupdesk {

using namespace ConfigMessages;

namespace {

// Caption (or text), tool tip and help id of one control; a key of MessageCount sets nothing.
void dress(QWidget *w, EMsg caption, EMsg tip, int helpId)
{
    // The casts are tried in turn and the first match sets the text. QAbstractButton covers push
    // buttons, check boxes and radio buttons alike. A widget of another kind, such as a combo box,
    // matches none of them and its caption is dropped without a word.
    if (caption != MessageCount) {
        if (auto *label = qobject_cast<QLabel *>(w))
            label->setText(msg(caption));
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setText(msg(caption));
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(msg(caption));
    }
    // Skipping does not clear: a tip or help id that an earlier call set stays when this call
    // passes kNone or 0.
    if (tip != MessageCount)
        w->setToolTip(msg(tip));
    if (helpId != 0)
        w->setProperty("helpId", helpId);
}

// MessageCount stands for "no message" here, so it is tested for in dress() and must not reach
// msg().
constexpr EMsg kNone = MessageCount;

} // namespace

// Runs again on every language change, so it may only set things that can be set twice. Controls
// that belong together share a help id: the profile box and its three buttons all carry 21060. The
// labels get 0, which gives them no id.
void frmConfigWin::vApplyControlTexts()
{
    dress(m_lblConfNumber, ConfigWin_ConfNum, kNone, 0);
    dress(m_cbConfNum, kNone, kNone, 21060);
    dress(m_keyNewConf, kNone, ConfigWin_NewConfTip, 21060);
    dress(m_keyDelConf, kNone, ConfigWin_DelConfTip, 21060);
    dress(m_keyStopConfig, kNone, ConfigWin_StopConf, 21060);
    dress(m_lblConfName, ConfigWin_ConfName, kNone, 0);
    dress(m_txtConfName, kNone, kNone, 21070);
    setWindowTitle(msg(ConfigWin_FormCaption));
    dress(m_lblEServType, ConfigWin_EServType, kNone, 0);
    dress(m_cbEServType, kNone, kNone, 21080);
    dress(m_lblUserName, ConfigWin_UserName, kNone, 0);
    dress(m_txtUserName, kNone, kNone, 21090);
    dress(m_keySelectProf, kNone, ConfigWin_SelectProfTip, 21090);
    dress(m_keyDefProf, kNone, ConfigWin_DefProfTip, 21090);
    dress(m_lblUserPassword, ConfigWin_UserPassword, kNone, 0);
    dress(m_txtUserPassword, kNone, kNone, 21100);
    dress(m_lblInetServer, ConfigWin_InetServer, kNone, 0);
    dress(m_txtINetServer, kNone, kNone, 21110);
    dress(m_lblINetPort, ConfigWin_InetPort, kNone, 0);
    dress(m_txtINetPort, kNone, kNone, 21120);
    dress(m_lblExFolder, ConfigWin_ExFolder, kNone, 0);
    // This is the one edit box whose content is a message: the call overwrites the folder shown.
    // cbExternLang_Click therefore stores the shown profile before the texts are applied.
    dress(m_txtExFolder, ConfigWin_InBoxFolder, kNone, 21130);
    dress(m_keyExFolder, kNone, ConfigWin_ExFolderTip, 21140);
    dress(m_lblEClient, ConfigWin_EClient, kNone, 0);
    dress(m_txtEClient, kNone, kNone, 21150);
    dress(m_keyEClient, kNone, ConfigWin_EClientTip, 21150);
    dress(m_lblWhTime, ConfigWin_WhTime, kNone, 0);
    dress(m_txtWhTime, kNone, kNone, 21160);
    dress(m_cbAlarm, ConfigWin_Alarm, kNone, 21170);
    dress(m_obSoundOption[0], ConfigWin_PCSpk, kNone, 21170);
    dress(m_obSoundOption[1], ConfigWin_SoundCard, kNone, 21170);
    dress(m_lblWavFile, ConfigWin_WavFile, kNone, 0);
    dress(m_txtWavName, kNone, kNone, 21170);
    dress(m_keySelectWav, kNone, ConfigWin_SelectWav, 21170);
    dress(m_keyPlayWAV, kNone, ConfigWin_PlayWav, 21170);
    dress(m_cbPopupWin, ConfigWin_PopupWin, kNone, 21180);
    dress(m_cbRunEClient, ConfigWin_RunEClient, kNone, 21190);
    dress(m_cbWaitEClient, ConfigWin_WaitEClient, kNone, 21200);
    dress(m_lblExternLang, ConfigWin_ExternLang, kNone, 0);
    dress(m_cbExternLang, kNone, kNone, 21210);
    dress(m_cbRunAtStartup, ConfigWin_RunAtStartup, kNone, 21220);
    dress(m_keyOk, ConfigWin_Ok, ConfigWin_OkTip, 0);
    dress(m_keyHelp, ConfigWin_Help, kNone, 0);
}

void frmConfigWin::vApplyGlobalTexts()
{
    dress(m_cbShowExProfile, ConfigWin_ShowExProfile, kNone, 21250);
    dress(m_lblExClient, ConfigWin_ExClient, kNone, 0);
    dress(m_txtExClient, kNone, kNone, 21250);
    dress(m_keyExClient, kNone, ConfigWin_SelectExClient, 21250);
    dress(m_cbCheckAtStartUp, ConfigWin_CheckAtStartup, kNone, 21260);
    dress(m_lblCheckMode, ConfigWin_CheckModeLBL, kNone, 0);
    dress(m_cbRASDependent, ConfigWin_RASDependent, kNone, 21280);
}

// Calls itself indirectly: vFillLanguageList ends in cbExternLang_Click, which calls this method
// again. bInLangChange ends that at the second level, where the click returns at once.
void frmConfigWin::vApplyLanguage(const QString &strLang)
{
    vApplyControlTexts();
    m_lblExternLang->setEnabled(true);
    m_cbExternLang->setEnabled(true);
    vFillLanguageList(strLang);
    vApplyGlobalTexts();
    m_cbCheckMode->clear();
    m_cbCheckMode->addItem(msg(ConfigWin_UnreadMode), 0);
    m_cbCheckMode->addItem(msg(ConfigWin_NewMode), 1);
    m_cbCheckMode->setProperty("helpId", 21270);
    // The first item added to an empty combo box becomes the current one, so the choice is taken
    // away again and no mode shows as picked.
    m_cbCheckMode->setCurrentIndex(-1);
    cbEServType_Click();
}

// Entry 0 is the "no language" text, so the file names count from 1. With the names A, B and C and
// strLang "b", the match comes at n = 2 and entry 2 is selected. A name that is not found leaves
// entry 0.
void frmConfigWin::vFillLanguageList(const QString &strLang)
{
    const QString home = strHomeDir();
    m_cbExternLang->clear();
    m_cbExternLang->addItem(msg(ConfigWin_ExternLangNO));
    int select = 0;
    int n = 0;
    for (const QString &name : LanguageFiles::astrLanguageNames(home)) {
        ++n;
        if (name.toUpper() == strLang.toUpper())
            select = n;
        m_cbExternLang->addItem(name);
    }
    m_cbExternLang->update();
    m_cbExternLang->setCurrentIndex(select);
    cbExternLang_Click();
}

void frmConfigWin::cbExternLang_Click()
{
    // Refilling the list during a change comes back here; without this return the two would call
    // each other for ever.
    if (bInLangChange)
        return;
    bInLangChange = true;
    // The shown profile's edits are kept before profile 0 is shown in the new language.
    if (m_cbConfNum->currentIndex() >= 0 && !bLoading)
        ProfileControl(0, m_cbConfNum->currentIndex());
    // The built-in messages come back first, so a choice without a language file ends with them
    // and not with the previous language.
    vLoadDefaultMessages();
    const QString home = strHomeDir();
    // Taken before vApplyLanguage, which empties and refills the box.
    const QString name = m_cbExternLang->currentText();
    const QString file = LanguageFiles::strLanguageFile(home, name);
    if (!file.isEmpty()) {
        if (name != msg(ConfigWin_ExternLangNO))
            ConfigMessages::vLoadLanguageFile(file);
    } else
        m_cbExternLang->setCurrentIndex(0);
    // The text is read again because the branch above may have moved the box to entry 0.
    vApplyLanguage(m_cbExternLang->currentText());
    // Cleared only now, since the refill inside vApplyLanguage relies on it.
    bInLangChange = false;
    strHelpFile = home + modMessages::strHelpFile;
    ProfileControl(1, 0);
    ProfileControl(4, 0);
}

// The zero timer lets the click finish first; the focused control is looked up when the timer
// fires, not when the button is pressed.
void frmConfigWin::keyHelp_Click()
{
    // As if F1 were typed: the button keeps the focus and has no id of its own.
    QTimer::singleShot(0, this, [this] { pw::openHelp(strHelpFile, iHelpIdOf(focusWidget())); });
}

} // namespace setupdesk
