// The black-list editor's window: its controls, texts and the states it loads into.
// Real widgets on the offscreen platform, a real registry, real shared files.
#include "test_shunbook_fixture.h"

#include "platform/FileLock.h"
#include "widgets/HelpOpener.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace shunbook_test;

namespace {

// The class adds nothing to ShunbookFixture and only gives these tests a suite name. A test writes
// its settings, records and shared file first and then calls openWindow(), because the editor
// reads them while it opens. After that it finds widgets through child() by object name and drives
// them with real clicks and keys. What the editor stores is checked after close(), which is when
// it writes.
class WindowTest : public ShunbookFixture { };

TEST_F(WindowTest, FirstStartShowsPlaceholdersAndCloseWritesTheSettings)
{
    frmBlackList &w = openWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(434, 220));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Each half is truncated on its own. A screen 800 wide and a frame 435 wide give 400 - 217 =
    // 183, while halving the difference would give 182, so the expectation has to keep this form.
    EXPECT_EQ(w.frameGeometry().left(), screen.width() / 2 - w.frameGeometry().width() / 2);
    EXPECT_EQ(w.frameGeometry().top(), screen.height() / 2 - w.frameGeometry().height() / 2);
    // isVisibleTo() also counts hidden parents below the window. The list and its text placeholder
    // share one rectangle, so just one of the two may show at a time.
    EXPECT_FALSE(child("lvLocalList")->isVisibleTo(&w));
    EXPECT_TRUE(child("txtLocalList")->isVisibleTo(&w));
    EXPECT_FALSE(child("frmSharedList")->isVisibleTo(&w));
    EXPECT_EQ(w.focusWidget(), child("keyClose"));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w.sharedFile().state(), SharedListFile::State::Closed);

    // The values below are read after closing, so a setting that is missing from the registry at
    // the start must have been written as an explicit 0 or empty text by then.
    w.close();
    EXPECT_EQ(blackListValue("RecordsCount"), "0");
    EXPECT_EQ(product(Settings::UseBlackList), "0");
    EXPECT_EQ(product(Settings::UseSharedList), "0");
    EXPECT_EQ(product(Settings::SharedFile), "");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(WindowTest, ControlsLieAtTheirTwipsPlaces)
{
    openWindow();
    // A widget's geometry is relative to its parent, so the rectangle means nothing without the
    // container, and both are checked. At 96 dots per inch one pixel is 15 twips.
    struct Place {
        const char *name;
        const char *container;
        QRect pixels;
    };
    // The heights fit the two window sizes: cbUseSharedList ends at 202 + 17 = 219, just inside
    // the 220 pixels of the small window, and frmSharedList starts there and ends at 219 + 199 =
    // 418, inside the 420 of the large one.
    const Place places[] = {
        {"cbUseBlackList", "frmBlackList", {6, 6, 420, 15}},
        {"frmLocalList", "frmBlackList", {6, 24, 418, 174}},
        {"lvLocalList", "frmLocalList", {10, 22, 398, 113}},
        {"txtLocalList", "frmLocalList", {10, 22, 398, 113}},
        {"keyAdd(0)", "frmLocalList", {10, 142, 100, 22}},
        {"keyDel(0)", "frmLocalList", {114, 142, 100, 22}},
        {"keyEdit(0)", "frmLocalList", {218, 142, 100, 22}},
        {"keyClose", "frmLocalList", {342, 142, 65, 22}},
        {"cbUseSharedList", "frmBlackList", {6, 202, 418, 17}},
        {"frmSharedList", "frmBlackList", {6, 219, 418, 199}},
        {"lblSharedListFile", "frmSharedList", {10, 22, 118, 17}},
        {"txtSharedFile", "frmSharedList", {139, 19, 241, 20}},
        {"keySelectFile", "frmSharedList", {387, 19, 22, 20}},
        {"lvSharedList", "frmSharedList", {10, 48, 399, 113}},
        {"txtSharedList", "frmSharedList", {10, 48, 399, 113}},
        {"keyAdd(1)", "frmSharedList", {10, 168, 100, 22}},
        {"keyDel(1)", "frmSharedList", {114, 168, 100, 22}},
        {"keyEdit(1)", "frmSharedList", {218, 168, 100, 22}},
    };
    for (const Place &p : places) {
        SCOPED_TRACE(p.name);
        QWidget *c = child(p.name);
        // The checks below dereference the pointer, so a widget that is not found has to end the
        // test here.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->geometry(), p.pixels);
        EXPECT_EQ(c->parentWidget()->objectName(), QLatin1String(p.container));
    }
    EXPECT_EQ(child("lblObjectMove")->size(), QSize(1, 1));
    EXPECT_FALSE(child<QToolButton>("keySelectFile")->icon().isNull());
}

