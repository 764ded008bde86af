// The profile wizard's shell and pages on real widgets (offscreen) over a real registry:
// the page rows, the buttons, the layout rules, the enabling rules and Cancel.
#include "test_setupdesk_wizard_fixture.h"

#include "common/Misc.h"
#include "config/ConfigDialogs.h"
#include "config/frmMSExFolderSelect.h"
#include "config/frmSelectProfile.h"
#include "platform/sound/Sound.h"
#include "support/MaildirBuilder.h"
#include "widgets/DialogFont.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>

using namespace setupdesk;
using namespace wizard_test;
using testing_support::programPath;
using testing_support::readFile;
using testing_support::runProgram;

namespace {

// The empty subclass only gives these tests their own suite name. The helpers that open the
// window, turn pages and find controls come from WizardTest.
class Wizard : public WizardTest { };

TEST_F(Wizard, OpensFromTheWindowsQuestionOnPageZero)
{
    // Opening the window without a profile raises the wizard question, and this helper ends with
    // the wizard shown. The window is hidden meanwhile, not closed, because Cancel has to bring it
    // back.
    openWindow();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Create new E-Mail configuration");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(wizard->isTopmost());
    EXPECT_EQ(wizard->windowTitle(), "Create new E-Mail configuration");
    // At 15 twips to the pixel, 7500 gives 500, and 5412 gives 360.8, rounded to 361.
    EXPECT_EQ(wizard->size(), QSize(500, 361)); // 7500 x 5412 twips
    EXPECT_EQ(ctl("Frame1")->geometry(), QRect(8, 3, 484, 321));
    EXPECT_EQ(button("Command1")->geometry(), QRect(10, 333, 103, 22));
    EXPECT_EQ(button("Command2")->geometry(), QRect(118, 333, 105, 22));
    EXPECT_EQ(button("Command3")->geometry(), QRect(394, 333, 100, 22));
    EXPECT_EQ(button("Command1")->text(), "< Previous");
    EXPECT_EQ(button("Command2")->text(), "Next >");
    EXPECT_EQ(button("Command3")->text(), "Cancel");
    // Page 0 has no page before it, so only the other two buttons can be used.
    EXPECT_FALSE(button("Command1")->isEnabled());
    EXPECT_TRUE(button("Command2")->isEnabled());
    EXPECT_TRUE(button("Command3")->isEnabled());
    EXPECT_EQ(page(), 0);

    // Page 0: the welcome text below the logo, drawn twice with its grey copy behind.
    auto *label1 = ctl<QLabel>("Label1");
    EXPECT_TRUE(label1->isVisible());
    EXPECT_TRUE(label1->text().startsWith("Welcome!\r\n\r\nThis wizard allows you")) << label1->text().toStdString();
    EXPECT_EQ(label1->geometry(), QRect(8, 100, 470, 200));
    // The coloured label, index 1, lies in front, and its grey copy, index 0, sits 2 pixels to the
    // right and below, which gives a shadow. The second title line is built the same way.
    EXPECT_EQ(ctl<QLabel>("lblTitle(1)")->geometry(), QRect(8, 16, 470, 297));
    EXPECT_EQ(ctl<QLabel>("lblTitle(0)")->geometry(), QRect(10, 18, 470, 297));
    EXPECT_EQ(ctl<QLabel>("lblTitleBis(1)")->pos(), QPoint(267, 53));
    EXPECT_EQ(ctl<QLabel>("lblTitleBis(0)")->pos(), QPoint(269, 55));
    for (const char *name : {"lblTitle(0)", "lblTitle(1)"}) {
        EXPECT_TRUE(ctl<QLabel>(name)->isVisible()) << name;
        EXPECT_EQ(ctl<QLabel>(name)->text(), "Postwarden");
    }
    EXPECT_EQ(ctl<QLabel>("lblTitleBis(1)")->text(), "Amber Tide!");
    EXPECT_TRUE(ctl<QLabel>("lblTitle(1)")->styleSheet().contains("rgb(0,0,255)"));
    EXPECT_TRUE(ctl<QLabel>("lblTitle(0)")->styleSheet().contains("rgb(128,128,128)"));
    EXPECT_TRUE(ctl<QLabel>("lblTitleBis(1)")->styleSheet().contains("rgb(255,0,0)"));
    // pointSizeF() is needed here, since pointSize() gives a whole number and would hide the
    // fraction.
    EXPECT_DOUBLE_EQ(ctl<QLabel>("lblTitleBis(1)")->font().pointSizeF(), 16.2);
    EXPECT_EQ(ctl<QLabel>("lblTitle(1)")->font().pointSize(), 24);
    // Every other page control is hidden.
    for (const char *name : {"Label2", "Label3", "lblUserName", "lblEServType", "lblError", "imgWarning", "cbEServType",
             "cbComboBox1", "txtUserName", "txtPassword", "txtExFolder", "txtTextField1", "txtTimeLimit",
             "keySelectProf", "keyDefProf", "keySelectFolder", "keySelectFile", "keyPlayWAV", "cbCheckBox1",
             "cbCheckBox2", "cbCheckBox3", "keyCreate", "obSleepTime(6)", "obSoundType(2)"})
        EXPECT_FALSE(ctl(name)->isVisible()) << name;
}

TEST_F(Wizard, TextsComeFromTheLanguageLoadedWhenAPageIsShown)
{
    // The language the window loads: ExternLang's file in HomeDir.
    const QString file = homeDir() + "Deutsch.Lng";
    // The file and ExternLang have to be in place before openWindow(), which loads the language.
    // The doubled backslashes put a literal \n into the file, and the label shows it as a CR LF
    // pair.
    testing_support::writeFile(file,
        "frmProfWiz_Next = \"Weiter >\"\r\n"
        "frmProfWiz_WelcomeMSG = \"Willkommen!\\n\\nDieser Assistent legt ein Profil an.\"\r\n"
        "ConfigWin_NewConfTip = \"Neue Konfiguration\"\r\n");
    setUser("ExternLang", "Deutsch");
    openWindow();
    EXPECT_EQ(wizard->windowTitle(), "Neue Konfiguration");
    EXPECT_EQ(button("Command2")->text(), "Weiter >");
    // The file has no entry for this button, so the English text stands. A partial translation
    // must not leave a control empty.
    EXPECT_EQ(button("Command1")->text(), "< Previous");
    EXPECT_EQ(ctl<QLabel>("Label1")->text(), "Willkommen!\r\n\r\nDieser Assistent legt ein Profil an.");
}

// The pages "Next >" visits from page 0 to page 10; going back with "< Previous" from
// page 10 visits them in reverse.
struct Row {
    // Index chosen in cbEServType on page 1. It decides which pages lie between 1 and 5.
    int serverType;
    // Index chosen in cbComboBox1 on page 6. It decides whether page 9 is visited.
    int checkMode;
    // The page numbers in the order they are visited, with both ends included.
    std::vector<int> pages;
};

TEST_F(Wizard, PageRowsByServerTypeAndIndicationMode)
{
    // Without a default mail profile, page 2 would show its error and disable "Next >", and the
    // rows for the types 0 to 2 could not go on.
    setDefaultMailProfile("Office");
    // Types 0 to 2 pass through page 2, and type 0 adds page 4 for the folder. Type 3 takes pages
    // 3 and 11 instead. Mode 0 adds page 9 after page 8, and mode 1 leaves it out. The rows then
    // end with 12 and 10, so page numbers do not give the order.
    const Row rows[] = {
        {0, 0, {0, 1, 2, 4, 5, 6, 7, 8, 9, 12, 10}},
        {0, 1, {0, 1, 2, 4, 5, 6, 7, 8, 12, 10}},
        {1, 0, {0, 1, 2, 5, 6, 7, 8, 9, 12, 10}},
        {1, 1, {0, 1, 2, 5, 6, 7, 8, 12, 10}},
        {2, 0, {0, 1, 2, 5, 6, 7, 8, 9, 12, 10}},
        {2, 1, {0, 1, 2, 5, 6, 7, 8, 12, 10}},
        {3, 0, {0, 1, 3, 11, 5, 6, 7, 8, 9, 12, 10}},
        {3, 1, {0, 1, 3, 11, 5, 6, 7, 8, 12, 10}},
    };
    openWindow();
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "server type " << row.serverType << ", mode " << row.checkMode);
        // Closing and asking again starts each row at page 0, without choices left over from the
        // row before.
        wizard->close();
        askForWizard();
        ASSERT_TRUE(wizard->isVisible());
        std::vector<int> forward{page()};
        // The longest row needs ten steps. The limit of 14 lets a routing error end in a failed
        // comparison instead of an endless loop.
        for (int i = 0; i < 14 && page() != 10; ++i) {
            // The choice is made just before its page is left, because the next page is worked out
            // from it.
            if (page() == 1)
                combo("cbEServType")->setCurrentIndex(row.serverType);
            if (page() == 6)
                combo("cbComboBox1")->setCurrentIndex(row.checkMode);
            next();
            forward.push_back(page());
        }
        EXPECT_EQ(forward, row.pages);
        // Page 10 is the end of the row, so there is nothing for "Next >" to go to.
        EXPECT_FALSE(button("Command2")->isEnabled());
        std::vector<int> backward{page()};
        for (int i = 0; i < 14 && page() != 0; ++i) {
            previous();
            backward.push_back(page());
        }
        // "< Previous" has to find the way back from the same two choices. Subtracting one from
        // the page number would lead from 5 to 4, for example, where type 1 must go to 2.
        EXPECT_EQ(backward, std::vector<int>(row.pages.rbegin(), row.pages.rend()));
        EXPECT_FALSE(button("Command1")->isEnabled());
    }
}

