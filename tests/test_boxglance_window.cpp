// The browser's main window and its small windows, offscreen, over a real SQLite
// registry: the command line, the chooser, the enabling rules, sorting, the layout,
// the header view, the waiting box and the message table.
#include "browser/BrowserMessages.h"
#include "browser/frmHeaderView.h"
#include "browser/frmMailBoxView.h"
#include "browser/frmSelectConf.h"
#include "browser/frmWaitingBox.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"
#include "test_boxglance_fixture.h"
#include "widgets/HelpOpener.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace boxglance;
using namespace testing_support;
using namespace boxglance_test;
using namespace modRegistryAccess;

namespace {

struct LoadResult {
    int confNum;
    QStringList boxes;
};

// Runs one whole start for a command line and gives back what it left behind. The recorder is made
// before the window so that boxes raised in Form_Load are collected for the result. Both are
// locals, so the number and the prompts are taken out before they are destroyed. Callers set up
// the TempRegistry first, and the visibility check holds for their cases only because none of
// these starts may leave a window open.
LoadResult loadWith(const QString &commandLine)
{
    RecordedBoxes boxes;
    frmMailBoxView w(commandLine);
    w.Form_Load();
    EXPECT_FALSE(w.isVisible()) << commandLine.toStdString();
    return {w.ConfNum, boxes.prompts()};
}

TEST(BrowserStart, CommandLineForms)
{
    TempRegistry registry;
    writeProfiles(3);
    // The prompt starts with the name of the running program, here the test binary; the same box
    // from the program itself reads "boxglance error #432AF1".
    const QString errorBox = QStringLiteral("test_boxglance_window error #432AF1");
    // Three profiles are written, numbered 0 to 2, so 3 is the first number beyond the last and
    // the only case with a box. Text that is no number, a negative number and one too large for 16
    // bits all give -1 without a box. The switch is found in either case and behind other words,
    // and blanks around its number do not matter.
    struct Case {
        QString commandLine;
        int confNum;
        QStringList boxes;
    } const cases[] = {
        {"/profile:2", 2, {}}, {"/PROFILE: 2 ", 2, {}}, {"other words /Profile:1", 1, {}},
        {"/PROFILE:2x", -1, {}}, // no number: ends silently
        {"/PROFILE:1.5", 2, {}}, // rounded, halves to even
        {"/PROFILE:3", 3, {errorBox}}, {"/PROFILE:-1", -1, {}}, {"/PROFILE:70000", -1, {}}, // beyond 16 bits
    };
    for (const Case &c : cases) {
        const LoadResult r = loadWith(c.commandLine);
        EXPECT_EQ(r.confNum, c.confNum) << c.commandLine.toStdString();
        EXPECT_EQ(r.boxes, c.boxes) << c.commandLine.toStdString();
    }
}

TEST(BrowserStart, ErrorBoxIsTitledAndCriticalAndEveryNumberFailsWithoutProfiles)
{
    TempRegistry registry;
    RecordedBoxes boxes;
    frmMailBoxView w(QStringLiteral("/PROFILE:0"));
    // No profiles were written to this registry, so even number 0 lies beyond the last one and
    // brings up the error box.
    w.Form_Load();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "ERROR!");
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbCritical);
    EXPECT_FALSE(w.isVisible());
}

TEST(BrowserStart, WithoutSwitchTheChooserDecides)
{
    TempRegistry registry;
    // One profile: chosen unseen; none: the browser ends.
    writeProfiles(1);
    EXPECT_EQ(loadWith(QString()).confNum, 0);
    // A switch with nothing after the colon counts as no switch: the chooser decides, and takes
    // the only profile.
    EXPECT_EQ(loadWith(QStringLiteral("/PROFILE:")).confNum, 0);
    // Only the count is set to 0; the values of profile 0 stay in the registry. The count alone
    // therefore decides whether there is anything to choose.
    setGlobal(Settings::ConfNumber, "0");
    EXPECT_EQ(loadWith(QString()).confNum, -1);
}

