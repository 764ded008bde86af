/*
 * Builds and runs the window in which the mail profiles and the suite's shared options are edited,
 * with the registry as their store. The constructor creates and wires the controls, but Form_Load
 * has to run before the window has contents and is shown. The controls hold one profile at a time,
 * so the handlers that switch, add or close first save the shown one through ProfileControl and
 * only then load or create another. Closing runs the final save once. Refused registry writes are
 * remembered while a save runs and reported together in one box afterwards.
 */
#include "config/frmConfigWin.h"

#include "common/LanguageFiles.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modMessages.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "config/ConfigDialogs.h"
#include "config/ConfigMessages.h"
#include "config/ProfileIds.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "widgets/DialogFont.h"
#include "widgets/HelpOpener.h"
#include "widgets/Named.h"
#include "widgets/Topmost.h"
#include "widgets/Twips.h"
#include "widgets/WholeText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace modRegistryAccess;
using pw::named;

namespace setupdesk {

namespace {

// The button carries no caption, only an icon from the parent's style, and its fixed size keeps
// the rows equally high.
QPushButton *iconButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon)
{
    auto *button = named(new QPushButton(parent), name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setFixedSize(22, 22);
    return button;
}

} // namespace

// The order matters: connectHandlers and the loop over the push buttons find only controls that
// buildControls has already made. No stored values are read here; that waits for Form_Load.
frmConfigWin::frmConfigWin(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmConfigWin"));
    setAttribute(Qt::WA_QuitOnClose, true);
    pw::useClassicDialogFont(this);
    buildControls();
    pw::holdWholeTexts(*this);
    connectHandlers();
    // Return presses a focused push button, as Space does.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(true);
    PickerTargets::setConfigTarget(this);
}

frmConfigWin::~frmConfigWin()
{
    // Another window may have registered itself as the target since, and its registration must
    // survive this one's end. Clearing our own keeps the pickers from holding a pointer to a
    // destroyed window.
    if (PickerTargets::configTarget() == this)
        PickerTargets::setConfigTarget(nullptr);
}

// Creates every control without its caption and lays them out in one column: profile row, account
// group, notification group, shared options and buttons. The object names given here are the
// controls' names in the code.
void frmConfigWin::buildControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    // The profile row.
    auto *row = new QHBoxLayout;
    m_lblConfNumber = named(new QLabel(this), "lblConfNumber");
    m_cbConfNum = named(new QComboBox(this), "cbConfNum");
    m_cbConfNum->setMinimumWidth(220);
    m_keyNewConf = iconButton(this, "keyNewConf", QStyle::SP_FileIcon);
    m_keyDelConf = iconButton(this, "keyDelConf", QStyle::SP_TrashIcon);
    m_keyStopConfig = iconButton(this, "keyStopConfig", QStyle::SP_MediaPause);
    row->addWidget(m_lblConfNumber);
    row->addWidget(m_cbConfNum, 1);
    row->addWidget(m_keyNewConf);
    row->addWidget(m_keyDelConf);
    row->addWidget(m_keyStopConfig);
    outer->addLayout(row);

