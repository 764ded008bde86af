// The configuration window's start, close and profile list over a real registry.
#include "test_setupdesk_fixture.h"

#include "common/Misc.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>

using namespace setupdesk_test;
using testing_support::writeFile;

namespace {

// The window is worked by control name or by calling its handlers directly, and results are read
// back from the registry. A message box for which no answer was queued counts as Yes, so a test
// queues pw::vbNo before the action that raises the question.
class SetupdeskWindow : public SetupdeskTest {
protected:
    // Three profiles A, B, C with store and known-ID files of their own.
    void threeProfiles()
    {
        // ConfNumber is the number of profiles, not the highest index: 3 makes the window list the
        // indices 0, 1 and 2.
        setUser("ConfNumber", "3");
        const QStringList names = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            storeProfile(i, names[i]);
            const QString store = temp.path() + QStringLiteral("/pwsS%1.tmp").arg(i);
            const QString known = temp.path() + QStringLiteral("/pwsK%1.tmp").arg(i);
            // The delete tests look only at whether these files still exist, so the content does
            // not matter.
            writeFile(store, "s\r\n");
            writeFile(known, "\"k\"\r\n");
            setProfile("TMPStorage", i, store);
            setProfile("TMPStorageBis", i, known);
        }
    }
};

TEST_F(SetupdeskWindow, FirstStartAsksForTheWizardAndNoMakesProfileZero)
{
    // The state is sampled while the box is up. Once open() has returned, only the final state
    // could be seen.
    std::vector<bool> topmostDuringBox;
    boxes.onShow([&](const auto &) { topmostDuringBox.push_back(window->isTopmost()); });
    // The answer has to be queued before open(), because open() itself raises the question.
    boxes.answer({pw::vbNo});
    open();

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt,
        "Do you want to use profile creating wizard?\r\n\r\nThis wizard allows you to create new Postwarden mail "
        "profile in a quick and easy way.\r\n");
    EXPECT_EQ(boxes.boxes()[0].title, "Create new E-Mail configuration");
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbQuestion);
    EXPECT_EQ(topmostDuringBox, std::vector<bool>({true}));

    EXPECT_EQ(listEntries(), QStringList({"01: New configuration"}));
    EXPECT_EQ(combo("cbConfNum")->currentIndex(), 0);
    // With no LastID stored, numbering starts at 0. LastID then holds the next free ID, so it
    // becomes 1, and ConfNumber counts the one profile made.
    EXPECT_EQ(profile("ProfileID", 0), "0");
    EXPECT_EQ(profile("ConfName", 0), "New configuration");
    EXPECT_EQ(user("LastID"), "1");
    EXPECT_EQ(user("ConfNumber"), "1");
    EXPECT_TRUE(cb("cbRunAtStartup")->isChecked());
    EXPECT_TRUE(txt("txtConfName")->isEnabled());
    // Making a blank profile also makes its two files on disk, not just the registry values with
    // their paths.
    EXPECT_TRUE(QFile::exists(profile("TMPStorage", 0)));
    EXPECT_TRUE(QFile::exists(profile("TMPStorageBis", 0)));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isTopmost());
    // Bottom right, 100 twips (7 pixels) off the screen's edges.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // At 15 twips to the pixel, 100 twips are 6.67 pixels, rounded to 7. QRect::right() is left +
    // width - 1 on both sides of the comparison, so the difference is exact.
    EXPECT_EQ(window->frameGeometry().right(), screen.right() - 7);
    EXPECT_EQ(window->frameGeometry().bottom(), screen.bottom() - 7);

    // Nothing but close() follows the edit, so this shows that closing saves the shown profile.
    txt("txtUserName")->setText("bob");
    window->close();
    EXPECT_EQ(profile("UserName", 0), "bob");
    EXPECT_EQ(vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, "Version").toText(), "1.4");
}