TEST_F(Wizard, ChangedTypeOrModeOnARevisitReroutesTheRow)
{
    setDefaultMailProfile("Office");
    openWindow();
    next();
    combo("cbEServType")->setCurrentIndex(2);
    next();
    ASSERT_EQ(page(), 2);
    // The password is typed on page 2 and looked for again on page 3, after the server type has
    // changed.
    txt("txtPassword")->setText("pw2");
    next();
    ASSERT_EQ(page(), 5);
    previous();
    ASSERT_EQ(page(), 2);
    previous();
    ASSERT_EQ(page(), 1);
    // With type 2 the row ran 1, 2, 5. Type 3 turns it into 1, 3, 11, 5, although page 5 had
    // already been reached the other way.
    combo("cbEServType")->setCurrentIndex(3);
    next();
    // Pages 2 and 3 share their fields: the account page shows the profile's name.
    ASSERT_EQ(page(), 3);
    EXPECT_EQ(txt("txtUserName")->text(), "Office");
    EXPECT_EQ(txt("txtPassword")->text(), "pw2");
    // The picker button belongs to page 2 only. It must not be left visible when page 3 takes over
    // the shared text boxes.
    EXPECT_FALSE(button("keySelectProf")->isVisible());
    next();
    ASSERT_EQ(page(), 11);
    next();
    ASSERT_EQ(page(), 5);
    previous();
    // Going back from page 5 follows the new type: page 11, where it was page 2 earlier in this
    // test.
    EXPECT_EQ(page(), 11);
    nextUntil(6);
    // Mode 1 takes page 9 out of the row, so the step back from page 12 lands on page 8.
    combo("cbComboBox1")->setCurrentIndex(1);
    nextUntil(12);
    previous();
    EXPECT_EQ(page(), 8);
    previous();
    previous();
    ASSERT_EQ(page(), 6);
    // Mode 0 puts page 9 back. It has to appear on the way forward and on the way back.
    combo("cbComboBox1")->setCurrentIndex(0);
    next();
    next();
    ASSERT_EQ(page(), 8);
    next();
    EXPECT_EQ(page(), 9);
    next();
    ASSERT_EQ(page(), 12);
    previous();
    EXPECT_EQ(page(), 9);
}

