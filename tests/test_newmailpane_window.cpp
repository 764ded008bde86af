// The new-mail pop-up's window: start, columns, colours, sorting, layout, texts and
// what it records when it closes. Real widgets on the offscreen platform, real store
// files written by the common writer, a real registry.
#include "popup/TMPview.h"
#include "test_newmailpane_fixture.h"

#include "common/Misc.h"
#include "common/RC4_Calc.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace newmailpane;
using namespace newmailpane_test;
using MailList::EColumn;

namespace {

// Opens the TMPview window on profiles that each test writes itself, and compares what the
// widgets, the model, the recorded boxes, the registry and the files then hold. A test sets up its
// profile, store and settings first, because openWindow runs Form_Load, which reads them and
// raises its boxes before it returns. Clicks then go through the real header and buttons. The
// column constants and strCellText count from 1 while Qt's own calls count from 0, hence the "- 1"
// wherever the two meet. The boxes and the topmost callback belong to the fixture and outlive a
// single window, which matters in tests that open several.
const QDateTime kJan2026(QDate(2026, 1, 15), QTime(8, 30, 0));
// By day of the month the four dates run Mar, Nov, Jan, Dec, and by month Jan, Mar, Nov, Dec. By
// time they run Dec 2024, Mar 2025, Nov 2025, Jan 2026, so a sort on text that begins with the day
// or the month cannot give the expected order.
const QDateTime kMar2025(QDate(2025, 3, 1), QTime(10, 0, 0));
const QDateTime kDec2024(QDate(2024, 12, 31), QTime(23, 59, 59));
const QDateTime kNov2025(QDate(2025, 11, 5), QTime(0, 0, 0));

// The helpers take the 1-based column numbers of MailList and turn them into Qt's 0-based ones
// themselves, so callers pass the constants unchanged.
class WindowTest : public PopupFixture {
protected:
    // The topmost callback is set before Form_Load, since boxes already come up during it. It
    // holds a bare pointer, which stays good when the unique_ptr is moved out but only as long as
    // the window lives; the next call replaces it.
    std::unique_ptr<TMPview> openWindow(const QString &commandLine)
    {
        auto w = std::make_unique<TMPview>(commandLine);
        TMPview *raw = w.get();
        topmost = [raw] { return raw->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
        w->Form_Load();
        return w;
    }
    // Returns the texts from top to bottom as the rows stand now, so with colMsgID it shows the
    // sort order. Row numbers run from 1 up to and including rowCount(); an empty model gives an
    // empty list.
    static QStringList column(const TMPview &w, int col)
    {
        QStringList texts;
        for (int r = 1; r <= w.mailModel()->rowCount(); ++r)
            texts << w.mailModel()->strCellText(r, col);
        return texts;
    }
    // Gives the cache key of the header's pixmap, or 0 if the header has none. Copies of one
    // QPixmap share the key, so equality with image() tells that the header holds that very
    // picture of the collection, without comparing pixels.
    static qint64 headerImage(const TMPview &w, int col)
    {
        const QVariant v = w.mailModel()->headerData(col - 1, Qt::Horizontal, Qt::DecorationRole);
        return v.isValid() ? v.value<QPixmap>().cacheKey() : 0;
    }
    // Index 0 stands for no picture and gives 0 without asking the collection, which matches what
    // headerImage returns for a bare header.
    static qint64 image(const TMPview &w, int index)
    {
        return index == 0 ? 0 : w.objIconCollection.image(index).cacheKey();
    }
    // The click goes to the header's viewport, which is the widget that receives the mouse in a
    // scroll area. The column must be visible: a hidden section has no width, and the point would
    // fall on a neighbour. Five pixels in from the left keeps off the section's edge, where a
    // press can start a resize instead of a sort.
    static void clickHeader(TMPview &w, int col)
    {
        QHeaderView *header = w.objMailList->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(col - 1) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

// A number picks the profile of that number; an empty command line and one that is no number both
// fall back to profile 0.
TEST_F(WindowTest, CommandLineChoosesTheProfile)
{
    makeProfile(0, QStringLiteral("Office"), 3,
        {record("a0", "ann@example.org", "zero", kMar2025), record("b0", "bob@example.org", "zero", kJan2026)});
    makeProfile(3, QStringLiteral("Home"), 3, {record("a3", "cy@example.org", "three", kDec2024)});
    struct Case {
        QString commandLine;
        int profile;
        QString caption;
        int rows;
    };
    const Case cases[] = {
        {QStringLiteral("3"), 3, QStringLiteral("Have a new mail! - [Home]"), 1},
        {QString(), 0, QStringLiteral("Have a new mail! - [Office]"), 2},
        {QStringLiteral("x"), 0, QStringLiteral("Have a new mail! - [Office]"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine.toStdString());
        // The name is cut out of the expected caption, so the two cannot drift apart: "Have a new
        // mail! - [Home]" gives "Home]" after the bracket and "Home" once the last character is
        // chopped.
        setProfile(c.profile, Settings::ConfName, c.caption.section('[', 1).chopped(1));
        modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
        // The launch request is set to 1 beforehand, so the 0 read after opening proves that the
        // window reset it and did not merely find it so.
        modRegistryAccess::vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey,
            Settings::numbered(Settings::RunClnt, c.profile), QStringLiteral("1"), REG_SZ);
        auto w = openWindow(c.commandLine);
        EXPECT_EQ(w->iProfNum, c.profile);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->mailModel()->rowCount(), c.rows);
        EXPECT_EQ(w->lblLabel->text(), QStringLiteral("Total new messages: %1").arg(c.rows));
        // The label's text colour is compared with the window's button text colour, not with a
        // fixed value, so the check holds under whatever palette is in use.
        EXPECT_EQ(w->lblLabel->palette().color(QPalette::WindowText), w->palette().color(QPalette::ButtonText));
        EXPECT_EQ(flashValue(Settings::RunClnt, c.profile), "0");
        EXPECT_TRUE(w->keyClose->isEnabled());
        EXPECT_TRUE(w->keyRunEMail->isEnabled());
        EXPECT_EQ(w->keyRunEMail->text(), "Launch E-Mail client");
        EXPECT_EQ(w->keyClose->text(), "Close");
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(w->iAlarmInterval, 100);
        EXPECT_EQ(w->IconTimer->interval(), 100);
        EXPECT_TRUE(w->IconTimer->isActive());
        EXPECT_TRUE(w->isVisible());
    }
}

// The one message has an urgency, an attachment and a body, so whatever is not shown is left out
// because of the server type and not for want of data.
TEST_F(WindowTest, ColumnsFollowTheServerType)
{
    const QString body = QStringLiteral("First line of the text\r\nsecond line\r\nthird");
    struct Case {
        int serverType;
        bool urgency;
        bool attach;
        bool body;
    };
    // Only type 0 shows the body, and with it both icon columns. Types 1 and 2 show the attachment
    // column alone, type 3 the urgency column alone.
    const Case cases[]
        = {{0, true, true, true}, {1, false, true, false}, {2, false, true, false}, {3, true, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serverType);
        makeProfile(1, QStringLiteral("P"), c.serverType,
            {record("m1", "ann@example.org", "hello", kMar2025, false, 2, true, body)});
        auto w = openWindow(QStringLiteral("1"));
        const MailList::MailGrid *grid = w->objMailList;
        ASSERT_EQ(w->mailModel()->columnCount(), 12);
        // Thirteen entries for twelve columns: entry 0 is a filler, so that the index is the
        // 1-based column number. Columns 4 and 5 vary with the type, 6 to 8 are shown for each of
        // them, and the rest stay hidden.
        const bool shown[13]
            = {false, false, false, false, c.urgency, c.attach, true, true, true, false, false, false, false};
        for (int col = 1; col <= 12; ++col)
            EXPECT_EQ(!grid->isColumnHidden(col - 1), shown[col]) << "column " << col;
        EXPECT_EQ(grid->bodyShown(), c.body);
        EXPECT_EQ(w->mailModel()->column(MailList::colReceived).sortType, MailList::ESortType::Date);
        EXPECT_EQ(w->mailModel()->column(MailList::colUrgency).sortType, MailList::ESortType::Icon);
        // Row height: the body's three short lines under the cells, or the base height alone.
        EXPECT_EQ(grid->rowHeight(0), 20 + (c.body ? 3 * grid->fontMetrics().lineSpacing() : 0));
        // Hidden columns are filled all the same. The other tests depend on it, as they read the
        // row order from the hidden colMsgID.
        EXPECT_EQ(w->mailModel()->strCellText(1, MailList::colRead), "NOTREAD");
        EXPECT_EQ(w->mailModel()->strCellText(1, MailList::colID), "1");
        EXPECT_EQ(w->mailModel()->strCellText(1, MailList::colMsgID), "m1");
        EXPECT_EQ(w->iIDCol, 11);
        // These are picture numbers, not the stored values: urgency 2 in the record becomes image
        // 7, and an attachment flag of true becomes image 5.
        EXPECT_EQ(w->mailModel()->row(1).iUrgencyImage, 7);
        EXPECT_EQ(w->mailModel()->row(1).iAttachImage, 5);
    }
}

TEST_F(WindowTest, MissingServerTypeCountsAsExchange)
{
    makeProfile(0, QStringLiteral("P"), 0, {record("m1", "a", "s", kMar2025)});
    // The value is deleted after makeProfile, which has just written it. The expectations below
    // are those of type 0 in the test above.
    modRegistryAccess::vRegDeleteValue(
        HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::EServType, 0));
    auto w = openWindow(QStringLiteral("0"));
    EXPECT_TRUE(w->objMailList->bodyShown());
    EXPECT_FALSE(w->objMailList->isColumnHidden(MailList::colUrgency - 1));
    EXPECT_FALSE(w->objMailList->isColumnHidden(MailList::colAttach - 1));
}

// The colours do not depend on the ExtWarning setting, the box does: each case must draw the same
// red and yellow, while only "1" brings up the warning. A missing setting counts as off.
TEST_F(WindowTest, DangerousRowsAreRedOnYellowAndWarned)
{
    struct Case {
        const char *extWarning;
        bool warned;
    };
    const Case cases[] = {{"1", true}, {"0", false}, {nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extWarning ? c.extWarning : "missing");
        // The fixture goes on collecting boxes through the loop. Without this the box of the first
        // case would still be counted in the two that expect none.
        boxes.clear();
        if (c.extWarning)
            setMachine(Settings::ExtWarning, QString::fromLatin1(c.extWarning));
        else
            modRegistryAccess::vRegDeleteValue(
                HKEY_LOCAL_MACHINE, Settings::strProductKey, QString::fromLatin1(Settings::ExtWarning));
        // The safe message is stored first, so with no sorting done it is row 0 and the dangerous
        // one row 1 in the probes below.
        makeProfile(2, QStringLiteral("P"), 0,
            {record("safe", "ann@example.org", "fine", kMar2025),
                record("bad", "mallory@example.org", "invoice", kJan2026, true, 1, true, QStringLiteral("open me"))});
        auto w = openWindow(QStringLiteral("2"));
        ASSERT_EQ(w->mailModel()->rowCount(), 2);
        EXPECT_TRUE(w->bIsExtDangerous);

        // The rows as drawn.
        QTest::qWait(0);
        // Grabbing the viewport rather than the window makes visualRect's coordinates valid in the
        // picture as they are, with no mapping.
        const QImage shot = w->objMailList->viewport()->grab().toImage();
        // Probes the background near the top right corner of the subject cell. The subjects are
        // short, so no letter reaches that point and the colour can be compared exactly.
        auto cellProbe = [&](int row) {
            const QRect cell = w->objMailList->visualRect(w->mailModel()->index(row, MailList::colSubject - 1));
            return shot.pixelColor(cell.right() - 4, cell.top() + 3);
        };
        EXPECT_EQ(cellProbe(1), QColor(255, 255, 192));
        EXPECT_EQ(cellProbe(0), w->objMailList->palette().color(QPalette::Base));
        // Scans the area with both edges included and stops at the first match. It suits text,
        // whose exact pixels depend on the font.
        auto hasPixel = [&](const QRect &area, auto predicate) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (predicate(shot.pixelColor(x, y)))
                        return true;
            return false;
        };
        const QRect fromCell = w->objMailList->visualRect(w->mailModel()->index(1, MailList::colFrom - 1));
        // Limits are used instead of one exact red, because smoothed letters blend into the yellow
        // behind them at their edges.
        EXPECT_TRUE(hasPixel(fromCell, [](QColor p) { return p.red() > 200 && p.green() < 80 && p.blue() < 80; }));
        // The same test on the safe row must find nothing, which shows that the limits pick out
        // the dangerous row's text and not something drawn in both.
        const QRect safeFrom = w->objMailList->visualRect(w->mailModel()->index(0, MailList::colFrom - 1));
        EXPECT_FALSE(hasPixel(safeFrom, [](QColor p) { return p.red() > 200 && p.green() < 80 && p.blue() < 80; }));
        // The body excerpt in navy under the dangerous row (it starts at the row's left).
        const QRect below(0, fromCell.top() + 18, fromCell.right(), fromCell.height() - 18);
        // The area starts 18 pixels below the row's top to get past the cells' own line of text,
        // so that the navy found is that of the body.
        EXPECT_TRUE(hasPixel(below, [](QColor p) { return p.blue() > 90 && p.red() < 60 && p.green() < 60; }));

        // The count must be asserted, not just expected, since front() on an empty list is
        // undefined.
        ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            const Box &b = boxes.front();
            EXPECT_EQ(b.title, "ATTENTION!");
            EXPECT_EQ(b.style, 0x30);
            // The window gives up its place on top while the box is open, as it could otherwise
            // cover it, and has it back once openWindow returns, which the last check of the loop
            // confirms.
            EXPECT_FALSE(b.windowTopmost);
            EXPECT_TRUE(b.prompt.startsWith("Your mail box contains one or several messages"));
            EXPECT_TRUE(b.prompt.contains("yellow field)!\r\n\r\nPlease remember"));
            EXPECT_TRUE(b.prompt.contains("and some others.\r\n\r\nWhat to do when such warning is received:\r\n\r\n"));
            EXPECT_TRUE(b.prompt.endsWith("contact your administrator immediately."));
            // This looks for a backslash followed by the letter n, that is, a line break mark left
            // in the text unconverted; the real breaks are the CR LF pairs checked above.
            EXPECT_FALSE(b.prompt.contains("\\n"));
        }
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

// The setting is on and the message has an attachment, but it is not marked dangerous: an
// attachment alone raises neither the flag nor the box.
TEST_F(WindowTest, NoWarningWithoutDangerousRows)
{
    setMachine(Settings::ExtWarning, QStringLiteral("1"));
    makeProfile(0, QStringLiteral("P"), 0, {record("safe", "a", "b", kMar2025, false, 1, true)});
    auto w = openWindow(QStringLiteral("0"));
    EXPECT_FALSE(w->bIsExtDangerous);
    EXPECT_TRUE(boxes.empty());
}

// The store order is sorted in neither direction, so each of the expected orders has to come from
// a click. The first click sorts upwards, and each further click on the same header turns the
// direction round.
TEST_F(WindowTest, DateHeaderSortsByRealDateBothWays)
{
    makeProfile(0, QStringLiteral("P"), 3,
        {record("mar25", "b@x", "s", kMar2025), record("dec24", "d@x", "s", kDec2024),
            record("jan26", "a@x", "s", kJan2026), record("nov25", "c@x", "s", kNov2025)});
    auto w = openWindow(QStringLiteral("0"));
    clickHeader(*w, MailList::colReceived);
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"dec24", "mar25", "nov25", "jan26"}));
    // Image 4 is the arrow of the upward sort and image 3, checked after the second click, that of
    // the downward one.
    EXPECT_EQ(headerImage(*w, MailList::colReceived), image(*w, 4));
    clickHeader(*w, MailList::colReceived);
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"jan26", "nov25", "mar25", "dec24"}));
    EXPECT_EQ(headerImage(*w, MailList::colReceived), image(*w, 3));
    clickHeader(*w, MailList::colReceived);
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"dec24", "mar25", "nov25", "jan26"}));

    // Another column: its own direction, the date's arrow goes, the icon headers stay.
    clickHeader(*w, MailList::colFrom);
    // The date column was left sorted upwards, so a direction shared by the columns would now turn
    // downwards. The senders a, b, c, d in rising order show that From starts on its own.
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"jan26", "mar25", "nov25", "dec24"}));
    EXPECT_EQ(headerImage(*w, MailList::colFrom), image(*w, 4));
    EXPECT_EQ(headerImage(*w, MailList::colReceived), 0);
    EXPECT_EQ(headerImage(*w, MailList::colUrgency), image(*w, 2));
    // The attachment column is hidden for server type 3, yet its header keeps its picture in the
    // model, so it can be checked here too.
    EXPECT_EQ(headerImage(*w, MailList::colAttach), image(*w, 1));
}

