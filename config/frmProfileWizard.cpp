// The wizard's window, its navigation, the page dispatch and the rules its shared
// option buttons, check boxes and term box keep.
#include "config/frmProfileWizard.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/ConfigMessages.h"
#include "config/DefaultFiles.h"
#include "config/IntervalRule.h"
#include "config/MailSystem.h"
#include "config/frmConfigWin.h"
#include "platform/core/Ending.h"
#include "platform/boxes/MessageBox.h"
#include "widgets/DialogFont.h"
#include "widgets/EndRequest.h"
#include "widgets/Named.h"
#include "widgets/QtMessageBox.h"
#include "widgets/Topmost.h"
#include "widgets/Twips.h"
#include "widgets/WholeText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

using pw::named;
using pw::px;
using pw::twipRect;

namespace setupdesk {

using ConfigMessages::msg;

namespace {

// The style hint makes Qt pick another serif face where Times New Roman is not installed.
QFont timesFont(double points)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setBold(true);
    font.setItalic(true);
    font.setStyleHint(QFont::Serif);
    return font;
}

} // namespace

// Builds the window once and leaves it hidden; Form_Load resets and shows it for each run. The
// controls must exist before the handlers are connected, because connectHandlers uses their
// pointers.
frmProfileWizard::frmProfileWizard(frmConfigWin &configWin)
    : QWidget(nullptr,
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint),
      m_configWin(configWin)
{
    setObjectName(QStringLiteral("frmProfileWizard"));
    // Closing the wizard brings the window back; the program ends with the window.
    setAttribute(Qt::WA_QuitOnClose, false);
    pw::useClassicDialogFont(this);
    setFixedSize(px(7500), px(5412));
    buildControls();
    pw::holdWholeTexts(*this);
    connectHandlers();
}

// PickerTargets holds a plain pointer, which would dangle after this. The comparison leaves
// another wizard's registration alone.
frmProfileWizard::~frmProfileWizard()
{
    if (PickerTargets::wizardTarget() == this)
        PickerTargets::setWizardTarget(nullptr);
}

// The caller owns the wizard, while the launcher stored in the window keeps only the plain pointer
// w. The result must therefore be kept for as long as the window can launch the wizard; dropping
// it at once would leave the launcher pointing at a dead object.
std::unique_ptr<frmProfileWizard> frmProfileWizard::plugInto(frmConfigWin &configWin)
{
    auto wizard = std::make_unique<frmProfileWizard>(configWin);
    frmProfileWizard *w = wizard.get();
    configWin.setWizardLauncher([w](frmConfigWin &) {
        // An end signal closes the question box with its default answer, Yes: a program
        // that is ending opens no wizard.
        if (!pw::stopRequested())
            w->Form_Load();
    });
    // Once the open question has answered and the dialogs have closed; the program's
    // own handler closes the window after it.
    pw::closeWindowsOnEndRequest(w, [w] {
        if (w->m_bOpen)
            w->close();
    });
    return wizard;
}