    // The account group.
    m_frmEMailConfig = named(new QGroupBox(this), "frmEMailConfig");
    auto *account = new QGridLayout(m_frmEMailConfig);
    account->setVerticalSpacing(4);
    // r is the current grid row. Only the last widget added to a row uses r++, so a control added
    // after that one lands in the next row.
    int r = 0;
    m_lblConfName = named(new QLabel(m_frmEMailConfig), "lblConfName");
    m_txtConfName = named(new QLineEdit(m_frmEMailConfig), "txtConfName");
    account->addWidget(m_lblConfName, r, 0);
    account->addWidget(m_txtConfName, r++, 1, 1, 3);
    m_lblEServType = named(new QLabel(m_frmEMailConfig), "lblEServType");
    m_cbEServType = named(new QComboBox(m_frmEMailConfig), "cbEServType");
    account->addWidget(m_lblEServType, r, 0);
    account->addWidget(m_cbEServType, r++, 1, 1, 3);
    m_lblUserName = named(new QLabel(m_frmEMailConfig), "lblUserName");
    m_txtUserName = named(new QLineEdit(m_frmEMailConfig), "txtUserName");
    m_keySelectProf = iconButton(m_frmEMailConfig, "keySelectProf", QStyle::SP_FileDialogDetailedView);
    m_keyDefProf = iconButton(m_frmEMailConfig, "keyDefProf", QStyle::SP_DialogApplyButton);
    account->addWidget(m_lblUserName, r, 0);
    account->addWidget(m_txtUserName, r, 1);
    account->addWidget(m_keySelectProf, r, 2);
    account->addWidget(m_keyDefProf, r++, 3);
    m_lblUserPassword = named(new QLabel(m_frmEMailConfig), "lblUserPassword");
    m_txtUserPassword = named(new QLineEdit(m_frmEMailConfig), "txtUserPassword");
    m_txtUserPassword->setEchoMode(QLineEdit::Password);
    account->addWidget(m_lblUserPassword, r, 0);
    account->addWidget(m_txtUserPassword, r++, 1, 1, 3);
    m_lblInetServer = named(new QLabel(m_frmEMailConfig), "lblInetServer");
    m_txtINetServer = named(new QLineEdit(m_frmEMailConfig), "txtINetServer");
    account->addWidget(m_lblInetServer, r, 0);
    account->addWidget(m_txtINetServer, r++, 1, 1, 3);
    m_lblINetPort = named(new QLabel(m_frmEMailConfig), "lblINetPort");
    m_txtINetPort = named(new QLineEdit(m_frmEMailConfig), "txtINetPort");
    m_txtINetPort->setMaximumWidth(80);
    account->addWidget(m_lblINetPort, r, 0);
    account->addWidget(m_txtINetPort, r++, 1);
    m_lblExFolder = named(new QLabel(m_frmEMailConfig), "lblExFolder");
    m_txtExFolder = named(new QLineEdit(m_frmEMailConfig), "txtExFolder");
    // The folder is shown but not typed, because its identifier is kept apart in strExFolderID and
    // a typed name would leave the two out of step.
    m_txtExFolder->setReadOnly(true);
    m_keyExFolder = iconButton(m_frmEMailConfig, "keyExFolder", QStyle::SP_DirOpenIcon);
    account->addWidget(m_lblExFolder, r, 0);
    account->addWidget(m_txtExFolder, r, 1);
    account->addWidget(m_keyExFolder, r++, 2);
    m_lblEClient = named(new QLabel(m_frmEMailConfig), "lblEClient");
    m_txtEClient = named(new QLineEdit(m_frmEMailConfig), "txtEClient");
    m_keyEClient = iconButton(m_frmEMailConfig, "keyEClient", QStyle::SP_DirIcon);
    account->addWidget(m_lblEClient, r, 0);
    account->addWidget(m_txtEClient, r, 1);
    account->addWidget(m_keyEClient, r++, 2);
    m_lblCheckMode = named(new QLabel(m_frmEMailConfig), "lblCheckMode");
    m_cbCheckMode = named(new QComboBox(m_frmEMailConfig), "cbCheckMode");
    account->addWidget(m_lblCheckMode, r, 0);
    account->addWidget(m_cbCheckMode, r++, 1, 1, 3);
    account->setColumnStretch(1, 1);
    outer->addWidget(m_frmEMailConfig);