TEST(BrowserStart, MissingServerTypeReadsAsCdoAndUnknownTypeClosesSilently)
{
    TempRegistry registry;
    writeProfiles(1, 4);
    // One recorder serves both windows below. The first must leave it empty, so that the single
    // prompt counted at the end is known to come from the second.
    RecordedBoxes boxes;
    {
        frmMailBoxView w(QStringLiteral("/PROFILE:0"));
        w.Form_Load();
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(boxes.prompts().isEmpty());
        EXPECT_EQ(w.windowTitle(), "Mailbox contents");
        // The seven columns, the date header empty for an unknown type.
        ASSERT_EQ(w.lvwDB->columnCount(), 7);
        EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colDate), "");
        EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colFrom), "From");
        EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colSubject), "Subject");
        EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colSize), "Size");
        // Mark, subject and size as drawn in twips; the sender (name and address) twice its
        // twips; the date as its texts need in the cell font (the screenshot test measures
        // them), never below its twips.
        const int widths[] = {19, 0, 267, 200, 67};
        // Covers the five columns a user can see; the two key columns behind them are hidden and
        // checked apart. The 0 in the table only holds the date column's place, which the loop
        // skips because that width depends on the font.
        for (int c = 0; c < 5; ++c) {
            if (c == frmMailBoxView::colDate)
                continue;
            EXPECT_EQ(w.lvwDB->columnWidth(c), widths[c]) << c;
        }
        EXPECT_GE(w.lvwDB->columnWidth(frmMailBoxView::colDate), 100);
        EXPECT_TRUE(w.lvwDB->isColumnHidden(frmMailBoxView::colKey));
        EXPECT_TRUE(w.lvwDB->isColumnHidden(frmMailBoxView::colDateKey));
        EXPECT_EQ(w.lvwDB->selectionMode(), QAbstractItemView::ExtendedSelection);
    }
    // Takes away the type 4 written above, so that the next start finds no server type at all. It
    // then behaves as a CDO profile, seen in the title and in the "Sent" header.
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "EServType0");
    frmMailBoxView w(QStringLiteral("/PROFILE:0"));
    w.Form_Load();
    // A CDO profile whose mail profile does not exist: the CDO error box.
    EXPECT_EQ(w.windowTitle(), "Mailbox contents [CDO: Profile 0]");
    ASSERT_EQ(boxes.prompts().size(), 1);
    EXPECT_TRUE(boxes.prompts()[0].startsWith("Profile 0:\n\r-2147221231: ")) << boxes.prompts()[0].toStdString();
    EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colDate), "Sent");
}

// The chooser is given confNum by reference and writes its answer there, so the variable has to
// outlive each chooser. The list shows numbers from 1 while the stored number counts from 0: the
// entry "03: Profile 2" stores 2.
TEST(BrowserChooser, ListsProfilesWithTwoDigitNumbersAndOkTakesTheSelection)
{
    TempRegistry registry;
    BrowserMessages::vLoadDefaultMessages();
    writeProfiles(3);
    // Starts at a number that is no profile here, so the 0 expected after OK can only have been
    // written by the chooser.
    std::int16_t confNum = 7;
    frmSelectConf chooser(confNum);
    ASSERT_TRUE(chooser.Form_Load());
    ASSERT_EQ(chooser.cbSelectConf->count(), 3);
    EXPECT_EQ(chooser.cbSelectConf->itemText(0), "01: Profile 0");
    EXPECT_EQ(chooser.cbSelectConf->itemText(2), "03: Profile 2");
    EXPECT_EQ(chooser.cbSelectConf->currentIndex(), 0);
    EXPECT_EQ(chooser.lblSelectConf->text(), "Select configuration:");
    EXPECT_EQ(chooser.keyOK->text(), "OK");
    EXPECT_EQ(chooser.keyCancel->text(), "Cancel");
    EXPECT_EQ(chooser.size(), QSize(183, 88));
    chooser.keyOK_Click();
    EXPECT_EQ(confNum, 0);

    frmSelectConf second(confNum);
    ASSERT_TRUE(second.Form_Load());
    second.cbSelectConf->setCurrentIndex(2);
    second.keyOK_Click();
    EXPECT_EQ(confNum, 2);

    frmSelectConf third(confNum);
    ASSERT_TRUE(third.Form_Load());
    third.keyCancel_Click();
    EXPECT_EQ(confNum, -1);
    // Cancel has just stored -1, the same value Esc must give. Without this reset the last check
    // would hold even if Esc wrote nothing.
    confNum = 1;
    frmSelectConf fourth(confNum);
    ASSERT_TRUE(fourth.Form_Load());
    QTest::keyClick(&fourth, Qt::Key_Escape);
    EXPECT_EQ(confNum, -1);
}