TEST_F(Wizard, PageTwoWithoutAnyExchangeProfile)
{
    openWindow();
    next();
    // Type 0 needs a mail profile, and this test has set up none.
    combo("cbEServType")->setCurrentIndex(0);
    next();
    ASSERT_EQ(page(), 2);
    auto *error = ctl<QLabel>("lblError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(ctl("imgWarning")->isVisible());
    EXPECT_EQ(error->geometry(), QRect(75, 173, 400, 133));
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    EXPECT_TRUE(error->font().bold());
    EXPECT_FALSE(txt("txtUserName")->isVisible());
    EXPECT_FALSE(button("keySelectProf")->isVisible());
    // The error blocks only the way forward. Going back to choose another type, or cancelling,
    // stays possible.
    EXPECT_FALSE(button("Command2")->isEnabled());
    EXPECT_TRUE(button("Command1")->isEnabled());
    EXPECT_TRUE(button("Command3")->isEnabled());
    // Back, POP3, and on.
    previous();
    combo("cbEServType")->setCurrentIndex(3);
    next();
    EXPECT_EQ(page(), 3);
    // The error label and its picture are shown by page 2 alone and have to go when another page
    // comes up.
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(ctl("imgWarning")->isVisible());
}

TEST_F(Wizard, PageTwoWithTheDefaultProfileAndThePasswordOnlyForTypeTwo)
{
    setDefaultMailProfile("Office");
    openWindow();
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        // The first pass starts on page 0 and steps forward to page 1. The later passes are still
        // on page 2 and step back to it.
        if (page() == 2)
            previous();
        else
            next();
        combo("cbEServType")->setCurrentIndex(type);
        next();
        ASSERT_EQ(page(), 2);
        EXPECT_EQ(txt("txtUserName")->text(), "Office");
        EXPECT_EQ(txt("txtUserName")->geometry(), QRect(193, 157, 231, 20));
        EXPECT_EQ(button("keySelectProf")->geometry(), QRect(432, 156, 20, 20));
        EXPECT_EQ(button("keyDefProf")->geometry(), QRect(456, 156, 20, 20));
        EXPECT_EQ(button("keySelectProf")->toolTip(), "Select MS Exchange profile for checking");
        EXPECT_EQ(button("keyDefProf")->toolTip(), "Select default MS Exchange profile");
        EXPECT_TRUE(button("Command2")->isEnabled());
        // The password box and its two labels appear for type 2 only. They are checked on each
        // pass because the same page is shown again with another type.
        EXPECT_EQ(txt("txtPassword")->isVisible(), type == 2);
        EXPECT_EQ(ctl("Label2")->isVisible(), type == 2);
        EXPECT_EQ(ctl("Label3")->isVisible(), type == 2);
    }
    EXPECT_EQ(txt("txtPassword")->echoMode(), QLineEdit::Password);
    // The default-profile button puts the default back after an edit.
    txt("txtUserName")->setText("edited");
    button("keyDefProf")->click();
    EXPECT_EQ(txt("txtUserName")->text(), "Office");
}

TEST_F(Wizard, PageOneListsTheWorkModesEvenWhenMissing)
{
    // The four names are removed before the window opens, so the wizard finds none of them when it
    // fills the list.
    for (int n = 0; n < 4; ++n)
        vRegDeleteValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::numbered(Settings::WorkMode, n));
    openWindow();
    next();
    ASSERT_EQ(page(), 1);
    QComboBox *types = combo("cbEServType");
    ASSERT_EQ(types->count(), 4);
    for (int n = 0; n < 4; ++n) {
        // A missing name leaves the text empty but must not drop the entry. Otherwise the later
        // entries would move up and stand for the wrong server type.
        EXPECT_EQ(types->itemText(n), "");
        EXPECT_EQ(types->itemData(n).toInt(), n);
    }
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(ctl<QLabel>("lblEServType")->text(), "E-Mail server type:");
    // Entry 3 has no text, but choosing it still leads to page 3.
    types->setCurrentIndex(3);
    next();
    EXPECT_EQ(page(), 3);
}