// The dates are equal and the senders would sort differently, so only the urgency column can give
// these orders. Upwards the rows come as normal, low, high, which for the stored values is 1, 0,
// 2: the key is the picture's number and not the urgency itself.
TEST_F(WindowTest, IconColumnsSortByTheirImages)
{
    makeProfile(0, QStringLiteral("P"), 0,
        {record("high", "a", "s", kMar2025, false, 2), record("normal", "b", "s", kMar2025, false, 1),
            record("low", "c", "s", kMar2025, false, 0)});
    auto w = openWindow(QStringLiteral("0"));
    clickHeader(*w, MailList::colUrgency);
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"normal", "low", "high"}));
    // An icon header shows no arrow when it is sorted; its own picture stays.
    EXPECT_EQ(headerImage(*w, MailList::colUrgency), image(*w, 2));
    clickHeader(*w, MailList::colUrgency);
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"high", "low", "normal"}));
}

// A height belongs to the message and not to the position in the list. If heights stayed in place
// on sorting, the three-line body would be cut off and the flat row left with a gap.
TEST_F(WindowTest, RowHeightsFollowTheirRowsWhenSorted)
{
    makeProfile(0, QStringLiteral("P"), 0,
        {record("tall", "b", "s", kMar2025, false, 1, false, QStringLiteral("one\r\ntwo\r\nthree")),
            record("flat", "a", "s", kJan2026)});
    auto w = openWindow(QStringLiteral("0"));
    // The tall row's height is taken from the window and not written as a number, since it depends
    // on the font. Sorting by sender then swaps the two rows, a before b.
    const int tall = w->objMailList->rowHeight(0);
    EXPECT_GT(tall, 20);
    EXPECT_EQ(w->objMailList->rowHeight(1), 20);
    clickHeader(*w, MailList::colFrom);
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"flat", "tall"}));
    EXPECT_EQ(w->objMailList->rowHeight(0), 20);
    EXPECT_EQ(w->objMailList->rowHeight(1), tall);
}