    // The check interval and notification group.
    m_frmNotify = named(new QGroupBox(this), "frmNotify");
    auto *notify = new QGridLayout(m_frmNotify);
    notify->setVerticalSpacing(3);
    // The second group has a grid of its own, so its rows count from 0 again.
    r = 0;
    m_lblWhTime = named(new QLabel(m_frmNotify), "lblWhTime");
    m_txtWhTime = named(new QLineEdit(m_frmNotify), "txtWhTime");
    m_txtWhTime->setMaximumWidth(80);
    notify->addWidget(m_lblWhTime, r, 0, 1, 2);
    notify->addWidget(m_txtWhTime, r++, 2);
    m_cbAlarm = named(new QCheckBox(m_frmNotify), "cbAlarm");
    notify->addWidget(m_cbAlarm, r++, 0, 1, 4);
    for (std::size_t i = 0; i < 2; ++i) {
        m_obSoundOption[i] = new QRadioButton(m_frmNotify);
        // The index is part of the name, giving "obSoundOption(0)" and "obSoundOption(1)".
        m_obSoundOption[i]->setObjectName(QStringLiteral("obSoundOption(%1)").arg(i));
        // The handlers keep the two exclusive; loading may leave both clear.
        m_obSoundOption[i]->setAutoExclusive(false);
    }
    notify->addWidget(m_obSoundOption[0], r, 1);
    notify->addWidget(m_obSoundOption[1], r++, 2, 1, 2);
    m_lblWavFile = named(new QLabel(m_frmNotify), "lblWavFile");
    m_txtWavName = named(new QLineEdit(m_frmNotify), "txtWavName");
    m_keySelectWav = iconButton(m_frmNotify, "keySelectWav", QStyle::SP_DirIcon);
    m_keyPlayWAV = iconButton(m_frmNotify, "keyPlayWAV", QStyle::SP_MediaPlay);
    auto *wav = new QHBoxLayout;
    // A row of its own inside the grid has no spacing of its own: the label's text
    // would end where the box begins.
    wav->setSpacing(6);
    wav->addWidget(m_lblWavFile);
    wav->addWidget(m_txtWavName, 1);
    wav->addWidget(m_keySelectWav);
    wav->addWidget(m_keyPlayWAV);
    notify->addLayout(wav, r++, 1, 1, 3);
    m_cbPopupWin = named(new QCheckBox(m_frmNotify), "cbPopupWin");
    notify->addWidget(m_cbPopupWin, r++, 0, 1, 4);
    m_cbRunEClient = named(new QCheckBox(m_frmNotify), "cbRunEClient");
    notify->addWidget(m_cbRunEClient, r++, 0, 1, 4);
    m_cbWaitEClient = named(new QCheckBox(m_frmNotify), "cbWaitEClient");
    notify->addWidget(m_cbWaitEClient, r++, 1, 1, 3);
    m_cbRASDependent = named(new QCheckBox(m_frmNotify), "cbRASDependent");
    notify->addWidget(m_cbRASDependent, r++, 0, 1, 4);
    // The empty first column indents the sound options, the wave file row and the wait box beneath
    // the check boxes they belong to.
    notify->setColumnMinimumWidth(0, 16);
    notify->setColumnStretch(3, 1);
    outer->addWidget(m_frmNotify);

    // The global options.
    auto *global = new QGridLayout;
    m_lblExternLang = named(new QLabel(this), "lblExternLang");
    m_cbExternLang = named(new QComboBox(this), "cbExternLang");
    global->addWidget(m_lblExternLang, 0, 0);
    global->addWidget(m_cbExternLang, 0, 1, 1, 2);
    m_cbShowExProfile = named(new QCheckBox(this), "cbShowExProfile");
    global->addWidget(m_cbShowExProfile, 1, 0, 1, 3);
    m_lblExClient = named(new QLabel(this), "lblExClient");
    m_txtExClient = named(new QLineEdit(this), "txtExClient");
    m_keyExClient = iconButton(this, "keyExClient", QStyle::SP_DirIcon);
    global->addWidget(m_lblExClient, 2, 0);
    global->addWidget(m_txtExClient, 2, 1);
    global->addWidget(m_keyExClient, 2, 2);
    m_cbRunAtStartup = named(new QCheckBox(this), "cbRunAtStartup");
    global->addWidget(m_cbRunAtStartup, 3, 0, 1, 3);
    m_cbCheckAtStartUp = named(new QCheckBox(this), "cbCheckAtStartUp");
    global->addWidget(m_cbCheckAtStartUp, 4, 0, 1, 3);
    global->setColumnStretch(1, 1);
    outer->addLayout(global);

    m_lnLine = named(new QFrame(this), "lnLine");
    m_lnLine->setFrameShape(QFrame::HLine);
    m_lnLine->setFrameShadow(QFrame::Sunken);
    outer->addWidget(m_lnLine);

    auto *buttons = new QHBoxLayout;
    m_keyHelp = named(new QPushButton(this), "keyHelp");
    m_keyOk = named(new QPushButton(this), "keyOk");
    buttons->addWidget(m_keyHelp);
    buttons->addStretch(1);
    buttons->addWidget(m_keyOk);
    outer->addLayout(buttons);

    // The states before the load.
    m_cbRunAtStartup->setChecked(true);
    // No handler is connected yet, so these defaults change the controls alone and set off none of
    // the field rules.
    m_obSoundOption[0]->setChecked(true);
    m_txtWhTime->setText(QStringLiteral("30"));
    m_txtINetPort->setText(QStringLiteral("110"));
}