// Controls of the pages are children of Frame1 and are shared between pages; the three navigation
// buttons lie on the window itself. Siblings stack in the order of their creation, so moving a
// block here can change what covers what.
void frmProfileWizard::buildControls()
{
    m_Frame1 = named(new QGroupBox(this), QStringLiteral("Frame1"));
    m_Frame1->setGeometry(twipRect(120, 48, 7260, 4812));

    m_Command1 = named(new QPushButton(this), QStringLiteral("Command1"));
    m_Command1->setGeometry(twipRect(144, 4992, 1548, 324));
    m_Command2 = named(new QPushButton(this), QStringLiteral("Command2"));
    m_Command2->setGeometry(twipRect(1776, 4992, 1572, 324));
    m_Command3 = named(new QPushButton(this), QStringLiteral("Command3"));
    m_Command3->setGeometry(twipRect(5904, 4992, 1500, 324));

    QWidget *f = m_Frame1;
    // The logo first, so every other page control lies above it; clicks go through it.
    for (std::size_t i = 0; i < 2; ++i) {
        m_lblTitle[i] = named(new QLabel(f), QStringLiteral("lblTitle(%1)").arg(i));
        m_lblTitleBis[i] = named(new QLabel(f), QStringLiteral("lblTitleBis(%1)").arg(i));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const QString grey = QStringLiteral("color: rgb(128,128,128); background: transparent;");
        m_lblTitle[i]->setFont(timesFont(24));
        m_lblTitle[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_lblTitle[i]->setStyleSheet(i == 1 ? QStringLiteral("color: rgb(0,0,255); background: transparent;") : grey);
        m_lblTitleBis[i]->setFont(timesFont(16.2));
        m_lblTitleBis[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_lblTitleBis[i]->setStyleSheet(
            i == 1 ? QStringLiteral("color: rgb(255,0,0); background: transparent;") : grey);
        for (QLabel *l : {m_lblTitle[i], m_lblTitleBis[i]})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Index 0 is the grey shadow and index 1 the coloured text. The shadow sits 30 twips further
    // right and down: 150, 270 against 120, 240, and 4030, 830 against 4000, 800.
    m_lblTitle[0]->setGeometry(twipRect(150, 270, 7044, 4452));
    m_lblTitle[1]->setGeometry(twipRect(120, 240, 7044, 4452));
    m_lblTitleBis[0]->setGeometry(twipRect(4030, 830, 3200, 600));
    m_lblTitleBis[1]->setGeometry(twipRect(4000, 800, 3200, 600));
    // The grey copies lie behind the coloured ones.
    m_lblTitle[1]->raise();
    // Raising the coloured title has put it above both subtitles, so these are raised after it.
    // From back to front the order is now grey title, coloured title, grey subtitle, coloured
    // subtitle.
    m_lblTitleBis[0]->raise();
    m_lblTitleBis[1]->raise();

    m_Label1 = named(new QLabel(f), QStringLiteral("Label1"));
    m_Label1->setWordWrap(true);
    m_Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_Label2 = named(new QLabel(f), QStringLiteral("Label2"));
    m_Label2->setWordWrap(true);
    m_Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_Label3 = named(new QLabel(f), QStringLiteral("Label3"));
    m_lblUserName = named(new QLabel(f), QStringLiteral("lblUserName"));
    m_lblEServType = named(new QLabel(f), QStringLiteral("lblEServType"));
    m_lblError = named(new QLabel(f), QStringLiteral("lblError"));
    {
        QFont bold(QStringLiteral("MS Sans Serif"));
        bold.setStyleHint(QFont::SansSerif);
        bold.setPointSizeF(font().pointSizeF());
        bold.setBold(true);
        m_lblError->setFont(bold);
        QPalette red = m_lblError->palette();
        red.setColor(QPalette::WindowText, QColor(192, 0, 0));
        m_lblError->setPalette(red);
        m_lblError->setWordWrap(true);
        m_lblError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_imgWarning = named(new QLabel(f), QStringLiteral("imgWarning"));
    m_imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    m_imgWarning->resize(32, 32);

    m_cbEServType = named(new QComboBox(f), QStringLiteral("cbEServType"));
    m_cbComboBox1 = named(new QComboBox(f), QStringLiteral("cbComboBox1"));
    m_txtUserName = named(new QLineEdit(f), QStringLiteral("txtUserName"));
    m_txtPassword = named(new QLineEdit(f), QStringLiteral("txtPassword"));
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtExFolder = named(new QLineEdit(f), QStringLiteral("txtExFolder"));
    m_txtExFolder->setReadOnly(true);
    {
        // The folder is picked and not typed, so the box takes the button colour as its background
        // to look locked.
        QPalette face = m_txtExFolder->palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        m_txtExFolder->setPalette(face);
    }
    m_txtTextField1 = named(new QLineEdit(f), QStringLiteral("txtTextField1"));
    m_txtTimeLimit = named(new QLineEdit(f), QStringLiteral("txtTimeLimit"));

    // Gives only the name and the icon. Place, tool tip and visibility come from vPictureButton
    // when a page needs the button.
    auto pictureButton = [f](const char *name, QStyle::StandardPixmap icon) {
        auto *button = named(new QPushButton(f), QString::fromLatin1(name));
        button->setIcon(f->style()->standardIcon(icon));
        return button;
    };
    m_keySelectProf = pictureButton("keySelectProf", QStyle::SP_FileDialogDetailedView);
    m_keyDefProf = pictureButton("keyDefProf", QStyle::SP_DialogApplyButton);
    m_keySelectFolder = pictureButton("keySelectFolder", QStyle::SP_DirOpenIcon);
    m_keySelectFile = pictureButton("keySelectFile", QStyle::SP_DirIcon);
    m_keyPlayWAV = pictureButton("keyPlayWAV", QStyle::SP_MediaPlay);

    // All the option buttons have Frame1 as parent, and Qt would treat them as one exclusive set.
    // The two groups keep a choice of time from clearing the choice of sound.
    m_sleepTimeGroup = new QButtonGroup(this);
    for (std::size_t i = 0; i < 7; ++i) {
        m_obSleepTime[i] = named(new QRadioButton(f), QStringLiteral("obSleepTime(%1)").arg(i));
        m_sleepTimeGroup->addButton(m_obSleepTime[i], static_cast<int>(i));
    }
    m_soundTypeGroup = new QButtonGroup(this);
    for (std::size_t i = 0; i < 3; ++i) {
        m_obSoundType[i] = named(new QRadioButton(f), QStringLiteral("obSoundType(%1)").arg(i));
        m_soundTypeGroup->addButton(m_obSoundType[i], static_cast<int>(i));
    }
    m_cbCheckBox1 = named(new QCheckBox(f), QStringLiteral("cbCheckBox1"));
    m_cbCheckBox2 = named(new QCheckBox(f), QStringLiteral("cbCheckBox2"));
    m_cbCheckBox3 = named(new QCheckBox(f), QStringLiteral("cbCheckBox3"));
    m_keyCreate = pictureButton("keyCreate", QStyle::SP_DialogSaveButton);
    m_keyCreate->setIconSize(QSize(24, 24));
    m_keyCreate->resize(px(1308), px(780));

    // Every page control starts hidden; page 0 shows the page text.
    for (QObject *child : m_Frame1->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            w->hide();
    m_Label1->show();

    // No button fires on Enter by itself: page 7's term rule must run before a page is left.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

// The clicked signal comes from the user's clicks and not from setChecked(). Code that sets a box
// or option must run the rule itself, as setCheck, setSleepTime and setSoundType do. Option 0 of
// both groups has no handler.
void frmProfileWizard::connectHandlers()
{
    connect(m_Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(m_Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(m_Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    for (int i = 1; i < 7; ++i)
        connect(m_obSleepTime[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
            [this, i] { obSleepTime_Click(i); });
    for (int i = 1; i < 3; ++i)
        connect(m_obSoundType[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
            [this, i] { obSoundType_Click(i); });
    connect(m_cbCheckBox1, &QCheckBox::clicked, this, [this] { cbCheckBox1_Click(); });
    connect(m_cbCheckBox2, &QCheckBox::clicked, this, [this] { cbCheckBox2_Click(); });
    connect(m_cbCheckBox3, &QCheckBox::clicked, this, [this] { cbCheckBox3_Click(); });
    connect(m_keyCreate, &QPushButton::clicked, this, [this] { keyCreate_Click(); });
    connect(m_keySelectFile, &QPushButton::clicked, this, [this] { keySelectFile_Click(); });
    connect(m_keyPlayWAV, &QPushButton::clicked, this, [this] { keyPlayWAV_Click(); });
    connect(m_keyDefProf, &QPushButton::clicked, this, [this] { keyDefProf_Click(); });
    connect(m_keySelectProf, &QPushButton::clicked, this, [this] { keySelectProf_Click(); });
    connect(m_keySelectFolder, &QPushButton::clicked, this, [this] { keySelectFolder_Click(); });
    // The loss of focus reaches txtTimeLimit_LostFocus through eventFilter.
    m_txtTimeLimit->installEventFilter(this);
}

bool frmProfileWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtTimeLimit && event->type() == QEvent::FocusOut) {
        // Leaving the window for a box or another program is no leaving of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtTimeLimit_LostFocus();
    }
    // The event is passed on in every case, so the line edit still does its own work when it loses
    // the focus.
    return QWidget::eventFilter(watched, event);
}

// ---- load and unload ----

void frmProfileWizard::Form_Load()
{
    // The wizard object is used again for each run, so all answers are set back here. Without this
    // a second run would start with the server, user name and password of the first.
    iNextScreen = 0;
    iCurScreen = 0;
    iPrevScreen = 0;

    strExFolderID.clear();
    iCheckMode = 1;
    iTime = 2;
    lManualTime = 300;
    bEnableSound = true;
    bUsePCSpk = true;
    bUseSndCard = false;
    strWavFile = DefaultFiles::strDefaultWavFile();
    bShowPopUpWin = true;
    bRunEClient = false;
    // Read at each load and not in the constructor, so that the name follows the language chosen
    // in the window since.
    strPWProfName = msg(ConfigMessages::NewConfDefName);
    strEMailServer.clear();
    strEMailPort = QStringLiteral("110");
    bDependOnRAS = false;
    iEServType = 0;
    strUserName.clear();
    strUserPassword.clear();
    strExFolder = msg(ConfigMessages::ConfigWin_InBoxFolder);

    // The controls of an earlier run start as a fresh window's do.
    for (QObject *child : m_Frame1->children())
        if (auto *w = qobject_cast<QWidget *>(child)) {
            // The rules below disable controls, and hiding does not enable them again. A run that
            // ended with the sound switched off would otherwise leave the sound options grey in
            // the next.
            w->hide();
            w->setEnabled(true);
        }
    for (QLineEdit *e : {m_txtUserName, m_txtPassword, m_txtExFolder, m_txtTextField1, m_txtTimeLimit})
        e->clear();
    m_Label1->show();

    m_configWin.hide();
    setWindowTitle(msg(ConfigMessages::ConfigWin_NewConfTip));
    vSetTopmost(true);

    PickerTargets::setWizardTarget(this);
    // The wizard owns the boxes and dialogs while the window is hidden behind it.
    pw::setBoxOwner(this);
    // From here on Form_Unload has something to undo; while this is false it returns at once. The
    // end-signal handler in plugInto looks at it too.
    m_bOpen = true;
    // Called directly because there is no page to hide yet. It is the show procedure of page 0,
    // which agrees with iCurScreen as set above.
    vShowWelcome();

    // The size is fixed in the constructor, so the window can be centred before it is shown. The
    // available area leaves out task bars and the like.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    activateWindow();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
}

// The title bar's close box, Command3 and an end signal all come through here. Accepting the event
// only hides the window; the object lives on for the next Form_Load.
void frmProfileWizard::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

// Gives back what Form_Load took: the picker target, the ownership of the boxes and the place on
// the screen. The flag is cleared first, so a second close does not bring the configuration window
// forward again.
void frmProfileWizard::Form_Unload()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    if (PickerTargets::wizardTarget() == this)
        PickerTargets::setWizardTarget(nullptr);
    // Boxes opened from now on must not belong to a hidden wizard. An owner that someone else has
    // set meanwhile is kept.
    if (pw::boxOwner() == this)
        pw::setBoxOwner(&m_configWin);
    m_configWin.vSetTopmost(true);
    m_configWin.show();
    m_configWin.activateWindow();
}

bool frmProfileWizard::isTopmost() const
{
    return pw::isTopmost(*this);
}

void frmProfileWizard::vSetTopmost(bool bTopmost)
{
    pw::setTopmost(*this, bTopmost);
}

// ---- navigation ----

void frmProfileWizard::Command2_Click()
{
    // The hide procedure runs before iNextScreen is read, so a page number it sets still counts.
    // The order also matters for the controls: the pages share them, and hiding after showing
    // would blank the new page.
    HideScreen(iCurScreen);
    iCurScreen = iNextScreen;
    ShowScreen(iCurScreen);
    // Showing and hiding can move the focus. It is put back so that the same key leads on through
    // the pages; a page that disables the button gets no focus set here.
    if (m_Command2->isEnabled())
        m_Command2->setFocus();
}

// The mirror of Command2_Click, with iPrevScreen as the target.
void frmProfileWizard::Command1_Click()
{
    HideScreen(iCurScreen);
    iCurScreen = iPrevScreen;
    ShowScreen(iCurScreen);
    if (m_Command1->isEnabled())
        m_Command1->setFocus();
}

// Closes without HideScreen, so the hide procedure of the current page does not run on this way
// out.
void frmProfileWizard::Command3_Click()
{
    close();
}

// Each page is a pair of methods: one lays out and shows its controls, the other takes them away.
struct frmProfileWizard::PageProcedures {
    void (frmProfileWizard::*show)();
    void (frmProfileWizard::*hide)();
};

// The position in the table is the page number, so 3 gives the POP3 account page and 12, the last,
// the RAS page. The numbers are not the order of the visit: the final page is 10, with two pages
// after it. A new page belongs at the end, as inserting one would shift the numbers behind it. Any
// number outside the table gives nullptr.
const frmProfileWizard::PageProcedures *frmProfileWizard::pageProcedures(int iScreen)
{
    static const PageProcedures pages[] = {
        {&frmProfileWizard::vShowWelcome, &frmProfileWizard::vHideWelcome},
        {&frmProfileWizard::vShowEServType, &frmProfileWizard::vHideEServType},
        {&frmProfileWizard::vShowExProfile, &frmProfileWizard::vHideExProfile},
        {&frmProfileWizard::vShowPOP3Account, &frmProfileWizard::vHidePOP3Account},
        {&frmProfileWizard::vShowExFolder, &frmProfileWizard::vHideExFolder},
        {&frmProfileWizard::vShowEClient, &frmProfileWizard::vHideEClient},
        {&frmProfileWizard::vShowCheckMode, &frmProfileWizard::vHideCheckMode},
        {&frmProfileWizard::vShowWhTime, &frmProfileWizard::vHideWhTime},
        {&frmProfileWizard::vShowAlarm, &frmProfileWizard::vHideAlarm},
        {&frmProfileWizard::vShowPopupWin, &frmProfileWizard::vHidePopupWin},
        {&frmProfileWizard::vShowFinal, &frmProfileWizard::vHideFinal},
        {&frmProfileWizard::vShowINetServer, &frmProfileWizard::vHideINetServer},
        {&frmProfileWizard::vShowRASDependent, &frmProfileWizard::vHideRASDependent},
    };
    return iScreen >= 0 && iScreen < static_cast<int>(std::size(pages)) ? &pages[iScreen] : nullptr;
}

void frmProfileWizard::ShowScreen(int iScreen)
{
    if (const PageProcedures *page = pageProcedures(iScreen)) {
        (this->*page->show)();
        return;
    }
    // The welcome page follows the message, so that the window is not left empty after the old
    // page was hidden.
    pw::MsgBox(QStringLiteral("Unknown page #") + QString::number(iScreen), pw::vbCritical | pw::vbSystemModal,
        QStringLiteral("ShowScreen"));
    vShowWelcome();
}

void frmProfileWizard::HideScreen(int iScreen)
{
    if (const PageProcedures *page = pageProcedures(iScreen)) {
        (this->*page->hide)();
        return;
    }
    pw::MsgBox(QStringLiteral("Unknown page #") + QString::number(iScreen), pw::vbCritical | pw::vbSystemModal,
        QStringLiteral("HideScreen"));
}

QString frmProfileWizard::strGetDefExProf() const
{
    return modRegistryAccess::vntRegQueryValue(
        modRegistryAccess::HKEY_CURRENT_USER, MailSystem::strProfilesKey(), Settings::DefaultProfile)
        .toText();
}

// ---- the rules of the shared option buttons, check boxes and term box ----

void frmProfileWizard::obSleepTime_Click(int iIndex)
{
    // Only option 6 takes a typed time. The label and the box are enabled for it alone, and the
    // box's background is taken from the window's own palette, so it turns from the button colour
    // back to the normal one.
    const bool manual = iIndex == 6;
    m_lblUserName->setEnabled(manual);
    m_txtTimeLimit->setEnabled(manual);
    QPalette pal = m_txtTimeLimit->palette();
    pal.setColor(QPalette::Base, palette().color(manual ? QPalette::Base : QPalette::Button));
    m_txtTimeLimit->setPalette(pal);
}

void frmProfileWizard::obSoundType_Click(int iIndex)
{
    // The file controls matter for option 2 alone; a click on option 1 greys all four.
    const bool card = iIndex == 2;
    for (QWidget *w : {static_cast<QWidget *>(m_Label3), static_cast<QWidget *>(m_txtTextField1),
             static_cast<QWidget *>(m_keySelectFile), static_cast<QWidget *>(m_keyPlayWAV)})
        w->setEnabled(card);
}

void frmProfileWizard::cbCheckBox1_Click()
{
    // The file controls are enabled only when this box is checked and option 2 is chosen. Checking
    // it with option 1 chosen enables the two options and leaves the file controls as they are;
    // clearing it disables everything but keeps the chosen option for later.
    const QList<QWidget *> wav = {m_Label3, m_txtTextField1, m_keySelectFile, m_keyPlayWAV};
    if (m_cbCheckBox1->isChecked()) {
        if (m_obSoundType[2]->isChecked())
            for (QWidget *w : wav)
                w->setEnabled(true);
        m_obSoundType[1]->setEnabled(true);
        m_obSoundType[2]->setEnabled(true);
    } else {
        m_obSoundType[1]->setEnabled(false);
        m_obSoundType[2]->setEnabled(false);
        for (QWidget *w : wav)
            w->setEnabled(false);
    }
}

// Boxes 2 and 3 exclude each other, though both may be clear. Checking one clears and locks the
// other until it is cleared again. setChecked() raises no clicked signal, so the two handlers do
// not call each other.
void frmProfileWizard::cbCheckBox2_Click()
{
    if (m_cbCheckBox2->isChecked()) {
        m_cbCheckBox3->setChecked(false);
        m_cbCheckBox3->setEnabled(false);
    } else
        m_cbCheckBox3->setEnabled(true);
}

void frmProfileWizard::cbCheckBox3_Click()
{
    if (m_cbCheckBox3->isChecked()) {
        m_cbCheckBox2->setChecked(false);
        m_cbCheckBox2->setEnabled(false);
    } else
        m_cbCheckBox2->setEnabled(true);
}

void frmProfileWizard::txtTimeLimit_LostFocus()
{
    vApplyIntervalRule(m_txtTimeLimit);
}

// Sets a box from code with the same effect as a click. A box that is none of the three is only
// set.
void frmProfileWizard::setCheck(QCheckBox *box, bool bChecked)
{
    box->setChecked(bChecked);
    if (box == m_cbCheckBox1)
        cbCheckBox1_Click();
    else if (box == m_cbCheckBox2)
        cbCheckBox2_Click();
    else if (box == m_cbCheckBox3)
        cbCheckBox3_Click();
}

void frmProfileWizard::setSleepTime(int iIndex)
{
    // An index outside 0 to 6 chooses no option, yet the rule still runs and locks the time box,
    // since only 6 opens it.
    if (iIndex >= 0 && iIndex < 7)
        m_obSleepTime[static_cast<std::size_t>(iIndex)]->setChecked(true);
    obSleepTime_Click(iIndex);
}

// iIndex must be 0 to 2, as it is used directly as the array index. Setting an option also clears
// the others of its group; clearing one can leave the group with no choice at all.
void frmProfileWizard::setSoundType(int iIndex, bool bSet)
{
    QRadioButton *option = m_obSoundType[static_cast<std::size_t>(iIndex)];
    if (bSet) {
        option->setChecked(true);
        obSoundType_Click(iIndex);
    } else if (option->isChecked()) {
        // A cleared option raises no click.
        m_soundTypeGroup->setExclusive(false);
        // An exclusive group refuses to clear its checked button, so the rule is lifted just for
        // this line.
        option->setChecked(false);
        m_soundTypeGroup->setExclusive(true);
    }
}

// ---- layout ----

void frmProfileWizard::vNavButtons(bool bPrevious, bool bNext)
{
    // The captions are set each time, so they follow the current language. The third button is
    // enabled on every call, which also undoes vDisableNavButtons.
    m_Command1->setText(msg(ConfigMessages::frmProfWiz_Previous));
    m_Command2->setText(msg(ConfigMessages::frmProfWiz_Next));
    m_Command3->setText(msg(ConfigMessages::frmProfWiz_Finish));
    m_Command1->setEnabled(bPrevious);
    m_Command2->setEnabled(bNext);
    m_Command3->setEnabled(true);
}

void frmProfileWizard::vDisableNavButtons()
{
    m_Command1->setEnabled(false);
    m_Command2->setEnabled(false);
    m_Command3->setEnabled(false);
}

void frmProfileWizard::vPageText(const QString &strText, int iTop, int iWidth, int iHeight)
{
    m_Label1->setText(Misc::strExpandLineBreaks(strText));
    vPlace(m_Label1, 120, iTop, iWidth, iHeight);
}

// Takes twips, as the other layout helpers do. It also enables the control, so a page that wants
// one disabled must run the matching rule after placing it, not before.
void frmProfileWizard::vPlace(QWidget *control, int iLeft, int iTop, int iWidth, int iHeight)
{
    control->setGeometry(twipRect(iLeft, iTop, iWidth, iHeight));
    control->setEnabled(true);
    control->show();
}

namespace {

// Size in pixels. The large rectangle keeps a text with line breaks from being wrapped anywhere
// but at those breaks.
QSize textSize(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    if (!text.contains(QLatin1Char('\n')))
        return QSize(metrics.horizontalAdvance(text), metrics.height());
    return metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text).size();
}

} // namespace

void frmProfileWizard::vLabelSized(QLabel *label, const QString &strCaption, int iLeft, int iTop)
{
    // Sized to its text, it holds it on one line: a wrapping label breaks a text
    // measured to the pixel at its last word.
    label->setWordWrap(false);
    label->setText(strCaption);
    const QFontMetrics metrics(label->font());
    const QSize size
        = metrics
              .boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, strCaption)
              .size();
    // Only the position is converted from twips; the size is already in pixels. expandedTo takes
    // the larger of each side: 80 x 13 and 82 x 12 give 82 x 13, so neither way of measuring cuts
    // the text.
    label->setGeometry(QRect(QPoint(px(iLeft), px(iTop)), size.expandedTo(textSize(label->font(), strCaption))));
    label->show();
}

void frmProfileWizard::vCheckSized(QCheckBox *box, const QString &strCaption, int iLeft, int iTop)
{
    box->setText(strCaption);
    const QSize text = textSize(font(), strCaption);
    // The seven extra letters make room for the tick square and its gap: where an X is 7 pixels
    // wide, they add about 49. The text is measured in the wizard's font, so a box given a font of
    // its own would not fit.
    box->setGeometry(
        px(iLeft), px(iTop), textSize(font(), strCaption + QStringLiteral("XXXXXXX")).width(), text.height());
    box->show();
}

void frmProfileWizard::vOptionSized(QRadioButton *option, const QString &strCaption, int iLeft, int iTop)
{
    option->setText(strCaption);
    const QSize text = textSize(font(), strCaption);
    // Works as in vCheckSized, but with four letters of spare width.
    option->setGeometry(
        px(iLeft), px(iTop), textSize(font(), strCaption + QStringLiteral("XXXX")).width(), text.height());
    option->show();
}

void frmProfileWizard::vPictureButton(QPushButton *button, int iLeft, int iTop, const QString &strTip)
{
    // All picture buttons are 300 twips square. As in vPlace the button ends up enabled, so a rule
    // that disables it has to run afterwards.
    button->setGeometry(twipRect(iLeft, iTop, 300, 300));
    button->setToolTip(strTip);
    button->setEnabled(true);
    button->show();
}

void frmProfileWizard::vShowLogo(bool bShow)
{
    for (std::size_t i = 0; i < 2; ++i) {
        // Both copies must carry the same text, or the shadow would not match. It is set on each
        // call and so follows the language.
        m_lblTitle[i]->setText(msg(ConfigMessages::frmProfWiz_Logo));
        m_lblTitleBis[i]->setText(msg(ConfigMessages::frmProfWiz_SubLogo));
        m_lblTitle[i]->setVisible(bShow);
        m_lblTitleBis[i]->setVisible(bShow);
    }
}

// Hides and nothing more: texts, checks and the enabled state stay as they are, so a page's
// answers can still be read from its controls afterwards.
void frmProfileWizard::vHideControls(std::initializer_list<QWidget *> controls)
{
    for (QWidget *w : controls)
        w->hide();
}

} // namespace setupdesk