TEST_F(Wizard, UnknownPages)
{
    openWindow();
    next();
    ASSERT_EQ(page(), 1);
    // openWindow() has raised the wizard question, which would spoil the counts below.
    boxes.clear();
    // The buttons never lead to page 13, so the two methods are called directly.
    wizard->HideScreen(13);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt, "Unknown page #13");
    EXPECT_EQ(boxes.boxes()[0].title, "HideScreen");
    EXPECT_EQ(boxes.boxes()[0].style, 4112);
    // Nothing else: page 1 stays as it is.
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(combo("cbEServType")->isVisible());
    EXPECT_TRUE(button("Command2")->isEnabled());

    boxes.clear();
    // Page 1 is hidden first, in the order used for turning a page. ShowScreen(13) then reports
    // the number and falls back to the welcome page with "< Previous" disabled, so the wizard is
    // not left blank.
    wizard->HideScreen(1);
    wizard->ShowScreen(13);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt, "Unknown page #13");
    EXPECT_EQ(boxes.boxes()[0].title, "ShowScreen");
    EXPECT_EQ(boxes.boxes()[0].style, 4112);
    EXPECT_TRUE(ctl<QLabel>("Label1")->text().startsWith("Welcome!"));
    EXPECT_TRUE(ctl("lblTitle(1)")->isVisible());
    EXPECT_FALSE(button("Command1")->isEnabled());

    boxes.clear();
    // A number below the range is reported in the same way as one above it.
    wizard->ShowScreen(-1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt, "Unknown page #-1");
}

TEST_F(Wizard, LabelsCheckBoxesAndOptionsAreSizedToTheirTexts)
{
    openWindow();
    driveToFrequency(3, 0);
    // The metrics must come from the font the controls use, or the measured widths would not match
    // them.
    const QFontMetrics metrics(pw::classicDialogFont());
    auto *manual = ctl<QLabel>("lblUserName");
    EXPECT_EQ(manual->text(), "Please, enter checking term in seconds:");
    // A label gets exactly the width of its text.
    EXPECT_EQ(manual->size(), QSize(metrics.horizontalAdvance(manual->text()), metrics.height()));
    EXPECT_EQ(manual->pos(), QPoint(67, 267));
    // The gaps alternate between 16 and 17 pixels, which matches a pitch of 250 twips, or 16.67
    // pixels, with each position rounded by itself: 2500 twips give 167, 2750 give 183 and 3000
    // give 200.
    const int tops[] = {167, 183, 200, 217, 233, 250};
    for (int i = 1; i <= 6; ++i) {
        // The temporary byte array lives until the end of this statement, so the pointer is still
        // valid while option() looks up the name.
        auto *o = option(QStringLiteral("obSleepTime(%1)").arg(i).toLatin1().constData());
        EXPECT_TRUE(o->isVisible());
        EXPECT_EQ(o->pos(), QPoint(33, tops[i - 1]));
        // An option is measured with four extra letters and the check box below with seven, so
        // both come out wider than their bare text.
        EXPECT_EQ(o->width(), metrics.horizontalAdvance(o->text() + "XXXX"));
    }
    EXPECT_EQ(option("obSleepTime(1)")->text(), "check every minute");
    EXPECT_EQ(option("obSleepTime(6)")->text(), "set checking term manually");
    // Element 0 of this group is never offered. The choices start at 1, and the same goes for
    // obSoundType(0) below.
    EXPECT_FALSE(option("obSleepTime(0)")->isVisible());
    EXPECT_EQ(txt("txtTimeLimit")->geometry(), QRect(353, 263, 33, 20));
    nextUntil(8);
    auto *sound = check("cbCheckBox1");
    EXPECT_EQ(sound->text(), "Play a signal when receiving new mail:");
    EXPECT_EQ(sound->size(),
        QSize(metrics.horizontalAdvance("Play a signal when receiving new mail:XXXXXXX"), metrics.height()));
    EXPECT_EQ(sound->pos(), QPoint(8, 240));
    EXPECT_EQ(button("keySelectFile")->geometry(), QRect(429, 294, 20, 20));
    EXPECT_EQ(button("keyPlayWAV")->geometry(), QRect(453, 294, 20, 20));
    EXPECT_FALSE(option("obSoundType(0)")->isVisible());
}