void frmConfigWin::connectHandlers()
{
    // User actions only: changes made from code call the handlers themselves.
    connect(m_cbConfNum, &QComboBox::activated, this, [this] { cbConfNum_Click(); });
    // clicked and activated are sent for a user's action, not for setChecked() or
    // setCurrentIndex(). Switching to toggled or currentIndexChanged would run the handlers during
    // loads as well.
    connect(m_keyNewConf, &QPushButton::clicked, this, [this] { keyNewConf_Click(); });
    connect(m_keyDelConf, &QPushButton::clicked, this, [this] { keyDelConf_Click(); });
    connect(m_keyStopConfig, &QPushButton::clicked, this, [this] { keyStopConfig_Click(); });
    connect(m_keyOk, &QPushButton::clicked, this, [this] { keyOk_Click(); });
    // textEdited, unlike textChanged, stays silent on setText(), so filling the name box from code
    // does not rewrite the list entry.
    connect(m_txtConfName, &QLineEdit::textEdited, this, [this] { txtConfName_Change(); });
    connect(m_cbEServType, &QComboBox::activated, this, [this] { cbEServType_Click(); });
    connect(m_cbCheckMode, &QComboBox::activated, this, [this] { cbCheckMode_Click(); });
    connect(m_cbAlarm, &QCheckBox::clicked, this, [this] { cbAlarm_Click(); });
    connect(m_cbPopupWin, &QCheckBox::clicked, this, [this] { cbPopupWin_Click(); });
    connect(m_cbRunEClient, &QCheckBox::clicked, this, [this] { cbRunEClient_Click(); });
    connect(m_cbShowExProfile, &QCheckBox::clicked, this, [this] { cbShowExProfile_Click(); });
    // i is captured by value, so each button keeps its own index after the loop has ended.
    for (int i = 0; i < 2; ++i)
        connect(m_obSoundOption[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] {
            // A click on a set option keeps it set, as option buttons do.
            m_obSoundOption[static_cast<std::size_t>(i)]->setChecked(true);
            obSoundOption_Click(i);
        });
    connect(m_cbExternLang, &QComboBox::activated, this, [this] { cbExternLang_Click(); });
    connect(m_keyHelp, &QPushButton::clicked, this, [this] { keyHelp_Click(); });
    connect(m_keyDefProf, &QPushButton::clicked, this, [this] { keyDefProf_Click(); });
    connect(m_keyEClient, &QPushButton::clicked, this, [this] { keyEClient_Click(); });
    connect(m_keyExClient, &QPushButton::clicked, this, [this] { keyExClient_Click(); });
    connect(m_keySelectWav, &QPushButton::clicked, this, [this] { keySelectWav_Click(); });
    connect(m_keyPlayWAV, &QPushButton::clicked, this, [this] { keyPlayWAV_Click(); });
    connect(m_keySelectProf, &QPushButton::clicked, this, [this] { keySelectProf_Click(); });
    connect(m_keyExFolder, &QPushButton::clicked, this, [this] { keyExFolder_Click(); });

    // The list's focus, the interval box's leaving and Esc on the listed controls.
    const QList<QWidget *> escCloses = {m_cbConfNum, m_txtConfName, m_cbEServType, m_txtUserName, m_txtUserPassword,
        m_txtINetServer, m_txtINetPort, m_txtExFolder, m_txtEClient, m_txtWhTime, m_cbAlarm, m_obSoundOption[0],
        m_obSoundOption[1], m_txtWavName, m_cbPopupWin, m_cbRunEClient, m_cbWaitEClient, m_cbRunAtStartup, m_keyNewConf,
        m_keyDelConf, m_keyStopConfig, m_keyOk, m_cbExternLang, m_keyHelp, m_keyEClient, m_keySelectWav, m_keyPlayWAV,
        m_keySelectProf, m_keyDefProf};
    // The mark is a dynamic property that eventFilter reads back. A control left out of the list
    // has no such property, which reads as false, so Esc does not close the window from it.
    for (QWidget *w : escCloses)
        w->setProperty("escCloses", true);
    // The filter reaches only the children that exist now. A control created later would miss the
    // focus, Esc and F1 handling until the filter is installed on it too.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// Sees the children's events before they do. The two focus changes run their handlers and then
// still reach the control, while Esc and F1 stop here.
bool frmConfigWin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched == m_cbConfNum)
        cbConfNum_GotFocus();
    else if (event->type() == QEvent::FocusOut && watched == m_txtWhTime)
        txtWhTime_LostFocus();
    else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            // Esc closes from the listed controls; in the others it stays theirs.
            if (watched->property("escCloses").toBool())
                close();
            return true;
        }
        if (key->key() == Qt::Key_F1) {
            // Handed straight to the window's own handler, so help opens the same way whichever
            // control has the focus and the control cannot use the key first.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmConfigWin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close(); // the window itself; its controls' Esc goes through the event filter
        return;
    }
    if (event->key() == Qt::Key_F1) {
        // focusWidget() is null when no child has the focus, and iHelpIdOf then falls back to the
        // window's own id.
        pw::openHelp(strHelpFile, iHelpIdOf(focusWidget()));
        return;
    }
    QWidget::keyPressEvent(event);
}