// Numbers are padded to at least two digits and grow beyond that: index 8 shows as "09" and index
// 99 as "100". The entry count comes from ConfNumber alone, so profiles without a stored name are
// still listed, with nothing after the colon.
TEST(BrowserChooser, HundredthProfileHasThreeDigits)
{
    TempRegistry registry;
    setGlobal(Settings::ConfNumber, "100");
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "ConfName99", "Last", REG_SZ);
    std::int16_t confNum = -1;
    frmSelectConf chooser(confNum);
    ASSERT_TRUE(chooser.Form_Load());
    ASSERT_EQ(chooser.cbSelectConf->count(), 100);
    EXPECT_EQ(chooser.cbSelectConf->itemText(99), "100: Last");
    EXPECT_EQ(chooser.cbSelectConf->itemText(8), "09: ");
}

// A window with rows of its own, for the commands that need no mailbox.
class BrowserWindowTest : public ::testing::Test {
protected:
    // These tests do not run Form_Load, so what they need from it is set by hand: the message
    // texts, one profile of type 0 and the window's profile number.
    void SetUp() override
    {
        BrowserMessages::vLoadDefaultMessages();
        writeProfiles(1, 0);
        window.ConfNum = 0;
    }

    // Adds one row as the browser's list holds it. The message key is made from the subject, so
    // "Hi" gets "id-Hi", and the hidden date key is passed apart from the date text so that a test
    // can let the two disagree.
    void addRow(
        const QString &date, const QString &from, const QString &subject, const QString &size, const QString &dateKey)
    {
        // Without Form_Load the list has no browser columns yet, so the first row sets them. A
        // test that has already set columns and headers keeps them.
        if (window.lvwDB->columnCount() == 0)
            window.lvwDB->setColumnCount(frmMailBoxView::iColumnCount);
        // Passing the list as parent appends the row and makes the list its owner; nothing here
        // has to delete it.
        auto *row = new QTreeWidgetItem(window.lvwDB);
        row->setText(frmMailBoxView::colDate, date);
        row->setText(frmMailBoxView::colFrom, from);
        row->setText(frmMailBoxView::colSubject, subject);
        row->setText(frmMailBoxView::colSize, size);
        row->setText(frmMailBoxView::colKey, QStringLiteral("id-") + subject);
        row->setText(frmMailBoxView::colDateKey, dateKey);
    }