TEST_F(WindowTest, TabOrderFollowsTheForm)
{
    useSharedFile(sharedPath());
    openWindow();
    QStringList chain;
    QWidget *start = child("lvLocalList");
    QWidget *at = start;
    // The focus chain is a ring, so the walk ends when it is back at its start. The guard stops it
    // after 200 steps if a broken chain never returns there.
    for (int guard = 0; guard < 200; ++guard) {
        // The chain also holds widgets that Tab skips, such as labels. Testing the TabFocus bit
        // keeps those that Tab reaches, whatever other focus bits they have.
        if (at->focusPolicy() & Qt::TabFocus)
            chain << at->objectName();
        at = at->nextInFocusChain();
        if (at == start)
            break;
    }
    const QStringList expected = {"lvLocalList", "keyAdd(0)", "keyDel(0)", "keyEdit(0)", "lvSharedList", "keyAdd(1)",
        "keyDel(1)", "keyEdit(1)", "keySelectFile", "txtSharedFile", "cbUseSharedList", "keyClose", "cbUseBlackList"};
    // Only the first 13 names are compared, so further Tab stops after cbUseBlackList do not fail
    // the test. The walk starts at lvLocalList, which is why cbUseBlackList comes last here.
    EXPECT_EQ(chain.mid(0, expected.size()), expected);
}

TEST_F(WindowTest, CaptionsColumnsAndHelp)
{
    setProduct(Settings::UseBlackList, "1");
    frmBlackList &w = openWindow();
    EXPECT_EQ(w.windowTitle(), "Black list editor");
    EXPECT_EQ(child<QCheckBox>("cbUseBlackList")->text(), "Use local 'black list' when checking mailboxes");
    EXPECT_EQ(child<QGroupBox>("frmLocalList")->title(), "Local list");
    EXPECT_EQ(child<QGroupBox>("frmSharedList")->title(), "Shared list");
    for (const char *name : {"keyAdd(0)", "keyAdd(1)"})
        EXPECT_EQ(child<QPushButton>(name)->text(), "Add");
    for (const char *name : {"keyDel(0)", "keyDel(1)"})
        EXPECT_EQ(child<QPushButton>(name)->text(), "Delete");
    for (const char *name : {"keyEdit(0)", "keyEdit(1)"})
        EXPECT_EQ(child<QPushButton>(name)->text(), "Edit");
    EXPECT_EQ(child<QPushButton>("keyClose")->text(), "Close");
    EXPECT_EQ(child<QCheckBox>("cbUseSharedList")->text(), "Use shared list");
    EXPECT_EQ(child<QLabel>("lblSharedListFile")->text(), "Shared list file");
    EXPECT_EQ(child("keySelectFile")->toolTip(), "Show filename");
    for (int i = 0; i < 2; ++i) {
        BlackListView *lv = list(i);
        // The header texts and widths below are only meaningful with three columns. Together they
        // take 23 + 133 + 220 = 376 pixels of a list that is 398 or 399 wide.
        ASSERT_EQ(lv->columnCount(), 3);
        EXPECT_EQ(lv->headerItem()->text(0), "");
        EXPECT_EQ(lv->headerItem()->text(1), "E-Mail address");
        EXPECT_EQ(lv->headerItem()->text(2), "Keywords");
        EXPECT_EQ(lv->columnWidth(0), 23);
        EXPECT_EQ(lv->columnWidth(1), 133);
        EXPECT_EQ(lv->columnWidth(2), 220);
    }
    EXPECT_EQ(frmBlackList::kHelpContextId, 21290);
    EXPECT_EQ(w.helpFile(), "English.chm");
}

TEST_F(WindowTest, F1OpensTheEditorsHelpTopic)
{
    // Collects each call of the replaced opener. Comparing the whole vector later also catches a
    // key press that opens the help twice.
    std::vector<std::pair<QString, int>> opened;
    auto previous = pw::setHelpOpener([&](const QString &file, int id) { opened.emplace_back(file, id); });
    frmBlackList &w = openWindow();
    QTest::keyClick(&w, Qt::Key_F1);
    // The opener captures the local vector by reference, so the previous one goes back before this
    // test can return.
    pw::setHelpOpener(previous);
    EXPECT_EQ(opened, (std::vector<std::pair<QString, int>>{{"English.chm", 21290}}));
    // The page that stands in for the compiled help has that topic.
    EXPECT_TRUE(testing_support::readFile(PW_SOURCE_DIR "/share/postwarden/English.html").contains("id=\"21290\""));
}