int frmConfigWin::iHelpIdOf(const QWidget *widget) const
{
    // The control's own id, else the window's.
    const int id = widget ? widget->property("helpId").toInt() : 0;
    // An unset property converts to 0, so 0 stands for "no id". A control without one gives the
    // window's id, which Form_Load sets to 21050.
    return id != 0 ? id : property("helpId").toInt();
}

bool frmConfigWin::isTopmost() const
{
    return pw::isTopmost(*this);
}

void frmConfigWin::vSetTopmost(bool bTopmost)
{
    // In place: the window keeps its place, its activation and the focus, so no focus
    // handler runs because of a box.
    pw::setTopmost(*this, bTopmost);
}

QString frmConfigWin::strHomeDir() const
{
    return vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir).toText();
}

// Fills the window in a fixed order: server types, profile list and messages, language texts, then
// the first profile. Only after that is the size known, so placing and showing come next. The
// question about a new profile comes last, over a window that is complete.
void frmConfigWin::Form_Load()
{
    hide();
    bNoNameSync = false;
    bNoListClick = false;
    bInLangChange = false;
    QString strLang;
    // While this is set, keyNewConf_Click does not save the shown profile before it starts the
    // wizard.
    bLoading = true;

    m_cbEServType->clear();
    // The four type names come from numbered values, 0 to 3, under the installation key. The
    // number is also stored as the item's data and equals its row.
    for (int i = 0; i < 4; ++i)
        m_cbEServType->addItem(
            vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::numbered(Settings::WorkMode, i))
                .toText(),
            i);

    const QString home = strHomeDir();
    const QString stored = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ExternLang).toText();
    // strLang takes the stored language only if a file is found for it. Otherwise it stays empty
    // and vApplyLanguage is called with an empty name. The default messages are loaded first, so
    // the language file is read on top of them.
    if (!LanguageFiles::strLanguageFile(home, stored).isEmpty()) {
        ProfileControl(4, 0);
        ConfigMessages::vLoadDefaultMessages();
        strLang = stored;
        if (!strLang.isEmpty())
            ConfigMessages::vLoadLanguageFile(LanguageFiles::strLanguageFile(home, strLang));
    }

    vApplyLanguage(strLang);

    // The two parts are joined as they are; no path separator is put in between.
    strHelpFile = home + modMessages::strHelpFile;
    setProperty("helpId", 21050);

    if (m_cbConfNum->count() > 0)
        ProfileControl(1, 0);
    else {
        vEnableProfileControls(false);
        // With no profiles and no Configured flag this counts as a first start, so starting with
        // the system is switched on in the registry and in the box. Form_Unload writes the flag,
        // so a user who later clears the box does not find it set again.
        if (!vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::Configured).toFlagOr(false)) {
            vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::RunAtStartup, "1", REG_SZ);
            setCheck(m_cbRunAtStartup, true);
        }
    }

    // Bottom right, 100 twips off the screen's edges; topmost. From now on every change
    // of size (a language with longer texts) places it there again.
    adjustSize();
    // Set only after adjustSize(), so that resizing during the build and the load does not move
    // the window.
    m_bPlaceOnResize = true;
    vPlaceBottomRight();
    // Changing a window flag through Qt hides a visible window, so this has to come before show().
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    // Once shown the frame's size is known.
    vPlaceBottomRight();
    activateWindow();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();

    // Without a mail profile there is nothing for this option to show. It is cleared through
    // setCheck, which also runs its handler, before it is disabled.
    if (lGetProfilesNumber() < 1) {
        setCheck(m_cbShowExProfile, false);
        m_cbShowExProfile->setEnabled(false);
    }

    // Cleared before the question below, so that a wizard started from there follows the normal
    // save rules.
    bLoading = false;

    if (m_cbConfNum->currentIndex() < 0)
        keyNewConf_Click();
}