TEST_F(SetupdeskWindow, WithoutProfilesTheFieldsAreDisabledAndCloseRecordsTheStart)
{
    open(); // Yes to the question, no wizard bound: still no profile
    EXPECT_TRUE(listEntries().isEmpty());
    EXPECT_FALSE(txt("txtConfName")->isEnabled());
    EXPECT_FALSE(ob(1)->isEnabled());
    // Until Configured is stored the box comes up ticked, even though no profile exists.
    EXPECT_TRUE(cb("cbRunAtStartup")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>("cbShowExProfile")->isEnabled()); // no mail profile on the machine
    cb("cbRunAtStartup")->setChecked(false);
    window->close();
    EXPECT_EQ(user("RunAtStartup"), "0");
    // Flags are stored the Basic way, "-1" for true and "0" for false.
    EXPECT_EQ(user("Configured"), "-1");
    EXPECT_EQ(vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, "Version").toText(), "1.4");
    // Closing without a profile must not write a count of 0. The value stays absent.
    EXPECT_FALSE(userExists("ConfNumber"));

    // Once configured, the stored choice stands.
    window.reset();
    // The first window is destroyed beforehand, so this one can know the choice only from the
    // registry. Configured is now "-1", which keeps the ticked default from coming back.
    open();
    EXPECT_FALSE(cb("cbRunAtStartup")->isChecked());
    EXPECT_EQ(user("RunAtStartup"), "0");
}

TEST_F(SetupdeskWindow, YesRunsTheWizardLauncherAfterSavingTheShownProfile)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    int launched = 0;
    // The launcher is bound only after open(), with one profile already stored, so it runs for the
    // click below and receives the very window that raised the question.
    window->setWizardLauncher([&](frmConfigWin &w) {
        EXPECT_EQ(&w, window.get());
        ++launched;
    });
    // The edit lives only in the text box until a save. It must reach the registry before the
    // wizard takes over.
    txt("txtUserName")->setText("edited before the wizard");
    boxes.answer({pw::vbYes});
    ctl<QPushButton>("keyNewConf")->click();
    EXPECT_EQ(launched, 1);
    EXPECT_EQ(profile("UserName", 0), "edited before the wizard");
    // This launcher makes no profile, so the window must not add an entry by itself.
    EXPECT_EQ(listEntries(), QStringList({"01: A"}));
}

TEST_F(SetupdeskWindow, ABlankProfileSavesTheShownOneAndTakesTheNextId)
{
    setUser("ConfNumber", "1");
    // LastID is independent of the profile count. Here the new profile goes to index 1 but gets
    // the ID 5, and 6 is stored for the one after it.
    setUser("LastID", "5");
    storeProfile(0, "A");
    open();
    // The new profile is about to replace these field values, so they have to be saved to index 0
    // first.
    txt("txtUserName")->setText("kept");
    boxes.answer({pw::vbNo});
    ctl<QPushButton>("keyNewConf")->click();
    EXPECT_EQ(profile("UserName", 0), "kept");
    EXPECT_EQ(profile("ProfileID", 1), "5");
    EXPECT_EQ(profile("ConfName", 1), "New configuration");
    EXPECT_EQ(user("LastID"), "6");
    EXPECT_EQ(user("ConfNumber"), "2");
    EXPECT_EQ(listEntries(), QStringList({"01: A", "02: New configuration"}));
    EXPECT_EQ(combo("cbConfNum")->currentIndex(), 1);
    EXPECT_TRUE(QFile::exists(profile("TMPStorage", 1)));
}

TEST_F(SetupdeskWindow, LastIdBeyondSixteenBitsKeepsGrowing)
{
    setUser("ConfNumber", "1");
    // 40000 is above 32767, the largest signed 16-bit number. The ID must be handed out unchanged
    // and counted on to 40001, without wrapping or failing.
    setUser("LastID", "40000");
    storeProfile(0, "A");
    open();
    boxes.answer({pw::vbNo});
    window->keyNewConf_Click();
    EXPECT_EQ(profile("ProfileID", 1), "40000");
    EXPECT_EQ(user("LastID"), "40001");
}