    // Subjects from the top row down, which is how the tests read the current order and which rows
    // are left.
    QStringList subjects() const
    {
        QStringList out;
        for (int r = 0; r < window.lvwDB->topLevelItemCount(); ++r)
            out << window.lvwDB->topLevelItem(r)->text(frmMailBoxView::colSubject);
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the temporary registry is in
    // place for the window's whole life. Keep it above the window.
    TempRegistry registry;
    frmMailBoxView window{QStringLiteral("/PROFILE:0")};
};

// The local list's button follows UseBlackList alone. The shared list's button also needs
// UseSharedList and a path to an existing file; an empty file will do. "True" and "-1" count as
// on, an empty value as off.
TEST_F(BrowserWindowTest, BlackListButtonsFollowTheSettings)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("shared.lst");
    writeFile(existing, "");
    struct Case {
        const char *useBlackList;
        const char *useSharedList;
        QString sharedFile;
        bool local;
        bool shared;
    } const cases[] = {
        {"0", "1", existing, false, false}, {"", "1", existing, false, false},
        {"1", "1", dir.filePath("missing.lst"), true, false}, {"1", "0", existing, true, false},
        {"1", "1", "", true, false}, {"1", "1", existing, true, true}, {"True", "-1", existing, true, true},
        {"1", "1", dir.path(), true, false}, // a folder is no file
    };
    // The same window goes through every case, so vEnableControls(true) has to read the settings
    // afresh on each call and undo the disabling at the end of the case before.
    for (const Case &c : cases) {
        setGlobal(Settings::UseBlackList, c.useBlackList);
        setGlobal(Settings::UseSharedList, c.useSharedList);
        setGlobal(Settings::SharedFile, c.sharedFile);
        window.vEnableControls(true);
        EXPECT_EQ(window.keyAdd2LL->isEnabled(), c.local) << c.useBlackList << c.useSharedList;
        EXPECT_EQ(window.keyAdd2SL->isEnabled(), c.shared) << c.useBlackList << c.useSharedList;
        EXPECT_TRUE(window.keyDeleteMail->isEnabled());
        window.vEnableControls(false);
        EXPECT_FALSE(window.keyAdd2LL->isEnabled());
        EXPECT_FALSE(window.keyAdd2SL->isEnabled());
        EXPECT_FALSE(window.keyDeleteMail->isEnabled());
        EXPECT_FALSE(window.lvwDB->isEnabled());
    }
}

// lvwDB_ColumnClick counts columns from 1 while the header items count from 0, so a click on 2
// marks header text 1. The first click on a column sorts upwards and marks it "+", and each
// further click turns the order round.
TEST_F(BrowserWindowTest, SortMarkersDateKeyAndCaseInsensitiveStableOrder)
{
    window.lvwDB->setColumnCount(frmMailBoxView::iColumnCount);
    window.lvwDB->setHeaderLabels({"", "Sent", "From", "Subject", "Size", "", ""});
    // Date texts that sort wrongly as text; the key holds the order.
    addRow("2/1/2026 9:00", "bob", "b", "      980", "46054.375");
    addRow("10/1/2026 9:00", "Alice", "c", "     4500", "46296.375");
    // This key is far from the one its date text would give, and it would come last if keys were
    // compared as text. Row "a" coming first shows that keys are compared as numbers: 9999.5,
    // 46054.375, 46296.375.
    addRow("1/1/2026 9:00", "alice", "a", "      120", "9999.5");
    QTreeWidgetItem *header = window.lvwDB->headerItem();

    window.lvwDB_ColumnClick(2);
    EXPECT_EQ(header->text(1), "Sent+");
    EXPECT_EQ(subjects(), QStringList({"a", "b", "c"}));
    window.lvwDB_ColumnClick(2);
    EXPECT_EQ(header->text(1), "Sent-");
    EXPECT_EQ(subjects(), QStringList({"c", "b", "a"}));
    window.lvwDB_ColumnClick(2);
    EXPECT_EQ(header->text(1), "Sent+");
    EXPECT_EQ(subjects(), QStringList({"a", "b", "c"}));

    // Changing the column takes the marker off the old header and starts upwards again. The rows
    // stand as a, b, c with senders alice, bob, Alice; the two equal names keep their order, which
    // gives a, c, b. A comparison that minded case would put c first.
    window.lvwDB_ColumnClick(3);
    EXPECT_EQ(header->text(1), "Sent");
    EXPECT_EQ(header->text(2), "From+");
    // "alice" and "Alice" are equal: they keep the order they had.
    EXPECT_EQ(subjects(), QStringList({"a", "c", "b"}));

    // Column 5 is the size: 120, 980 and 4500 give a, b, c. The texts are padded to one width, so
    // 980 stands before 4500 as text too.
    window.lvwDB_ColumnClick(5);
    EXPECT_EQ(header->text(2), "From");
    EXPECT_EQ(subjects(), QStringList({"a", "b", "c"}));
    window.lvwDB_ColumnClick(5);
    EXPECT_EQ(subjects(), QStringList({"c", "b", "a"}));
}