// Works out the corner from the current frame, so it may be called again after any change of size.
// If the window already stands there it makes no move.
void frmConfigWin::vPlaceBottomRight()
{
    // Inside the area that panels leave free; a window larger than that keeps its
    // top-left corner (title bar and close box) on it.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // QRect::right() is the last column inside, hence the + 1. With an area from 0 to 1919 and a
    // frame 400 wide, left is 1520 less the margin. With a frame 2000 wide the result would be
    // negative, and max() gives 0.
    const int left = std::max(area.left(), area.right() + 1 - frame.width() - pw::px(100));
    const int top = std::max(area.top(), area.bottom() + 1 - frame.height() - pw::px(100));
    // move() places the frame's corner.
    if (frame.topLeft() != QPoint(left, top))
        move(left, top);
}

void frmConfigWin::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_bPlaceOnResize && event->size() != event->oldSize())
        vPlaceBottomRight();
}

void frmConfigWin::closeEvent(QCloseEvent *event)
{
    // Read before Form_Unload sets the flag. A second close event therefore finds it set, and
    // unloaded() is sent once only.
    const bool bFirst = !m_bUnloaded;
    Form_Unload();
    event->accept();
    if (bFirst)
        Q_EMIT unloaded();
}

void frmConfigWin::Form_Unload()
{
    if (m_bUnloaded)
        return;
    // Set before the save, not after it. The save can open a box, and when that closes the focus
    // may return to the list, whose handler checks this flag and would otherwise save again.
    m_bUnloaded = true;
    if (m_cbConfNum->count() > 0)
        ProfileControl(0, m_cbConfNum->currentIndex());
    else {
        // The keys are made from the outermost inwards, before the writes. bWriteChecked treats a
        // missing key as success, so without them both values would be lost with no message.
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
        m_strFailedWrite.clear();
        bWriteChecked(HKEY_CURRENT_USER, Settings::strProductKey, Settings::RunAtStartup,
            m_cbRunAtStartup->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        bWriteChecked(HKEY_CURRENT_USER, Settings::strProductKey, Settings::Configured, QStringLiteral("-1"));
        vReportFailedWrite();
    }
    // Under the installation key: lost where that key is missing or not writable.
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::Version, "1.4", REG_SZ);
}

void frmConfigWin::keyOk_Click()
{
    close();
}

// ---- the profile list ----

QString frmConfigWin::strProfileEntry(int i, const QString &strName)
{
    // Profile 0 named "Work" gives "01: Work" and profile 99 gives "100: Work". The name is
    // appended and not passed through arg(), so a percent sign in it stays as typed.
    return QStringLiteral("%1: ").arg(i + 1, 2, 10, QLatin1Char('0')) + strName;
}

void frmConfigWin::cbConfNum_GotFocus()
{
    // The close saved already; focus that comes back while its box closes saves nothing.
    if (m_bUnloaded)
        return;
    // Taking the focus comes before choosing, so the current index is still that of the profile on
    // show. Once another entry is chosen, the index no longer tells whose edits the controls hold.
    ProfileControl(0, m_cbConfNum->currentIndex());
}

void frmConfigWin::cbConfNum_Click()
{
    // Lets code rebuild or reselect entries without a load that would overwrite what the controls
    // hold.
    if (bNoListClick)
        return;
    // A list changed without getting the focus first (the wheel) still keeps the
    // shown profile's edits.
    if (!m_bShownSaved && m_iShownProfile >= 0 && m_iShownProfile < m_cbConfNum->count()
        && m_iShownProfile != m_cbConfNum->currentIndex())
        ProfileControl(0, m_iShownProfile);
    // Has to follow the save above, since loading replaces the contents of the controls.
    ProfileControl(1, m_cbConfNum->currentIndex());
}