TEST_F(SetupdeskWindow, DeletingTheMiddleProfileMovesTheLaterOneDown)
{
    threeProfiles();
    open();
    window->cbConfNum_Select(1);
    std::vector<bool> topmostDuringBox;
    boxes.onShow([&](const auto &) { topmostDuringBox.push_back(window->isTopmost()); });
    ctl<QPushButton>("keyDelConf")->click();

    ASSERT_EQ(boxes.prompts(), QStringList({"WARNING! Do you really want to delete this configuration?"}));
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbQuestion);
    EXPECT_EQ(boxes.boxes()[0].title, QCoreApplication::applicationName()); // the program's own title
    // The window gives up its topmost state while the delete question is up and takes it back
    // afterwards. The wizard question on a first start leaves it topmost.
    EXPECT_EQ(topmostDuringBox, std::vector<bool>({false}));
    EXPECT_TRUE(window->isTopmost());

    // Profile C was stored under number 2 with the ID 12 and the user name user2. Those values
    // move to number 1 together, so an ID follows its profile and not its position.
    EXPECT_EQ(profile("ConfName", 1), "C");
    EXPECT_EQ(profile("ProfileID", 1), "12");
    EXPECT_EQ(profile("UserName", 1), "user2");
    EXPECT_FALSE(profileExists("ConfName", 2));
    EXPECT_FALSE(profileExists("ProfileID", 2));
    // The store files stay with their numbers; the last number loses its store only.
    EXPECT_EQ(profile("TMPStorage", 1), temp.path() + "/pwsS1.tmp");
    EXPECT_FALSE(profileExists("TMPStorage", 2));
    EXPECT_FALSE(QFile::exists(temp.path() + "/pwsS2.tmp"));
    EXPECT_EQ(profile("TMPStorageBis", 2), temp.path() + "/pwsK2.tmp");
    EXPECT_TRUE(QFile::exists(temp.path() + "/pwsK2.tmp"));
    EXPECT_EQ(user("ConfNumber"), "2");
    EXPECT_EQ(listEntries(), QStringList({"01: A", "02: C"}));
    // Index 1 is still valid after the deletion, so the selection stays there and the fields show
    // C, which moved into it.
    EXPECT_EQ(combo("cbConfNum")->currentIndex(), 1);
    EXPECT_EQ(txt("txtConfName")->text(), "C");
}

TEST_F(SetupdeskWindow, DeletingTheLastEntryKeepsTheNewLastSelected)
{
    threeProfiles();
    open();
    // Index 2 disappears with the deleted entry, so keeping the same index is not possible here.
    // The selection has to step back to 1.
    window->cbConfNum_Select(2);
    window->keyDelConf_Click();
    EXPECT_EQ(listEntries(), QStringList({"01: A", "02: B"}));
    EXPECT_EQ(combo("cbConfNum")->currentIndex(), 1);
    EXPECT_EQ(txt("txtConfName")->text(), "B");
    EXPECT_EQ(user("ConfNumber"), "2");
}

TEST_F(SetupdeskWindow, DeletingTheOnlyProfileEmptiesAndDisablesTheWindow)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "Only");
    open();
    window->keyDelConf_Click();
    EXPECT_TRUE(listEntries().isEmpty());
    EXPECT_EQ(txt("txtConfName")->text(), "");
    EXPECT_FALSE(txt("txtConfName")->isEnabled());
    EXPECT_FALSE(txt("txtWhTime")->isEnabled());
    // After the last deletion the count is written as "0". That differs from a machine where no
    // profile was ever made, which has no ConfNumber at all.
    EXPECT_EQ(user("ConfNumber"), "0");
    EXPECT_FALSE(profileExists("ConfName", 0));
}

TEST_F(SetupdeskWindow, NoToTheDeleteQuestionChangesNothing)
{
    threeProfiles();
    open();
    window->cbConfNum_Select(1);
    // Without this queued No, the question would be answered Yes and the profile deleted.
    boxes.answer({pw::vbNo});
    window->keyDelConf_Click();
    EXPECT_EQ(listEntries(), QStringList({"01: A", "02: B", "03: C"}));
    // Profile C still under number 2 shows that no values were moved down before the answer was
    // known.
    EXPECT_EQ(profile("ConfName", 2), "C");
    EXPECT_EQ(user("ConfNumber"), "3");
    EXPECT_TRUE(QFile::exists(temp.path() + "/pwsS2.tmp"));
}

TEST_F(SetupdeskWindow, TypingANameRenamesTheListEntryButNotTheRegistry)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "Old");
    open();
    // The old name is selected so that the typed letters replace it instead of being added to it.
    txt("txtConfName")->selectAll();
    QTest::keyClicks(txt("txtConfName"), "Mine");
    EXPECT_EQ(listEntries(), QStringList({"01: Mine"}));
    // The list follows the text box at once, while the registry keeps the old name until a save.
    EXPECT_EQ(profile("ConfName", 0), "Old");
    QTest::keyClick(txt("txtConfName"), Qt::Key_Backspace);
    EXPECT_EQ(listEntries(), QStringList({"01: Min"}));
}