// The IDs are written as the rows stand at closing, not as they lie in the store. One ID holds a
// comma and a capital letter, and both must reach the file unchanged inside the quotes.
TEST_F(WindowTest, CloseInCheckModeOneAppendsTheShownOrder)
{
    makeProfile(0, QStringLiteral("P"), 3,
        {record("mar25", "b@x", "s", kMar2025), record("dec24", "d@x", "s", kDec2024),
            record("Jan26,x", "a@x", "s", kJan2026)});
    // An entry from earlier must survive as the first line, which shows that closing appends and
    // does not overwrite.
    testing_support::writeFile(knownFile(0), "\"old\"\r\n");
    auto w = openWindow(QStringLiteral("0"));
    clickHeader(*w, MailList::colReceived);
    // The second click turns the order to newest first, so the file must read Jan26,x, then mar25,
    // then dec24.
    clickHeader(*w, MailList::colReceived);
    QTest::mouseClick(w->keyClose, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(testing_support::readFile(knownFile(0)), "\"old\"\r\n\"Jan26,x\"\r\n\"mar25\"\r\n\"dec24\"\r\n");
    // Closing with this button leaves the launch request at 0, unlike the launch button.
    EXPECT_EQ(flashValue(Settings::RunClnt, 0), "0");
}

TEST_F(WindowTest, WhatCloseWritesDependsOnCheckModeAndFile)
{
    struct Case {
        const char *checkMode;
        bool knownNamed;
        bool written;
    };
    // Only check mode 1 together with a named file writes anything. A null mode means that the
    // value is absent, and this behaves like 0 and 2.
    const Case cases[]
        = {{"1", true, true}, {"0", true, false}, {"2", true, false}, {nullptr, true, false}, {"1", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.checkMode ? c.checkMode : "missing") + (c.knownNamed ? " named" : " unnamed"));
        makeProfile(0, QStringLiteral("P"), 3, {record("id1", "a", "s", kMar2025), record("id2", "b", "s", kJan2026)});
        // The first case leaves the file behind. If it stayed, the later cases would find it and
        // look as if they had written it.
        QFile::remove(knownFile(0));
        if (c.checkMode)
            setProfile(0, Settings::CheckMode, QString::fromLatin1(c.checkMode));
        else
            modRegistryAccess::vRegDeleteValue(
                HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::CheckMode, 0));
        if (!c.knownNamed)
            setProfile(0, Settings::TMPStorageBis, QString());
        // The window opens only after the settings above have replaced the ones makeProfile wrote.
        auto w = openWindow(QStringLiteral("0"));
        // Closes through the widget and not the button, so the recording is shown to hang on the
        // closing itself.
        w->close();
        EXPECT_EQ(QFile::exists(knownFile(0)), c.written);
        if (c.written) {
            EXPECT_EQ(testing_support::readFile(knownFile(0)), "\"id1\"\r\n\"id2\"\r\n");
        }
    }
}