void frmConfigWin::cbConfNum_Select(int iEntry)
{
    // setCurrentIndex() sends no activated signal, so the handler is called by hand. While
    // bNoListClick is set, the selection changes but nothing is loaded.
    m_cbConfNum->setCurrentIndex(iEntry);
    cbConfNum_Click();
}

void frmConfigWin::keyNewConf_Click()
{
    const int answer
        = pw::MsgBox(Misc::strExpandLineBreaks(ConfigMessages::msg(ConfigMessages::ConfigWin_UseWizardMSG)),
            pw::vbYesNo | pw::vbQuestion, ConfigMessages::msg(ConfigMessages::ConfigWin_NewConfTip));
    // Asked to end while the question was open: neither the wizard nor a blank profile.
    if (answer == pw::vbEnded)
        return;
    if (answer == pw::vbYes) {
        // The shown profile's edits are kept before the wizard takes over the window.
        if (m_cbConfNum->currentIndex() >= 0 && !bLoading)
            ProfileControl(0, m_cbConfNum->currentIndex());
        // Calling an empty std::function throws, so it is tested first. Without a launcher, Yes
        // leaves the window as it is.
        if (m_wizardLauncher)
            m_wizardLauncher(*this);
        return;
    }
    vNewBlankProfile();
}

// Adds an empty entry, fills the controls with defaults, saves them under the new number and then
// rebuilds the list. The shown profile has to be saved before the defaults replace its values.
void frmConfigWin::vNewBlankProfile()
{
    // Without an identifier left no profile is made at all.
    const std::optional<std::int32_t> id = ProfileIds::nextProfileID();
    // Checked before anything is changed, so running out of identifiers leaves the list, the
    // controls and the registry as they were.
    if (!id) {
        // The window leaves the topmost band while the box is open, since it could otherwise cover
        // it. The two calls belong together: without the second, the window would stay out of the
        // band.
        vSetTopmost(false);
        pw::MsgBox(ProfileIds::strNoIDLeft(), pw::vbCritical | pw::vbOKOnly);
        vSetTopmost(true);
        return;
    }
    vEnableProfileControls(true);
    int n = 0;
    if (m_cbConfNum->currentIndex() < 0) {
        n = 0;
        m_cbConfNum->insertItem(0, QString(), 0);
    } else {
        ProfileControl(0, m_cbConfNum->currentIndex());
        // Profile numbers run from 0 without a gap, so the count is the next free one: with three
        // profiles, 0 to 2, the new one is 3.
        n = m_cbConfNum->count();
        m_cbConfNum->insertItem(n, QString(), n);
    }
    ProfileControl(3, n);
    // Set after the defaults and before the save, so that the record is saved with its new
    // identifier and not with that of the profile shown before.
    lProfileID = *id;
    ProfileControl(0, n);
    m_strFailedWrite.clear();
    // LastID moves on only after the save of the profile that uses the identifier. Clearing the
    // remembered refusal first means that the report below concerns this write alone.
    bWriteChecked(HKEY_CURRENT_USER, Settings::strProductKey, Settings::LastID, ProfileIds::strLastIDAfter(*id));
    vReportFailedWrite();
    ProfileControl(4, n);
    vRenewStorage(n);
    m_txtConfName->setFocus();
    m_cbConfNum->update();
}

void frmConfigWin::vRenewStorage(int n)
{
    try {
        // The store routine takes a 16-bit number, hence the narrowing. Only pw::RuntimeError is
        // caught here; another kind of exception passes on to the caller.
        modTMPStore::vRenewTMPStorage(static_cast<std::int16_t>(n));
    } catch (const pw::RuntimeError &e) {
        // The profile's values are saved; only its store files are missing.
        vSetTopmost(false);
        pw::MsgBox(e.description(), pw::vbCritical | pw::vbOKOnly);
        vSetTopmost(true);
    }
}