TEST_F(SetupdeskWindow, SwitchingCheckingOffDisablesTheFieldsAndIsSavedOnTheListsFocus)
{
    setUser("ConfNumber", "2");
    storeProfile(0, "A");
    storeProfile(1, "B");
    open();
    // The button is a toggle: this click switches checking off, and the one at the end switches it
    // on again.
    ctl<QPushButton>("keyStopConfig")->click();
    EXPECT_FALSE(txt("txtUserName")->isEnabled());
    EXPECT_FALSE(cb("cbAlarm")->isEnabled());
    EXPECT_FALSE(ob(0)->isEnabled());
    // The list has to stay usable, or the other profiles could not be reached while this one is
    // switched off.
    EXPECT_TRUE(combo("cbConfNum")->isEnabled());
    // The change is held in the window for now. The focus handler called next is what saves it and
    // turns "-1" into "0".
    EXPECT_EQ(profile("ProfileEnabled", 0), "-1");
    window->cbConfNum_GotFocus();
    EXPECT_EQ(profile("ProfileEnabled", 0), "0");
    ctl<QPushButton>("keyStopConfig")->click();
    EXPECT_TRUE(txt("txtUserName")->isEnabled());
}

TEST_F(SetupdeskWindow, ChoosingAProfileSavesTheShownOneFirst)
{
    setUser("ConfNumber", "2");
    storeProfile(0, "A");
    storeProfile(1, "B");
    open();
    txt("txtUserName")->setText("typed");
    // The wheel changes the list without giving it the focus first.
    window->cbConfNum_Select(1);
    // The typed name must land in number 0, the profile that was shown, although the list already
    // stands on number 1 when the save happens.
    EXPECT_EQ(profile("UserName", 0), "typed");
    EXPECT_EQ(txt("txtConfName")->text(), "B");
    EXPECT_EQ(txt("txtUserName")->text(), "user1");
}

TEST_F(SetupdeskWindow, TheWheelOverTheListSavesTheShownProfileBeforeLoadingTheNext)
{
    setUser("ConfNumber", "2");
    storeProfile(0, "A");
    storeProfile(1, "B");
    open();
    txt("txtUserName")->setText("typed, then the wheel");
    QComboBox *list = combo("cbConfNum");
    list->setFocusPolicy(Qt::NoFocus); // a wheel that brings no focus with it
    const QPointF at(list->width() / 2.0, list->height() / 2.0);
    // An angle delta of -120 is one wheel notch towards the user, which moves a combo box one
    // entry on, here from 0 to 1.
    QWheelEvent down(
        at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &down);
    ASSERT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(profile("UserName", 0), "typed, then the wheel");
    EXPECT_EQ(txt("txtConfName")->text(), "B");
}

// The interval rule: when the box is left, and at every save.
TEST_F(SetupdeskWindow, IntervalRule)
{
    // Text that is no number, is 30 or less, or does not fit 16 bits becomes 30. The number is
    // rounded before the comparison: 30.4 gives 30 and is replaced, while 30.6 gives 31 and the
    // text stays as typed. Blanks around a good number are kept too.
    const std::vector<std::pair<QString, QString>> cases = {{"10", "30"}, {"30", "30"}, {"-5", "30"}, {"40000", "30"},
        {"", "30"}, {"abc", "30"}, {"31", "31"}, {"300", "300"}, {" 45 ", " 45 "}, {"30.4", "30"}, {"30.6", "30.6"}};
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    for (const auto &[typed, kept] : cases) {
        txt("txtWhTime")->setText(typed);
        window->txtWhTime_LostFocus();
        EXPECT_EQ(txt("txtWhTime")->text(), kept) << "left: " << typed.toStdString();
        // The handler has already replaced the text, so it is typed again. ProfileControl(0, 0)
        // then saves profile 0 without the box being left, and has to apply the rule itself.
        txt("txtWhTime")->setText(typed);
        window->ProfileControl(0, 0);
        EXPECT_EQ(profile("WhTime", 0), kept) << "saved: " << typed.toStdString();
    }
}