TEST_F(WindowTest, TickingTheSharedListGrowsTheWindowAndUntickingShrinksIt)
{
    // The shared list's check box is disabled while black lists are off, and click() does nothing
    // on a disabled button, so this setting has to be on first.
    setProduct(Settings::UseBlackList, "1");
    frmBlackList &w = openWindow();
    auto *cb = child<QCheckBox>("cbUseSharedList");
    cb->click();
    EXPECT_EQ(w.size(), QSize(434, 420));
    EXPECT_TRUE(child("frmSharedList")->isVisibleTo(&w));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window is centred again after each change of size, not just stretched downwards. On a
    // screen 600 high, a frame of 420 puts the top at 300 - 210 = 90 and one of 220 puts it at
    // 190.
    EXPECT_EQ(w.frameGeometry().top(), screen.height() / 2 - w.frameGeometry().height() / 2);
    cb->click();
    EXPECT_EQ(w.size(), QSize(434, 220));
    EXPECT_FALSE(child("frmSharedList")->isVisibleTo(&w));
    EXPECT_EQ(w.frameGeometry().top(), screen.height() / 2 - w.frameGeometry().height() / 2);
}

TEST_F(WindowTest, BlackListsOffDisablesTheCommandsAndKeepsTheRecords)
{
    // The records are given out of order on purpose, so that the comparisons below also prove the
    // sorting. The second has no keywords and shows as "a.example|" with nothing after the bar.
    setLocalRecords({{"b.example", "x"}, {"a.example", ""}});
    useSharedFile(sharedPath());
    frmBlackList &w = openWindow();
    // Everything that follows cbUseBlackList. A new control that depends on it belongs here, as
    // both loops below use this list.
    const char *switched[] = {"keyAdd(0)", "keyEdit(0)", "keyDel(0)", "cbUseSharedList", "lblSharedListFile",
        "txtSharedFile", "keySelectFile", "keyAdd(1)", "keyEdit(1)", "keyDel(1)"};
    child<QCheckBox>("cbUseBlackList")->click();
    for (const char *name : switched)
        EXPECT_FALSE(child(name)->isEnabled()) << name;
    EXPECT_FALSE(child("lvLocalList")->isVisibleTo(&w));
    EXPECT_FALSE(child("lvSharedList")->isVisibleTo(&w));
    EXPECT_TRUE(child("txtLocalList")->isVisibleTo(&w));
    EXPECT_TRUE(child("txtSharedList")->isVisibleTo(&w));
    child<QCheckBox>("cbUseBlackList")->click();
    for (const char *name : switched)
        EXPECT_TRUE(child(name)->isEnabled()) << name;
    // Switching off hides the list without emptying it, so the same rows are there after switching
    // on again.
    EXPECT_EQ(rows(list(0)), QStringList({"a.example|", "b.example|x"}));
    w.close();
    // Closing stores the records in the sorted order of the list, not in the order in which they
    // were set up.
    EXPECT_EQ(localRecords(), QStringList({"a.example|", "b.example|x"}));
}