// Asks, deletes in the registry and only then changes the list, so a refused deletion leaves the
// window matching what is stored.
void frmConfigWin::keyDelConf_Click()
{
    if (m_cbConfNum->currentIndex() < 0)
        return;
    vSetTopmost(false);
    const int answer = pw::MsgBox(ConfigMessages::msg(ConfigMessages::DelProfWarning), pw::vbYesNo | pw::vbQuestion);
    vSetTopmost(true);
    // Only Yes deletes; an end request while the question was open deletes nothing.
    if (answer != pw::vbYes)
        return;
    // Read again after the question, because the box may have let the selection change while it
    // was open.
    int cur = m_cbConfNum->currentIndex();
    const int count = m_cbConfNum->count();
    // One transaction: the profile goes with every later one moved down, or, refused,
    // every profile and file stays as it was.
    QString strStoreFile;
    if (lDeleteProfileValues(cur, count, strStoreFile) != pw::reg::ERROR_SUCCESS) {
        vReportFailedWrite();
        return;
    }
    // Only a committed deletion loses its store file; a failure to remove it is ignored.
    if (!strStoreFile.isEmpty())
        QFile::remove(strStoreFile);
    // The last number no longer exists after the deletion. If the window was showing it, the
    // number is forgotten, so that no later list change takes it for a profile with edits to keep.
    if (m_iShownProfile >= count - 1)
        m_iShownProfile = -1;
    // The last entry goes, whichever profile was deleted, because the later ones moved down.
    // Deleting 1 of 0 to 3 turns 2 into 1 and 3 into 2, leaving number 3 unused.
    m_cbConfNum->removeItem(count - 1);
    if (m_cbConfNum->count() > 0) {
        // Deleting the last of four profiles gives cur 3 with three entries left, so the selection
        // falls back to 2. Deleting an earlier one keeps cur, which now names the profile that
        // followed it.
        if (cur > m_cbConfNum->count() - 1)
            cur = m_cbConfNum->count() - 1;
        bNoListClick = true;
        m_cbConfNum->setCurrentIndex(cur);
        bNoListClick = false;
        ProfileControl(1, cur);
        // The entries left still carry the names from before the move, so the list is rebuilt
        // after the load.
        ProfileControl(4, cur);
    } else {
        ProfileControl(5, 0);
        vEnableProfileControls(false);
    }
}

void frmConfigWin::keyStopConfig_Click()
{
    if (m_cbConfNum->currentIndex() < 0)
        return;
    // Flips the flag for the shown profile and lets the controls follow it. This handler starts no
    // save itself.
    bProfileEnabled = !bProfileEnabled;
    vEnableProfileControls(bProfileEnabled);
}

void frmConfigWin::txtConfName_Change()
{
    // While this guard is set, a change of the name leaves the list alone.
    if (bNoNameSync)
        return;
    bNoListClick = true;
    const int k = m_cbConfNum->currentIndex();
    if (k != -1) {
        // The entry is replaced in its own row. Removing the current entry moves the selection
        // elsewhere, so k has to be selected again afterwards. For k = 2 and the text "Home" the
        // new entry reads "03: Home".
        m_cbConfNum->removeItem(k);
        m_cbConfNum->insertItem(k, strProfileEntry(k, m_txtConfName->text()), k);
        m_cbConfNum->setCurrentIndex(k);
        m_cbConfNum->update();
    }
    bNoListClick = false;
}

// ---- writes that report ----

bool frmConfigWin::bWriteChecked(
    std::uint32_t hRoot, const QString &strKey, const QString &strName, const QString &strText)
{
    const long status = lRegSetKeyValue(hRoot, strKey, strName, strText, REG_SZ);
    // A write under a missing key is lost silently, as everywhere in the suite.
    if (status == pw::reg::ERROR_SUCCESS || status == pw::reg::ERROR_FILE_NOT_FOUND)
        return true;
    // Only the first refusal is kept, together with its status. Later ones in the same save still
    // return false but do not replace it, so one box names one value.
    if (m_strFailedWrite.isEmpty()) {
        m_strFailedWrite = strName;
        m_lFailedStatus = status;
    }
    return false;
}

void frmConfigWin::vReportFailedWrite()
{
    // An empty name means that nothing was refused, so callers may call this after every save
    // without a check of their own.
    if (m_strFailedWrite.isEmpty())
        return;
    const QString text = QStringLiteral("The settings could not be saved: the registry refused the value %1 (%2).")
                             .arg(m_strFailedWrite, Misc::strRegErrorText(m_lFailedStatus));
    // Cleared once the text is built but before the box opens, so a save that runs while it is
    // open cannot report the same refusal again.
    m_strFailedWrite.clear();
    vSetTopmost(false);
    pw::MsgBox(text, pw::vbCritical | pw::vbOKOnly);
    vSetTopmost(true);
}

} // namespace setupdesk