// The profile number 4 has to reach both the registry value and the file name, so a window that
// always used profile 0 would fail here.
TEST_F(WindowTest, LaunchButtonAsksForTheClientThenCloses)
{
    makeProfile(4, QStringLiteral("P"), 3,
        {record("a", "a", "s", kMar2025), record("b", "b", "s", kMar2025), record("c", "c", "s", kMar2025)});
    auto w = openWindow(QStringLiteral("4"));
    // Opening leaves the request at 0, so the 1 after the click can come only from the button.
    EXPECT_EQ(flashValue(Settings::RunClnt, 4), "0");
    QTest::mouseClick(w->keyRunEMail, Qt::LeftButton);
    EXPECT_EQ(flashValue(Settings::RunClnt, 4), "1");
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->IconTimer->isActive());
    EXPECT_EQ(testing_support::readFile(knownFile(4)), "\"a\"\r\n\"b\"\r\n\"c\"\r\n");
    // A second close (the close box after the button) records nothing more.
    w->close();
    EXPECT_EQ(testing_support::readFile(knownFile(4)), "\"a\"\r\n\"b\"\r\n\"c\"\r\n");
}

// The label counts the lines of the store, the list shows the records that could be read: one good
// line and three bad ones give 4 in the label and a single row.
TEST_F(WindowTest, BadStoreLinesCountButShowNoRow)
{
    makeProfile(0, QStringLiteral("P"), 3, {record("good", "a", "s", kMar2025)});
    QFile store(storeFile(0));
    ASSERT_TRUE(store.open(QIODevice::Append));
    // Enciphered as a real record is, so the line gets through decryption and fails only by having
    // three fields.
    store.write(
        RC4_Calc::strEncrypt(QStringLiteral("only<$:$>three<$:$>fields"), Misc::strFixedKey()).toUtf8() + "\r\n");
    // This line has all ten fields, but letters where a stored record has its urgency and its
    // date, so the right number of fields is not enough to earn a row.
    store.write(
        RC4_Calc::strEncrypt(
            QStringLiteral("id<$:$>x<$:$>True<$:$>a<$:$>s<$:$><$:$>d<$:$>0<$:$>False<$:$>False"), Misc::strFixedKey())
            .toUtf8()
        + "\r\n");
    // Written as it stands, without passing through strEncrypt like the two before it.
    store.write("1834E3AZZ\r\n");
    // Closing flushes the lines to disk; the window opens the file separately and could otherwise
    // miss them.
    store.close();
    auto w = openWindow(QStringLiteral("0"));
    EXPECT_EQ(w->lblLabel->text(), "Total new messages: 4");
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"good"}));
}