// The states the shared list loads into, by the settings and the file.
TEST_F(WindowTest, LoadStates)
{
    enum class File { Missing, BannerOnly, ShortFile, Records, LockedByOther };
    // One row holds the two settings as the raw registry text, the file to prepare and what must
    // be seen after loading. sharedButtons is the enabled state of all three shared list buttons.
    struct Case {
        const char *name;
        QString useBlackList, useSharedList;
        File file;
        QStringList sharedRows;
        SharedListFile::State state;
        bool readOnly;
        bool sharedButtons;
        bool fileExistsAfter;
    };
    const QByteArray records
        = kBanner + "EMail1=\"z.example\"\r\nSubject1=\"\"\r\nEMail2=\"A@b.example\"\r\nSubject2=\"win & prize\"\r\n";
    // "1", "-1" and "True" switch a list on, while "yes" and "on" do not. With black lists off and
    // the shared list on, the file is still loaded and locked, and just the buttons are disabled.
    const Case cases[] = {
        {"shared list off", "1", "0", File::Missing, {}, SharedListFile::State::Closed, false, true, false},
        {"black lists off, shared on", "0", "1", File::Records, {"A@b.example|win & prize", "z.example|"},
            SharedListFile::State::EditLock, false, false, true},
        {"missing file is created", "1", "1", File::Missing, {}, SharedListFile::State::EditLock, false, true, true},
        {"banner only", "1", "1", File::BannerOnly, {}, SharedListFile::State::EditLock, false, true, true},
        {"shorter than the banner", "1", "1", File::ShortFile, {}, SharedListFile::State::EditLock, false, true, true},
        {"records, sorted", "1", "-1", File::Records, {"A@b.example|win & prize", "z.example|"},
            SharedListFile::State::EditLock, false, true, true},
        {"locked by another editor", "True", "1", File::Records, {"A@b.example|win & prize", "z.example|"},
            SharedListFile::State::ReadOnly, true, false, true},
        {"settings changed by hand", "yes", "on", File::Records, {}, SharedListFile::State::Closed, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the array's start is the case's index, so the files are 0.lst to 7.lst
        // and no case meets a file left by another. This works because c is a reference into the
        // array, not a copy.
        const QString path = sharedPath(QStringLiteral("%1.lst").arg(&c - cases));
        setProduct(Settings::UseBlackList, c.useBlackList);
        setProduct(Settings::UseSharedList, c.useSharedList);
        setProduct(Settings::SharedFile, path);
        // Declared inside the loop, so a lock taken for one case lasts until its window is gone
        // and is dropped before the next case.
        std::optional<pw::LockedFile> other;
        switch (c.file) {
        case File::Missing:
            break;
        case File::BannerOnly:
            writeFile(path, kBanner);
            break;
        case File::ShortFile:
            writeFile(path, "'---'\r\nEMail1=\"a\"\r\n");
            break;
        case File::Records:
            writeFile(path, records);
            break;
        case File::LockedByOther:
            break;
        }
        // The start of the case's name decides whether the lock is taken, so renaming that case
        // changes what it tests. The lock must exist before the window opens, or the window would
        // get the edit lock itself.
        if (QByteArray(c.name).startsWith("locked"))
            other.emplace(path, pw::LockedFile::Mode::Append, 0);
        const QByteArray before = QFileInfo::exists(path) ? readFile(path) : QByteArray();
        frmBlackList &w = openWindow();
        EXPECT_EQ(rows(list(1)), c.sharedRows);
        EXPECT_EQ(w.sharedFile().state(), c.state);
        EXPECT_EQ(w.bReadOnly, c.readOnly);
        EXPECT_EQ(child("keyAdd(1)")->isEnabled(), c.sharedButtons);
        EXPECT_EQ(child("keyDel(1)")->isEnabled(), c.sharedButtons);
        EXPECT_EQ(child("keyEdit(1)")->isEnabled(), c.sharedButtons);
        EXPECT_EQ(QFileInfo::exists(path), c.fileExistsAfter);
        // A missing file may be created by loading, so there is nothing to compare it with.
        if (c.file != File::Missing) {
            EXPECT_EQ(readFile(path), before); // loading never writes
        }
        // Closing writes settings, as the first test shows. That does not reach the next case,
        // since all three are set again at the top of the loop before a new window is opened.
        window->close();
        window.reset();
    }
}

TEST_F(WindowTest, LanguageFileChangesTextsAndTheBanner)
{
    const QString home = dir.filePath("home/");
    // Four kinds of entry: a plain replacement, an empty text, an extra line for the banner and
    // another help file.
    writeFile(home + "Test.Lng",
        "BL_FormCaption = \"Schwarze Liste\"\r\nBL_keyAdd = \"\"\r\nBL_SharedNote007 = \"' end of banner\"\r\n"
        "HelpFile = \"Deutsch.chm\"\r\n");
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir, home, REG_SZ);
    setProduct(Settings::ExternLang, "Test");
    useSharedFile(sharedPath());
    frmBlackList &w = openWindow();
    EXPECT_EQ(w.windowTitle(), "Schwarze Liste");
    // An empty text in the language file does not blank the button; the built-in caption stays.
    EXPECT_EQ(child<QPushButton>("keyAdd(0)")->text(), "Add");
    // The help file named by a language file is looked for in the home folder, while the default
    // name stands without a folder.
    EXPECT_EQ(w.helpFile(), home + "Deutsch.chm");
    w.close();
    // The note goes on at the end of the banner's last line: the final two bytes come off, the
    // text is added and a line end closes it.
    EXPECT_EQ(readFile(sharedPath()), kBanner.left(kBanner.size() - 2) + "' end of banner\r\n");
}

} // namespace