// Positions are worked out in twips, 15 to a pixel, and then rounded. The delete button's left
// edge is 9000 - 360 - 1800 - 744 = 6096 twips, or 406.4 pixels, giving 406. The small buttons are
// 492 twips apart, 32.8 pixels, which is why the steps between them are 33, 33 and 32. The list
// keeps 8 pixels to the window's edges and to the button row.
TEST_F(BrowserWindowTest, ButtonRowAndListFollowTheWindowSize)
{
    window.show();
    window.resize(600, 400); // 9000 x 6000 twips
    // The layout follows the resize event, so pending events are run before the positions are
    // read.
    QApplication::processEvents();
    EXPECT_EQ(window.keyClose->geometry(), QRect(472, 367, 120, 25));
    EXPECT_EQ(window.keyViewHeader->geometry(), QRect(439, 367, 25, 25));
    EXPECT_EQ(window.keyDeleteMail->geometry(), QRect(406, 367, 25, 25));
    EXPECT_EQ(window.keyAdd2SL->geometry(), QRect(374, 367, 25, 25));
    EXPECT_EQ(window.keyAdd2LL->geometry(), QRect(341, 367, 25, 25));
    EXPECT_EQ(window.lvwDB->geometry(), QRect(8, 8, 584, 351));
    // Too small for the list: it keeps its place while the buttons move.
    window.setMinimumSize(0, 0);
    // The minimum size was lifted just before because a window is not resized below it, and this
    // width would not be reached.
    window.resize(20, 400);
    QApplication::processEvents();
    EXPECT_EQ(window.lvwDB->geometry(), QRect(8, 8, 584, 351));
    EXPECT_EQ(window.keyClose->geometry().top(), 367);
}

TEST_F(BrowserWindowTest, HeaderOfAnExchangeRowAndNothingOnAnEmptyList)
{
    QString shown;
    int shownCount = 0;
    // The header window is modal, so the click does not return until it is closed. A zero timer
    // set beforehand fires inside the dialog's own event loop, reads the window and closes it with
    // Esc. It must therefore be armed before each click.
    const auto capture = [&] {
        QTimer::singleShot(0, [&] {
            auto *view = qobject_cast<frmHeaderView *>(QApplication::activeModalWidget());
            if (!view)
                return;
            ++shownCount;
            shown = view->txtHeaderView->toPlainText();
            EXPECT_EQ(view->windowTitle(), "Message header");
            EXPECT_TRUE(view->txtHeaderView->isReadOnly());
            QTest::keyClick(view->txtHeaderView, Qt::Key_Escape);
        });
    };
    capture();
    window.keyViewHeader_Click();
    // No dialog opened, so the timer is still waiting. Running it here lets it find no modal
    // window and do nothing; left pending, it would fire in the next dialog beside that dialog's
    // own timer.
    QApplication::processEvents();
    EXPECT_EQ(shownCount, 0);

    addRow("3/6/2001 14:05", "Ann <ann@example.org>", "Hi", "      123", "36956.5868055556");
    window.lvwDB->setCurrentItem(window.lvwDB->topLevelItem(0));
    capture();
    window.keyViewHeader_Click();
    EXPECT_EQ(shownCount, 1);
    // The text is built from the row's cells, the size with its padding and the message key as
    // MsgID.
    EXPECT_EQ(shown, "Sent: 3/6/2001 14:05\nFrom: Ann <ann@example.org>\nSubject: Hi\nSize:       123\nMsgID: id-Hi");

    // The type is changed under the open window, and the next click already says "Received"
    // instead of "Sent": the label follows the registry at each click and not a value kept from
    // the start.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "EServType0", "2", REG_SZ);
    capture();
    window.keyViewHeader_Click();
    EXPECT_TRUE(shown.startsWith("Received: 3/6/2001 14:05\n")) << shown.toStdString();
}

// Answers No to every question.
class AnswerNo : public pw::MessageBoxPresenter {
public:
    int show(const QString &, int, const QString &) override
    {
        ++asked;
        return pw::vbNo;
    }
    int asked = 0;
};