TEST_F(WindowTest, NoStoreGivesAnEmptyList)
{
    // An empty name and a path that does not exist are treated alike: no rows, a total of 0, and a
    // window that can still be closed.
    const QString names[] = {QString(), QStringLiteral("/nonexistent/pws0.tmp")};
    for (const QString &name : names) {
        makeProfile(0, QStringLiteral("P"), 3, {});
        setProfile(0, Settings::TMPStorage, name);
        auto w = openWindow(QStringLiteral("0"));
        EXPECT_EQ(w->lblLabel->text(), "Total new messages: 0");
        EXPECT_EQ(w->mailModel()->rowCount(), 0);
        EXPECT_TRUE(w->keyClose->isEnabled());
    }
}

// The 500 plain lines each fail for the same reason, but the user gets one box and not 500. They
// still count in the total, 500 and the good one making 501, and the good record before them keeps
// its row.
TEST_F(WindowTest, StoreOfLinesWithoutTheCipherTagGivesOneBox)
{
    makeProfile(0, QStringLiteral("P"), 3, {record("good", "a", "s", kMar2025)});
    QFile store(storeFile(0));
    ASSERT_TRUE(store.open(QIODevice::Append));
    for (int i = 0; i < 500; ++i)
        store.write("not enciphered " + QByteArray::number(i) + "\r\n");
    store.close();
    auto w = openWindow(QStringLiteral("0"));
    EXPECT_EQ(w->lblLabel->text(), "Total new messages: 501");
    EXPECT_EQ(column(*w, MailList::colMsgID), QStringList({"good"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Undeclared password type!");
    EXPECT_EQ(boxes[0].title, "Enctiption error ...");
}

// Reading to the end of /dev/zero would never finish, and opening a FIFO for reading normally
// waits for a writer. Either would hang the window, so such names must be turned down without a
// read.
TEST_F(WindowTest, StoreNameOfNoRegularFileGivesAnEmptyList)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link leads to a proper store with one record. The empty list therefore shows that the
    // link itself is refused, not that its target could not be read.
    makeProfile(1, QStringLiteral("Real"), 3, {record("real", "a", "s", kMar2025)});
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(storeFile(1)).constData(), QFile::encodeName(link).constData()), 0);
    const QString names[] = {QStringLiteral("/dev/zero"), fifo, link};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        makeProfile(0, QStringLiteral("P"), 3, {});
        setProfile(0, Settings::TMPStorage, name);
        auto w = openWindow(QStringLiteral("0")); // at once: nothing is waited for
        EXPECT_EQ(w->lblLabel->text(), "Total new messages: 0");
        EXPECT_EQ(w->mailModel()->rowCount(), 0);
    }
}