TEST_F(Wizard, FrequencyPageEnablesTheManualTermOnlyWithOptionSix)
{
    openWindow();
    driveToFrequency(3, 1);
    auto *term = txt("txtTimeLimit");
    auto *label = ctl<QLabel>("lblUserName");
    // Both colours are taken from the wizard's palette, so the test does not depend on the colours
    // of the style in use.
    const QColor base = wizard->palette().color(QPalette::Base);
    const QColor face = wizard->palette().color(QPalette::Button);
    // iTime 2 at load: five minutes.
    EXPECT_TRUE(option("obSleepTime(2)")->isChecked());
    EXPECT_FALSE(term->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(term->palette().color(QPalette::Base), face);
    // The term is in seconds, so 300 agrees with the five minutes of option 2. It is shown even
    // while the box is disabled.
    EXPECT_EQ(term->text(), "300");
    option("obSleepTime(6)")->click();
    EXPECT_TRUE(term->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    // The background has to change together with the enabled state, in both directions.
    EXPECT_EQ(term->palette().color(QPalette::Base), base);
    option("obSleepTime(1)")->click();
    EXPECT_FALSE(term->isEnabled());
    // Shown again with option 6 kept: enabled from the start.
    option("obSleepTime(6)")->click();
    // Leaving the page and coming back runs its show code again, which must set the enabling from
    // the option that was kept and not from the load values.
    next();
    previous();
    ASSERT_EQ(page(), 7);
    EXPECT_TRUE(option("obSleepTime(6)")->isChecked());
    EXPECT_TRUE(term->isEnabled());
    EXPECT_EQ(term->palette().color(QPalette::Base), base);
}

TEST_F(Wizard, ManualTermRule)
{
    openWindow();
    driveToFrequency(3, 1);
    option("obSleepTime(6)")->click();
    // Anything that is no number, is 30 or less, or is above 32767 becomes 30. The smallest term
    // kept as typed is therefore 31 and the largest is 32767.
    const std::pair<const char *, const char *> cases[] = {
        {"abc", "30"},
        {"", "30"},
        {"40000", "30"},
        {"-5", "30"},
        {"25", "30"},
        {"30", "30"},
        {"31", "31"},
        {"45", "45"},
        {"32767", "32767"},
    };
    for (const auto &[typed, kept] : cases) {
        txt("txtTimeLimit")->setText(typed);
        // setText() moves no focus, so the handler is called by hand.
        wizard->txtTimeLimit_LostFocus();
        EXPECT_EQ(txt("txtTimeLimit")->text(), kept) << typed;
    }
    // Leaving the page by "Next >" without the box ever losing the focus still applies it.
    txt("txtTimeLimit")->setText("7");
    next();
    ASSERT_EQ(page(), 8);
    // lManualTime gets the corrected number, not the typed 7. iTime holds the number of the chosen
    // option, not a time.
    EXPECT_EQ(wizard->lManualTime, 30);
    EXPECT_EQ(wizard->iTime, 6);
    previous();
    EXPECT_EQ(txt("txtTimeLimit")->text(), "30");
}

TEST_F(Wizard, SoundPageRules)
{
    openWindow();
    driveToFrequency(3, 1);
    next();
    ASSERT_EQ(page(), 8);
    auto *sound = check("cbCheckBox1");
    auto *speaker = option("obSoundType(1)");
    auto *card = option("obSoundType(2)");
    // These four controls are usable only when the sound is switched on and the sound card is the
    // chosen output.
    const QList<QWidget *> wave = {ctl("Label3"), txt("txtTextField1"), button("keySelectFile"), button("keyPlayWAV")};
    // Load values: sound on, PC speaker, the shipped chime.
    EXPECT_TRUE(sound->isChecked());
    EXPECT_TRUE(speaker->isChecked());
    EXPECT_FALSE(card->isChecked());
    EXPECT_EQ(txt("txtTextField1")->text(), home.path() + "/media/chimes.wav");
    EXPECT_TRUE(speaker->isEnabled());
    EXPECT_TRUE(card->isEnabled());
    for (QWidget *w : wave)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    card->click();
    for (QWidget *w : wave)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Unticking the sound outranks the choice below it: both options and the wave controls go grey
    // although the card is still selected.
    sound->click();
    EXPECT_FALSE(sound->isChecked());
    EXPECT_FALSE(speaker->isEnabled());
    EXPECT_FALSE(card->isEnabled());
    for (QWidget *w : wave)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The card stayed selected meanwhile, so ticking the sound again also brings the wave controls
    // back without another click.
    sound->click();
    EXPECT_TRUE(speaker->isEnabled());
    EXPECT_TRUE(card->isEnabled());
    for (QWidget *w : wave)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    speaker->click();
    for (QWidget *w : wave)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // The PC speaker leaves the wave controls disabled; page 5 still enables its own.
    for (int i = 0; i < 3; ++i)
        previous();
    ASSERT_EQ(page(), 5);
    // Pages 5 and 8 share this text box and the file button. If page 5 did not enable them itself,
    // the disabled state from page 8 would carry over and no mail client could be entered.
    EXPECT_TRUE(txt("txtTextField1")->isEnabled());
    EXPECT_TRUE(button("keySelectFile")->isEnabled());
    EXPECT_TRUE(ctl("Label2")->isEnabled());
    // The play button with an empty box does nothing (no wave file is opened).
    nextUntil(8);
    card->click();
    txt("txtTextField1")->clear();
    button("keyPlayWAV")->click();
    EXPECT_TRUE(boxes.boxes().size() == 1u); // the window's question only
}

TEST_F(Wizard, NotificationPageExclusionAndTheDialUpBoxStandsAlone)
{
    openWindow();
    // Mode 0 is needed here, because page 9 is left out of the row with mode 1.
    driveToFrequency(3, 0);
    nextUntil(9);
    auto *popup = check("cbCheckBox2");
    auto *client = check("cbCheckBox3");
    EXPECT_EQ(popup->text(), "Combine sound signal with floating window appearance");
    EXPECT_EQ(client->text(), "Start E-Mail client when receiving new message");
    EXPECT_TRUE(popup->isChecked());
    EXPECT_FALSE(client->isChecked());
    // The two boxes shut each other out: while one is ticked the other is disabled. The pop-up is
    // ticked at load, so the client box starts disabled.
    EXPECT_FALSE(client->isEnabled());
    popup->click();
    EXPECT_FALSE(popup->isChecked());
    EXPECT_TRUE(client->isEnabled());
    client->click();
    EXPECT_TRUE(client->isChecked());
    EXPECT_FALSE(popup->isEnabled());
    // Unticking the client box releases the pop-up box, so neither choice is a dead end.
    client->click();
    EXPECT_TRUE(popup->isEnabled());
    popup->click();
    EXPECT_FALSE(client->isEnabled());

    // With the pop-up ticked, page 12's dial-up box still comes up usable.
    next();
    ASSERT_EQ(page(), 12);
    // Page 12 uses the same check box as page 9 for a different question, so its text, its tick
    // and its enabled state all have to be set anew.
    EXPECT_EQ(client->text(), "Check only when the RAS-connection is active");
    EXPECT_TRUE(client->isVisible());
    EXPECT_TRUE(client->isEnabled());
    EXPECT_FALSE(client->isChecked());
    client->click();
    EXPECT_TRUE(client->isChecked());
    next();
    ASSERT_EQ(page(), 10);
    // One check box feeds two fields. The tick made on page 12 goes to bDependOnRAS, and
    // bRunEClient keeps the unticked state from page 9.
    EXPECT_TRUE(wizard->bDependOnRAS);
    EXPECT_TRUE(wizard->bShowPopUpWin);
    EXPECT_FALSE(wizard->bRunEClient);
}

TEST_F(Wizard, FinalPage)
{
    openWindow();
    driveToFrequency(3, 1);
    nextUntil(10);
    EXPECT_EQ(txt("txtUserName")->text(), "New configuration");
    EXPECT_EQ(txt("txtUserName")->geometry(), QRect(133, 197, 337, 20));
    auto *create = button("keyCreate");
    EXPECT_TRUE(create->isVisible());
    EXPECT_EQ(create->text(), "Complete!");
    EXPECT_EQ(create->toolTip(), "Click here to create new configuration...");
    // 1308 x 780 at top 3800, centred on the window's outer width (frame included).
    EXPECT_EQ(create->size(), QSize(87, 52));
    EXPECT_EQ(create->y(), 253);
    // Halving odd widths can shift the centre by half a pixel, so one pixel of difference is
    // allowed.
    EXPECT_NEAR(create->x() + create->width() / 2.0, wizard->frameGeometry().width() / 2.0, 1.0);
    EXPECT_TRUE(ctl("lblTitle(1)")->isVisible());
    EXPECT_FALSE(button("Command2")->isEnabled());
    // The page can still be left backwards, since nothing is written before "Complete!" is
    // clicked.
    EXPECT_TRUE(button("Command1")->isEnabled());
    // The name typed survives going back and forth.
    txt("txtUserName")->setText("Home");
    previous();
    next();
    EXPECT_EQ(txt("txtUserName")->text(), "Home");
}

TEST_F(Wizard, TheClientOfTheLastRunIsKeptTheRestIsReset)
{
    // The key is built one level at a time, and the value is set only once its key exists, since a
    // write under a missing key is lost.
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile");
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile\\shell");
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile\\shell\\open");
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile\\shell\\open\\command");
    vRegSetKeyValue(HKEY_CLASSES_ROOT, "msgfile\\shell\\open\\command", "", "\"/usr/bin/mailer\" %1", REG_SZ);
    openWindow();
    driveToFrequency(3, 0);
    // Two steps back lead from page 7 over page 6 to page 5.
    previous();
    previous();
    ASSERT_EQ(page(), 5);
    // From the command "/usr/bin/mailer" %1 only the program's path is taken, without the quotes
    // and the argument.
    EXPECT_EQ(txt("txtTextField1")->text(), "/usr/bin/mailer");
    txt("txtTextField1")->setText("/opt/other/client");
    nextUntil(7);
    // This choice is made only to show that it is gone on the next run.
    option("obSleepTime(4)")->click();
    wizard->close();
    EXPECT_TRUE(window->isVisible());

    askForWizard();
    EXPECT_EQ(page(), 0);
    // The typed client outlives the closed wizard, while the interval goes back to option 2, the
    // mode to 1 and the name to its default.
    EXPECT_EQ(wizard->strEClient, "/opt/other/client");
    EXPECT_EQ(wizard->iTime, 2);
    EXPECT_EQ(wizard->iCheckMode, 1);
    EXPECT_EQ(wizard->strPWProfName, "New configuration");
    driveToFrequency(3, 1);
    EXPECT_TRUE(option("obSleepTime(2)")->isChecked());
    previous();
    previous();
    EXPECT_EQ(txt("txtTextField1")->text(), "/opt/other/client");
    // An emptied client box is filled again on the next page.
    txt("txtTextField1")->clear();
    // The emptied box is filled from the registered command, not with the client typed earlier.
    next();
    EXPECT_EQ(wizard->strEClient, "/usr/bin/mailer");
}

// The pickers opened from the wizard list the mail profiles and fill the wizard's
// fields; the hidden window's fields stay as they were.
TEST_F(Wizard, PickersFillTheWizardNotTheWindow)
{
    testing_support::MaildirBuilder office(temp.filePath("office"));
    // The folder on disk carries a leading dot, and the picker's tree lists it as "Work".
    office.addFolder(".Work");
    testing_support::MaildirBuilder personal(temp.filePath("personal"));
    // Both profiles have to be registered before a picker opens, or its list would lack them.
    testing_support::registerMailProfile("Office", {office.root()});
    testing_support::registerMailProfile("Personal", {personal.root()});
    setDefaultMailProfile("Office");
    openWindow();
    next();
    combo("cbEServType")->setCurrentIndex(0);
    next();
    ASSERT_EQ(page(), 2);
    ASSERT_EQ(txt("txtUserName")->text(), "Office");

    int calledFromWizard = -1;
    // The timer is started before the click because the picker is modal and click() does not
    // return until it closes. The function runs inside the picker's event loop, the only time at
    // which iCalledFromWizard is 1.
    QTimer::singleShot(0, [&] {
        calledFromWizard = frmMain::iCalledFromWizard;
        auto *picker = qobject_cast<frmSelectProfile *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        auto *list = picker->findChild<QListWidget *>("lstProfiles");
        const auto found = list->findItems("Personal", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found[0]);
        // Selecting also closes the picker, which lets the click below return.
        picker->keySelect_Click();
    });
    button("keySelectProf")->click();
    EXPECT_EQ(calledFromWizard, 1);
    // The flag has to be back at 0, or a picker opened later from the window would be taken for
    // one of the wizard's.
    EXPECT_EQ(frmMain::iCalledFromWizard, 0);
    EXPECT_EQ(txt("txtUserName")->text(), "Personal");
    // The window has a text box of the same name. It is hidden but still exists, so a choice sent
    // to the wrong target would show up here.
    EXPECT_EQ(window->txtUserName()->text(), "");

    // The folder picker logs on with the wizard's profile name.
    txt("txtUserName")->setText("Office");
    next();
    ASSERT_EQ(page(), 4);
    EXPECT_EQ(txt("txtExFolder")->text(), "Inbox");
    QString key;
    bool wasTopmost = true;
    QTimer::singleShot(0, [&] {
        calledFromWizard = frmMain::iCalledFromWizard;
        // The wizard stops being topmost while the folder picker is open. This can be seen only
        // from inside the picker.
        wasTopmost = wizard->isTopmost();
        auto *picker = qobject_cast<frmMSExFolderSelect *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        // The tree is searched by the visible name, but nodes are chosen by the key in their user
        // data, so the name is translated into the key first.
        QTreeWidgetItemIterator it(picker->tree());
        for (; *it; ++it)
            if ((*it)->text(0) == "Work")
                key = (*it)->data(0, Qt::UserRole).toString();
        ASSERT_FALSE(key.isEmpty());
        ASSERT_TRUE(picker->clickNode(key));
        picker->keySelect_Click();
    });
    button("keySelectFolder")->click();
    EXPECT_EQ(calledFromWizard, 1);
    EXPECT_FALSE(wasTopmost);
    EXPECT_EQ(frmMain::iCalledFromWizard, 0);
    EXPECT_TRUE(wizard->isTopmost());
    // The wizard must accept input again once the picker is gone.
    EXPECT_TRUE(wizard->isEnabled());
    EXPECT_EQ(txt("txtExFolder")->text(), "Work");
    // Both parts of the choice are kept, the name for display and the key that identifies the
    // folder. Both are stored with the profile further down.
    EXPECT_EQ(wizard->strExFolderID, key);
    EXPECT_TRUE(key.contains(':'));
    EXPECT_EQ(window->txtExFolder()->text(), "");
    EXPECT_EQ(window->strExFolderID, "");

    nextUntil(10);
    // Only this click writes the profile, so the values read next have passed from the pickers
    // through the wizard into the registry.
    button("keyCreate")->click();
    EXPECT_EQ(profile("UserName", 0), "Office");
    EXPECT_EQ(profile("ExFolder", 0), "Work");
    EXPECT_EQ(profile("ExFolderID", 0), key);
}

// Answers the file dialog from a list ("" is a cancelled dialog) and notes its titles.
class ScriptedFiles : public pw::FilePicker {
public:
    // The titles are held by reference so that the test can read them after the picker has been
    // handed over. The list must therefore outlive this object.
    ScriptedFiles(QStringList &titles, QStringList answers) : m_titles(titles), m_answers(std::move(answers)) { }
    bool canShow() const override { return true; }
    QString openFile(QWidget *, const QString &title, const QString &mask) override
    {
        // Title and mask are joined into one entry, so a single comparison covers both.
        m_titles << title + " | " + mask;
        // Once the answers are used up, a further dialog counts as cancelled.
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    }

private:
    QStringList &m_titles;
    QStringList m_answers;
};

// Stands for the sound device, which the test machines lack: notes what is played.
class NotedSounds : public pw::sound::SoundOutput {
public:
    // The list of played files belongs to the test and has to outlive this object.
    explicit NotedSounds(QStringList &played) : m_played(played) { }
    bool playWaveFile(const QString &path) override
    {
        m_played << path;
        // Reports success, so the caller sees a sound that was played.
        return true;
    }
    // A beep gets an entry that cannot be mistaken for a file's path.
    void beep() override { m_played << "<beep>"; }

private:
    QStringList &m_played;
};

TEST_F(Wizard, FileButtonPicksAProgramOnPageFiveAndAWaveOnPageEight)
{
    QStringList titles;
    // The three answers are used in order: a program on page 5, a cancelled dialog and a wave file
    // on page 8. The call returns the picker that was active until now, which is kept so that it
    // can be put back.
    auto previousPicker = ConfigDialogs::setFilePicker(
        std::make_unique<ScriptedFiles>(titles, QStringList{"/usr/bin/thunderbird", "", "/tmp/ding.wav"}));
    QStringList played;
    auto previousSound = pw::sound::setSoundOutput(std::make_unique<NotedSounds>(played));

    openWindow();
    driveToFrequency(3, 0);
    previous();
    previous();
    ASSERT_EQ(page(), 5);
    button("keySelectFile")->click();
    EXPECT_EQ(txt("txtTextField1")->text(), "/usr/bin/thunderbird");
    nextUntil(8);
    // The card has to be chosen first. The file button is disabled with the PC speaker, and
    // click() does nothing on a disabled button.
    option("obSoundType(2)")->click();
    const QString chime = txt("txtTextField1")->text();
    button("keySelectFile")->click(); // cancelled: the text stays
    EXPECT_EQ(txt("txtTextField1")->text(), chime);
    button("keySelectFile")->click();
    EXPECT_EQ(txt("txtTextField1")->text(), "/tmp/ding.wav");
    EXPECT_TRUE(wizard->isTopmost());
    ASSERT_EQ(titles.size(), 3);
    // One button serves both pages, so its title and file mask have to follow the page it is on.
    EXPECT_EQ(titles[0], "Please, select your E-Mail client program | Programs |*.exe;*.com|All files (*.*)|*.*");
    EXPECT_EQ(titles[1], "Please, select audio file | Audio file |*.wav;|All files (*.*)|*.*");

    button("keyPlayWAV")->click();
    txt("txtTextField1")->clear();
    button("keyPlayWAV")->click(); // an empty box plays nothing
    // One entry after two clicks shows that the first played the chosen file and the second played
    // nothing, not even a beep.
    EXPECT_EQ(played, QStringList{"/tmp/ding.wav"});
    next();
    ASSERT_EQ(page(), 9);
    // The wave file picked later went through the same text box, yet the client from page 5 is
    // unchanged.
    EXPECT_EQ(wizard->strEClient, "/usr/bin/thunderbird");
    // An emptied wave box is taken over as it is, unlike the client box, which is filled again.
    EXPECT_EQ(wizard->strWavFile, "");

    // Both replacements refer to lists that end with this test, so the earlier objects are put
    // back before it returns.
    ConfigDialogs::setFilePicker(std::move(previousPicker));
    pw::sound::setSoundOutput(std::move(previousSound));
}

// Cancel on every page leaves the registry as it was and brings the window back.
TEST_F(Wizard, CancelOnEveryPageWritesNothing)
{
    setDefaultMailProfile("Office");
    openWindow();
    const QString before = temp.filePath("before.reg");
    const QString after = temp.filePath("after.reg");
    // The whole branch is exported by a separate program, so a change to a value this test does
    // not name would show as well.
    auto exportUser = [](const QString &file) {
        return runProgram(programPath("pwreg"), {"export", "HKCU\\Software", file, "/y"}).exitCode;
    };
    ASSERT_EQ(exportUser(before), 0);
    const QByteArray expected = readFile(before);
    // Two empty exports would also be equal. This makes sure that the first one holds real content
    // before it is used as the measure.
    ASSERT_TRUE(expected.contains("DefaultProfile"));
    // The row for type 3 stops at each of its eleven pages, and type 0 adds pages 2 and 4, so
    // Cancel is tried on all pages from 0 to 12.
    const std::pair<int, std::vector<int>> rows[] = {
        {3, {0, 1, 3, 11, 5, 6, 7, 8, 9, 12, 10}},
        {0, {2, 4}},
    };
    for (const auto &[type, pages] : rows) {
        for (int target : pages) {
            SCOPED_TRACE(target);
            // On the first pass the wizard is already open. After that, each Cancel has closed it.
            if (!wizard->isVisible())
                askForWizard();
            ASSERT_EQ(page(), 0);
            // The farthest page is ten steps away, so the limit of 12 is enough, and a wrong route
            // ends at the check below.
            for (int i = 0; i < 12 && page() != target; ++i) {
                if (page() == 1)
                    combo("cbEServType")->setCurrentIndex(type);
                // Mode 0 is chosen because page 9 could not be reached with mode 1.
                if (page() == 6)
                    combo("cbComboBox1")->setCurrentIndex(0);
                next();
            }
            ASSERT_EQ(page(), target);
            button("Command3")->click();
            EXPECT_FALSE(wizard->isVisible());
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->isTopmost());
            // Cancel has to withdraw the wizard as the target of the pickers, or one opened later
            // could fill a closed wizard.
            EXPECT_EQ(PickerTargets::wizardTarget(), nullptr);
            ASSERT_EQ(exportUser(after), 0);
            // The comparison is byte for byte against the state before the first Cancel, so a
            // small change left by any earlier page would still be found.
            EXPECT_EQ(readFile(after), expected);
        }
    }
    // The close box on the last page, with "Complete!" one click away.
    askForWizard();
    // No type or mode is chosen this time. The default choices also lead to page 10, given the
    // mail profile set at the start.
    for (int i = 0; i < 12 && page() != 10; ++i)
        next();
    ASSERT_EQ(page(), 10);
    // Closing the wizard has to act like the Cancel button: nothing is written and the window
    // comes back.
    wizard->close();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(exportUser(after), 0);
    EXPECT_EQ(readFile(after), expected);
}

} // namespace