TEST_F(BrowserWindowTest, NoToTheDeleteQuestionKeepsEverything)
{
    addRow("d", "f", "kept", "1", "1");
    window.lvwDB->topLevelItem(0)->setSelected(true);
    window.show();
    auto presenter = std::make_unique<AnswerNo>();
    // The presenter's ownership passes to the global slot on the next line, so a plain pointer is
    // kept for reading the count afterwards.
    AnswerNo *raw = presenter.get();
    auto previous = pw::setMessageBoxPresenter(std::move(presenter));
    window.keyDeleteMail_Click();
    // Puts the former presenter back before the checks and takes ours back. Holding it in a
    // variable keeps the object alive, and with it the pointer used below.
    const auto ours = pw::setMessageBoxPresenter(std::move(previous));
    EXPECT_EQ(raw->asked, 1);
    EXPECT_EQ(subjects(), QStringList({"kept"}));
    // The window leaves the topmost band while the question is open, so this checks that it came
    // back after the answer.
    EXPECT_TRUE(window.isTopmost());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(BrowserWindowTest, DeleteWithoutSelectionAsksNothing)
{
    RecordedBoxes boxes;
    // Asked twice: first over an empty list, then over a row that is there but not selected.
    window.keyDeleteMail_Click();
    addRow("d", "f", "kept", "1", "1");
    window.keyDeleteMail_Click();
    EXPECT_TRUE(boxes.prompts().isEmpty());
}

TEST_F(BrowserWindowTest, EscClosesFromTheListButNotFromTheAddButtons)
{
    window.show();
    // This key goes first because the one sent to the list closes the window.
    QTest::keyClick(window.keyAdd2LL, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(window.lvwDB, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(BrowserWindowTest, F1OpensTheBrowsersHelpTopic)
{
    std::vector<std::pair<QString, int>> opened;
    auto previous = pw::setHelpOpener([&](const QString &file, int id) { opened.emplace_back(file, id); });
    window.show();
    QTest::keyClick(&window, Qt::Key_F1);
    // The former opener goes back before the first ASSERT. A failed ASSERT leaves the test at
    // once, and the opener set here refers to the local vector, which would then be gone.
    pw::setHelpOpener(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, 21230); // the file is the one the start reads (not run here)
    // The page that stands in for the compiled help has that topic.
    EXPECT_TRUE(testing_support::readFile(PW_SOURCE_DIR "/share/postwarden/English.html").contains("id=\"21230\""));
}

// The text box keeps 8 pixels on each side: 300 x 200 gives 284 x 184. At 40 x 40 the window is
// below the thresholds, and the box keeps its last geometry instead of shrinking.
TEST(BrowserHeaderView, ResizesItsTextBoxAboveTheThresholds)
{
    BrowserMessages::vLoadDefaultMessages();
    frmHeaderView view;
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.txtHeaderView->geometry(), QRect(8, 8, 284, 184));
    view.resize(40, 40);
    QApplication::processEvents();
    EXPECT_EQ(view.txtHeaderView->geometry(), QRect(8, 8, 284, 184));
    EXPECT_EQ(view.txtHeaderView->palette().color(QPalette::Base), QColor(224, 224, 224));
}

TEST(BrowserWaitingBox, TwoLinesAndSevenFramesAtATenthOfASecond)
{
    BrowserMessages::vLoadDefaultMessages();
    frmWaitingBox box;
    EXPECT_EQ(box.lblWaitingMsg->text(), "Downloading mailbox contents.\r\nPlease, wait...");
    EXPECT_EQ(box.IconTimer->interval(), 100);
    EXPECT_TRUE(box.IconTimer->isActive());
    EXPECT_EQ(box.size(), QSize(282, 46));
    QList<int> frames;
    // The timer's handler is called directly and no events run in between, so the running timer
    // cannot add steps of its own. Nine calls over seven frames show both that the first step
    // gives frame 0 and that 0 follows 6.
    for (int i = 0; i < 9; ++i) {
        box.IconTimer_ThatTime();
        frames << box.iShownFrame();
    }
    EXPECT_EQ(frames, QList<int>({0, 1, 2, 3, 4, 5, 6, 0, 1}));
}

TEST(BrowserTexts, DefaultsKeysAndTheLanguageFile)
{
    TempRegistry registry;
    using namespace BrowserMessages;
    vLoadDefaultMessages();
    // The 41 texts of the browser's table, five about the shared file's journals and two refusals of an add.
    EXPECT_EQ(int(MessageCount), 48);
    // The key is the name looked up in a language file. An HV_ text uses its own name, while a
    // text of the main window gets "MSG_" put in after the form's name.
    EXPECT_EQ(strKey(HV_NotCrashSafe), "HV_NotCrashSafe");
    EXPECT_TRUE(text(HV_NotCrashSafe).startsWith("No journal could be made beside the shared list file \"%1\""));
    EXPECT_EQ(strKey(frmMailBoxView_strUserError_01), "frmMailBoxView_MSG_strUserError_01");
    EXPECT_EQ(text(frmMailBoxView_strUserError_01), "Wrong name: ");
    EXPECT_EQ(text(HV_LockedWarning),
        "Changes in the shared list are not currently available, as you do not have the right to change the shared "
        "list file, or this file is already opened in edit mode from the other workstation.");
    const QStringList banner = astrSharedBanner();
    ASSERT_EQ(banner.size(), 8);
    // The first seven banner lines are framed to exactly 80 characters, two apostrophes around 78.
    // The eighth is empty by default and is checked apart.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(banner[i].size(), 80) << i;
        EXPECT_TRUE(banner[i].startsWith('\'') && banner[i].endsWith('\'')) << i;
    }
    EXPECT_EQ(banner[0], "'" + QString(78, '-') + "'");
    EXPECT_TRUE(banner[1].startsWith("' Shared 'BlackList' file for Postwarden: Amber Tide!  "));
    EXPECT_EQ(banner[7], "");

    QTemporaryDir dir;
    const QString file = dir.filePath("Deutsch.Lng");
    // Three rules of the file in one: keys match without regard to case, the later of two lines
    // for one key wins, and an empty value leaves the default text standing.
    writeFile(file,
        "hv_sharednote007 = \"Ende\"\r\nfrmMailBoxView_MSG_strKeyClose = \"Zu\"\r\n"
        "frmMailBoxView_MSG_strKeyClose = \"Schliessen\"\r\nHV_EMail = \"\"\r\n");
    vLoadLanguageFile(file);
    EXPECT_EQ(astrSharedBanner()[7], "Ende");
    EXPECT_EQ(text(frmMailBoxView_strKeyClose), "Schliessen");
    EXPECT_EQ(text(HV_EMail), "E-Mail:");
    // The texts are shared by the whole test program, so the defaults are put back for the tests
    // that run after this one.
    vLoadDefaultMessages();
}

// Sizes are padded on the left to nine characters, and longer ones are kept whole. lGetMailSize
// takes the number after the blank, as in a POP3 LIST line "1 120", or the whole text if there is
// no blank. Serial dates count days from 30 December 1899, so noon on the 31st is 1.5. For 14:05
// the fraction is 845 / 1440 minutes, 0.5868055556 at the 15 significant digits written.
TEST(BrowserTexts, SizeAndSerialDateTexts)
{
    EXPECT_EQ(frmMailBoxView::strSizeText(120), "      120");
    EXPECT_EQ(frmMailBoxView::strSizeText(4500), "     4500");
    EXPECT_EQ(frmMailBoxView::strSizeText(123456789), "123456789");
    EXPECT_EQ(frmMailBoxView::strSizeText(1234567890), "1234567890");
    EXPECT_EQ(frmMailBoxView::lGetMailSize("1 120"), 120);
    EXPECT_EQ(frmMailBoxView::lGetMailSize("980"), 980);
    EXPECT_EQ(
        frmMailBoxView::strSerialText(frmMailBoxView::dSerialDate(QDateTime(QDate(2001, 3, 6), QTime(14, 5), Qt::UTC))),
        "36956.5868055556");
    EXPECT_EQ(frmMailBoxView::strSerialText(
                  frmMailBoxView::dSerialDate(QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC))),
        "1.5");
}

} // namespace