TEST_F(SetupdeskWindow, EscInTheIntervalBoxClosesAndStoresAValidInterval)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    // 5 is below the limit and Esc closes straight from the box, so the stored 30 shows that the
    // rule also holds on this way out.
    txt("txtWhTime")->setText("5");
    QTest::keyClick(txt("txtWhTime"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(profile("WhTime", 0), "30");
}

TEST_F(SetupdeskWindow, EscClosesOnlyFromTheListedControls)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    txt("txtExClient")->setFocus();
    QTest::keyClick(txt("txtExClient"), Qt::Key_Escape);
    combo("cbCheckMode")->setFocus();
    QTest::keyClick(combo("cbCheckMode"), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // Version is written when the window closes. Its absence shows that the close code has not
    // run, which visibility alone would not prove.
    EXPECT_FALSE(vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, "Version").isText());
    QTest::keyClick(combo("cbConfNum"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, "Version").toText(), "1.4");
}

TEST_F(SetupdeskWindow, StoreFilesThatCannotBeMadeAreReportedAndTheProfileStays)
{
    // The temporary folder named here does not exist, so making the store files fails. It has to
    // be set before open(), which makes the profile.
    qputenv("TMPDIR", QFile::encodeName(temp.path() + "/missing/folder"));
    boxes.answer({pw::vbNo});
    open();
    // The first box is the wizard question, and the second reports the failure.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].style, pw::vbCritical | pw::vbOKOnly);
    EXPECT_FALSE(boxes.boxes()[1].prompt.isEmpty());
    EXPECT_TRUE(window->isVisible());
    // The failed files do not undo the profile: its count and name are already stored and stay.
    EXPECT_EQ(user("ConfNumber"), "1");
    EXPECT_EQ(profile("ConfName", 0), "New configuration");
}

TEST_F(SetupdeskWindow, ASaveTheRegistryRefusesIsReportedOnce)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    txt("txtUserName")->setText("lost");
    // The user's hive is replaced by a file that is no database: every write is refused.
    const QString hive = registry.folder() + "/HKEY_CURRENT_USER.db";
    writeFile(hive + ".new", QByteArray(8192, 'x'));
    // SQLite's two side files go as well, so nothing of the old database is left to be read beside
    // the new file.
    QFile::remove(hive + "-wal");
    QFile::remove(hive + "-shm");
    // rename() puts the new file over an existing one in a single step, which QFile::rename would
    // refuse to do.
    ASSERT_EQ(::rename(QFile::encodeName(hive + ".new").constData(), QFile::encodeName(hive).constData()), 0);
    window->ProfileControl(0, 0);
    // A save writes many values and all are refused here, yet a single box appears. It names
    // ExternLang.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbCritical | pw::vbOKOnly);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains("ExternLang")) << boxes.boxes()[0].prompt.toStdString();
}

TEST_F(SetupdeskWindow, AWriteUnderAMissingKeyStaysSilent)
{
    open(); // no profile, and no product key: the language write is lost
    ASSERT_FALSE(userExists("ExternLang"));
    // open() has raised the wizard question, which must not be counted below.
    boxes.clear();
    // The index -1 means that no profile is shown.
    window->ProfileControl(0, -1);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(userExists("ExternLang"));
}

TEST_F(SetupdeskWindow, AnEndSignalClosesAnOpenPickerAndThenTheWindow)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A", {{"EServType", "0"}});
    open();
    txt("txtUserName")->setText("typed before the signal");
    bool pickerWasOpen = false;
    // The timer has to be started before the click, because the click does not return while the
    // picker is open. It fires inside the picker's own event loop.
    QTimer::singleShot(50, window.get(), [&] {
        pickerWasOpen = QApplication::activeModalWidget() != nullptr
            && QApplication::activeModalWidget()->objectName() == "frmSelectProfile";
        frmMain::vEndRequested(*window);
    });
    window->keySelectProf_Click(); // modal until the signal
    EXPECT_TRUE(pickerWasOpen);
    // The picker's exec has returned; the window closes after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isUnloaded(); }, 5000));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Ending by signal saves the shown profile just as an ordinary close does.
    EXPECT_EQ(profile("UserName", 0), "typed before the signal");
}

TEST_F(SetupdeskWindow, OkClosesAndSaves)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    txt("txtINetServer")->setText("pop.example.com");
    ctl<QPushButton>("keyOk")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(profile("INetServer", 0), "pop.example.com");
}

} // namespace