TEST_F(WindowTest, LanguageFileReplacesTextsByKey)
{
    // The slash at the end is needed: the file name is joined on directly below, and the same
    // string is stored as the home folder.
    const QString home = dir.path() + QLatin1Char('/');
    // The entries differ in the spaces around the equals sign and the file opens with a remark
    // line, so the reader has to cope with both.
    testing_support::writeFile(home + "Deutsch.Lng",
        "' pop-up texts\r\n"
        "TMPview_WinCaption = \"Neue Post!\"\r\n"
        "TMPview_Date=\"Datum\"\r\n"
        "tmpview_keyclose = \"\"\r\n"
        "TMPview_RunEMail = \"Mailprogramm starten\"\r\n"
        "TMPview_TotalNewMSG = \"Neue Nachrichten: \"\r\n"
        "TMPView_DWCaption = \"ACHTUNG!\"\r\n");
    setMachine(Settings::HomeDir, home);
    setGlobal(Settings::ExternLang, QStringLiteral("Deutsch"));
    // The warning is switched on and the record marked dangerous only to bring up the box, whose
    // title is one of the texts under test.
    setMachine(Settings::ExtWarning, QStringLiteral("1"));
    makeProfile(0, QStringLiteral("Büro"), 3, {record("x", "a", "s", kMar2025, true)});
    auto w = openWindow(QStringLiteral("0"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Neue Post! - [Büro]"));
    EXPECT_EQ(
        w->mailModel()->headerData(MailList::colReceived - 1, Qt::Horizontal, Qt::DisplayRole).toString(), "Datum");
    // The file has no entry for this header, so the built-in English text stays.
    EXPECT_EQ(w->mailModel()->headerData(MailList::colFrom - 1, Qt::Horizontal, Qt::DisplayRole).toString(), "From");
    // An entry with an empty text does not blank the button.
    EXPECT_EQ(w->keyClose->text(), "Close");
    EXPECT_EQ(w->keyRunEMail->text(), "Mailprogramm starten");
    EXPECT_EQ(w->lblLabel->text(), "Neue Nachrichten: 1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "ACHTUNG!");

    // A language that names no file keeps the English texts.
    setGlobal(Settings::ExternLang, QStringLiteral("Klingon"));
    // The second window opens while the German one still exists, so the texts have to be chosen
    // afresh for each window.
    auto english = openWindow(QStringLiteral("0"));
    EXPECT_EQ(english->windowTitle(), QStringLiteral("Have a new mail! - [Büro]"));
}

TEST_F(WindowTest, LayoutFollowsTheSizeWithinItsLimits)
{
    makeProfile(0, QStringLiteral("P"), 0, {record("x", "a", "s", kMar2025)});
    auto w = openWindow(QStringLiteral("0"));
    EXPECT_EQ(w->size(), QSize(600, 200));
    // Twips of the layout at 15 to the pixel, rounded: the buttons 348 above the bottom
    // edge, Close 1404 and the launch button 3652 left of the right edge, the frame 96
    // and the list 192 narrower than the window, the list 588 shorter.
    struct Case {
        QSize asked;
        QSize got;
        QRect close, launch;
        QPoint label;
        QSize frame, list;
        // The subject column takes up whatever the others leave: the list's width less 358 in each
        // case, for example 587 - 358 = 229.
        int subjectWidth;
    };
    // At 600 by 200, Close sits at 600 - 1404/15 = 506.4, so 506, and 200 - 348/15 = 176.8, so
    // 177; the list is 600 - 12.8 = 587.2, so 587 wide. The last two cases ask for too little and
    // too much and are held to 500 by 200 and 1024 by 758.
    const Case cases[] = {
        {{600, 200}, {600, 200}, {506, 177, 81, 20}, {357, 177, 147, 20}, {3, 180}, {594, 177}, {587, 161}, 229},
        {{800, 400}, {800, 400}, {706, 377, 81, 20}, {557, 377, 147, 20}, {3, 380}, {794, 377}, {787, 361}, 429},
        {{100, 100}, {500, 200}, {406, 177, 81, 20}, {257, 177, 147, 20}, {3, 180}, {494, 177}, {487, 161}, 129},
        {{2000, 2000}, {1024, 758}, {930, 735, 81, 20}, {781, 735, 147, 20}, {3, 738}, {1018, 735}, {1011, 719}, 653},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked.width());
        w->resize(c.asked);
        // Lets pending resize and layout events run before the positions are read.
        QCoreApplication::processEvents();
        ASSERT_EQ(w->size(), c.got);
        EXPECT_EQ(w->keyClose->geometry(), c.close);
        EXPECT_EQ(w->keyRunEMail->geometry(), c.launch);
        EXPECT_EQ(w->lblLabel->pos(), c.label);
        EXPECT_EQ(w->fraFrame->size(), c.frame);
        EXPECT_EQ(w->objMailList->size(), c.list);
        // QRect's bottomRight is the last pixel inside the rectangle, hence the "- 1" for a
        // picture that ends flush with the window's corner.
        EXPECT_EQ(w->imgCorner->geometry().bottomRight(), QPoint(c.got.width() - 1, c.got.height() - 1));
        EXPECT_EQ(w->objMailList->columnWidth(MailList::colSubject - 1), c.subjectWidth);
        // The body column's stored width is left alone at each size.
        EXPECT_EQ(w->mailModel()->column(MailList::colBody).iWidth, 999);
    }
}

} // namespace
