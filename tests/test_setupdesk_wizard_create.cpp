// "Complete!": the profile the wizard writes into a real registry, the globals of a
// first and a later profile, the configuration window brought up to date, the store
// files, and what happens when the registry refuses or no store file can be made.
#include "test_setupdesk_wizard_fixture.h"

#include "common/Misc.h"
#include "support/HiveWriteLock.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

using namespace wizard_test;

namespace {

// Clicks through the wizard as a user would, presses the create button on page 10, then reads the
// result back from the registry, the configuration window and the disk. Registry entries that the
// wizard takes as defaults are written before openWindow(), and the first wizard of a test comes
// up with that window. Later ones are requested through askForWizard(), because completing a
// profile hides the wizard. Message boxes are recorded in the fixture's boxes, which tests clear
// before counting an error box.
class WizardCreate : public WizardTest {
protected:
    void setDefaultClient()
    {
        QString path;
        for (const char *part : {"msgfile", "shell", "open", "command"}) {
            // The separator goes before every part but the first, so path grows from "msgfile" to
            // "msgfile\shell" and so on, and each parent key is created before its child.
            path += (path.isEmpty() ? "" : "\\") + QString::fromLatin1(part);
            vRegCreateKey(HKEY_CLASSES_ROOT, path);
        }
        // After the loop path names the deepest key, whose unnamed value holds the command.
        // Profiles are expected to store only /usr/bin/mailer, without the quotes and the %1.
        vRegSetKeyValue(HKEY_CLASSES_ROOT, path, "", "\"/usr/bin/mailer\" %1", REG_SZ);
    }
    void complete()
    {
        // A failed ASSERT in a helper returns from the helper alone: on a wrong page the click is
        // skipped, but the calling test goes on to its own expectations.
        ASSERT_EQ(page(), 10);
        button("keyCreate")->click();
    }
};

TEST_F(WizardCreate, FirstProfileOnAnEmptyRegistry)
{
    setDefaultClient();
    openWindow();
    driveToFrequency(3, 1, "jdoe", "secret", "pop.example.org");
    nextUntil(10);
    txt("txtUserName")->setText("Home mail");
    complete();

    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isTopmost());
    // LastID is one past the newest ProfileID: the first profile gets ID 0 and leaves 1 here.
    EXPECT_EQ(user("LastID"), "1");
    EXPECT_EQ(user("RunAtStartup"), "1");
    EXPECT_EQ(user("CheckAtStartup"), "0");
    EXPECT_EQ(user("ShowExchangeProfiles"), "0");
    EXPECT_EQ(user("DefaultExClient"), "/usr/bin/mailer");
    EXPECT_EQ(user("ConfNumber"), "1");

    const std::pair<const char *, QString> expected[] = {
        {"ProfileID", "0"},
        {"ConfName", "Home mail"},
        {"EServType", "3"},
        {"UserName", "jdoe"},
        {"INetServer", "pop.example.org"},
        {"INetPort", "110"},
        {"ExFolder", "Inbox"},
        {"ExFolderID", ""},
        {"CheckMode", "1"},
        {"EClient", "/usr/bin/mailer"},
        {"WhTime", "300"},
        {"Alarm", "1"},
        {"SoundOptionA", "1"},
        {"SoundOptionB", "0"},
        {"WavName", home.path() + "/media/chimes.wav"},
        {"RASDependent", "0"},
        {"PopupWin", "1"},
        {"RunEClient", "0"},
        {"WaitEClient", "1"},
        {"ProfileEnabled", "1"},
    };
    // The pairs share one EXPECT line, so the name is printed to tell which value differs; the
    // loop still checks the rest.
    for (const auto &[name, value] : expected)
        EXPECT_EQ(profile(name, 0), value) << name;
    const QString password = profile("UserPassword", 0);
    EXPECT_TRUE(password.startsWith("1834E3A")) << password.toStdString();
    // A seven-character prefix is followed by two characters for each password character, so
    // "secret" takes 7 + 12 = 19. An empty password leaves the bare prefix, as the second profile
    // below shows.
    EXPECT_EQ(password.size(), 7 + 2 * 6);
    EXPECT_EQ(Misc::strDecryptPassword(password), "secret");

    // The store files were made in the temporary folder.
    for (const char *name : {"TMPStorage", "TMPStorageBis"}) {
        const QFileInfo file(profile(name, 0));
        EXPECT_TRUE(file.exists()) << name;
        // Comparing QDir objects instead of strings keeps a trailing slash from mattering.
        EXPECT_EQ(QDir(file.absolutePath()), QDir(temp.path())) << name;
        EXPECT_TRUE(file.fileName().startsWith("pws")) << name;
    }

    // The window lists, selects and shows the new profile.
    EXPECT_EQ(listEntries(), QStringList{"01: Home mail"});
    EXPECT_EQ(window->cbConfNum()->currentIndex(), 0);
    EXPECT_EQ(window->txtINetServer()->text(), "pop.example.org");
    EXPECT_EQ(window->txtUserPassword()->text(), "secret");
    EXPECT_TRUE(windowCtl<QRadioButton>("obSoundOption(0)")->isChecked());
    EXPECT_FALSE(windowCtl<QRadioButton>("obSoundOption(1)")->isChecked());
    EXPECT_TRUE(windowCtl<QCheckBox>("cbPopupWin")->isChecked());
    // No box but the window's question.
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(WizardCreate, ASecondProfileKeepsTheGlobalOptions)
{
    setDefaultClient();
    setDefaultMailProfile("Office");
    openWindow();
    driveToFrequency(3, 1);
    nextUntil(10);
    txt("txtUserName")->setText("Home mail");
    complete();
    ASSERT_EQ(user("ConfNumber"), "1");

    // The window's own options, saved when the wizard is asked for.
    windowCtl<QCheckBox>("cbRunAtStartup")->setChecked(false);
    // The three options get values unlike those the first profile left (1, 0 and /usr/bin/mailer),
    // so a second "Complete!" that wrote its defaults again would show.
    windowCtl<QCheckBox>("cbCheckAtStartUp")->setChecked(true);
    windowCtl<QLineEdit>("txtExClient")->setText("/opt/client");
    askForWizard();
    ASSERT_TRUE(wizard->isVisible());
    // Proves the options were stored before the second profile is made; the checks at the end then
    // show that creating it left them alone.
    ASSERT_EQ(user("RunAtStartup"), "0");

    driveToFrequency(0, 0);
    option("obSleepTime(1)")->click();
    next();
    option("obSoundType(2)")->click();
    txt("txtTextField1")->setText("/usr/share/sounds/bell.wav");
    next();
    ASSERT_EQ(page(), 9);
    // A click on a disabled box does nothing. If this one counted, the third click would untick
    // the box again and RunEClient would end as 0 instead of 1.
    check("cbCheckBox3")->click(); // disabled while the pop-up is ticked
    check("cbCheckBox2")->click();
    check("cbCheckBox3")->click();
    next();
    ASSERT_EQ(page(), 12);
    // Same control name as on page 9, but here it decides RASDependent. Both values end as 1, so
    // this click must not undo the earlier choice.
    check("cbCheckBox3")->click();
    next();
    txt("txtUserName")->setText("Office mail");
    complete();

    EXPECT_EQ(user("ConfNumber"), "2");
    EXPECT_EQ(user("LastID"), "2");
    EXPECT_EQ(user("RunAtStartup"), "0");
    EXPECT_EQ(user("CheckAtStartup"), "1");
    EXPECT_EQ(user("DefaultExClient"), "/opt/client");
    const std::pair<const char *, QString> expected[] = {
        {"ProfileID", "1"},
        {"ConfName", "Office mail"},
        {"EServType", "0"},
        {"UserName", "Office"},
        {"UserPassword", "1834E3A"},
        {"INetServer", ""},
        {"INetPort", "110"},
        {"ExFolder", "Inbox"},
        {"CheckMode", "0"},
        {"WhTime", "60"},
        {"Alarm", "1"},
        {"SoundOptionA", "0"},
        {"SoundOptionB", "1"},
        {"WavName", "/usr/share/sounds/bell.wav"},
        {"RASDependent", "1"},
        {"PopupWin", "0"},
        {"RunEClient", "1"},
        {"WaitEClient", "1"},
        {"ProfileEnabled", "1"},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(profile(name, 1), value) << name;
    // Profile 0 is as it was.
    EXPECT_EQ(profile("ConfName", 0), "Home mail");
    EXPECT_EQ(profile("EServType", 0), "3");
    EXPECT_EQ(listEntries(), (QStringList{"01: Home mail", "02: Office mail"}));
    EXPECT_EQ(window->cbConfNum()->currentIndex(), 1);
    EXPECT_EQ(windowCtl<QLineEdit>("txtConfName")->text(), "Office mail");
    EXPECT_TRUE(windowCtl<QRadioButton>("obSoundOption(1)")->isChecked());
    EXPECT_TRUE(QFileInfo::exists(profile("TMPStorage", 1)));
}

// The check term stored for each frequency option; the sound switched off in one row.
TEST_F(WizardCreate, CheckTermsAndTheSoundFlag)
{
    struct Row {
        int option; // 0: none chosen here, the field set on page 10
        const char *manual;
        int field;
        const char *whTime;
    };
    // A typed 45 is kept while 25 becomes 30. The last row's 9 matches no option button and is
    // expected to give 300, the same as option 2.
    const Row rows[] = {
        {1, nullptr, 0, "60"},
        {2, nullptr, 0, "300"},
        {3, nullptr, 0, "900"},
        {4, nullptr, 0, "1800"},
        {5, nullptr, 0, "3600"},
        {6, "45", 0, "45"},
        {6, "25", 0, "30"},
        {0, nullptr, 9, "300"},
    };
    openWindow();
    // Counts rows and is also the profile index, since all rows add to one registry: eight rows
    // end with ConfNumber and LastID at 8.
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(n);
        if (n > 0)
            askForWizard();
        driveToFrequency(3, 1);
        if (row.option > 0)
            option(QStringLiteral("obSleepTime(%1)").arg(row.option).toLatin1().constData())->click();
        if (row.manual)
            txt("txtTimeLimit")->setText(row.manual);
        next();
        // Only the second row switches the sound off; the third expects Alarm 1 again, so the
        // choice must not carry over to the next wizard.
        if (n == 1)
            check("cbCheckBox1")->click(); // sound off
        nextUntil(10);
        // Set after the last page change, so no step through the pages can replace it before the
        // profile is written.
        if (row.field != 0)
            wizard->iTime = static_cast<std::int16_t>(row.field);
        complete();
        EXPECT_EQ(profile("WhTime", n), row.whTime);
        EXPECT_EQ(profile("Alarm", n), n == 1 ? "0" : "1");
        EXPECT_EQ(profile("ProfileID", n), QString::number(n));
        ++n;
    }
    EXPECT_EQ(user("ConfNumber"), "8");
    EXPECT_EQ(user("LastID"), "8");
}

TEST_F(WizardCreate, ARefusedWriteKeepsTheWizardOnItsLastPage)
{
    openWindow();
    driveToFrequency(3, 1, "jdoe", "secret", "pop.example.org");
    nextUntil(10);
    txt("txtUserName")->setText("Home mail");
    // Drops the question shown when the window opened, so the count below covers the error box
    // alone.
    boxes.clear();

    // Another program holds the hive's write lock beyond the registry's busy bound.
    {
        // The short wait and the lock live only in this block, so the second click further down
        // meets a registry that accepts writes.
        const testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        testing_support::HiveWriteLock lock(registry.folder());
        // Without the lock the click would simply succeed and the refusal would go untested.
        ASSERT_TRUE(lock.held());
        button("keyCreate")->click();
    }

    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbCritical | pw::vbOKOnly);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains("LastID")) << boxes.boxes()[0].prompt.toStdString();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(page(), 10);
    EXPECT_EQ(txt("txtUserName")->text(), "Home mail");
    // ConfNumber is still absent, so the failed attempt left no profile counted.
    EXPECT_FALSE(userExists("ConfNumber"));
    EXPECT_EQ(window->cbConfNum()->count(), 0);

    // Once the registry takes writes again, "Complete!" makes the same profile.
    button("keyCreate")->click();
    EXPECT_FALSE(wizard->isVisible());
    // Still 1, not 2: the refused attempt used up no ID.
    EXPECT_EQ(user("LastID"), "1");
    EXPECT_EQ(user("ConfNumber"), "1");
    EXPECT_EQ(profile("ConfName", 0), "Home mail");
    EXPECT_EQ(profile("UserName", 0), "jdoe");
    EXPECT_EQ(listEntries(), QStringList{"01: Home mail"});
}

TEST_F(WizardCreate, StoreFilesThatCannotBeMadeAreReportedAndTheProfileStays)
{
    openWindow();
    driveToFrequency(3, 1);
    nextUntil(10);
    boxes.clear();
    // Qt takes its temporary folder from TMPDIR on Unix. The folder named here does not exist, so
    // no file can be created in it.
    qputenv("TMPDIR", QFile::encodeName(temp.path() + "/no/such/folder"));
    complete();
    // One box is expected, although a profile has two store files.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbCritical | pw::vbOKOnly);
    EXPECT_FALSE(boxes.boxes()[0].prompt.isEmpty());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(user("ConfNumber"), "1");
    // No name was typed on page 10, so the default one is stored.
    EXPECT_EQ(profile("ConfName", 0), "New configuration");
    EXPECT_EQ(listEntries(), QStringList{"01: New configuration"});
}

} // namespace

namespace {

// The wizard's boxes hold what they show whole: a default profile name and a client
// longer than a line edit holds by default (32,767 characters) reach the profile uncut.
TEST_F(WizardCreate, LongTextsReachTheProfileWhole)
{
    // The text is 7 + 40000 + 4 = 40011 characters long, and the distinct ending makes a cut
    // visible.
    const QString profileName = QStringLiteral("Office ") + QString(40000, QLatin1Char('p')) + QStringLiteral("TAIL");
    const QString client = QStringLiteral("/opt/") + QString(40000, QLatin1Char('c')) + QStringLiteral("/mailer");
    setDefaultMailProfile(profileName);
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile");
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile\\shell");
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile\\shell\\open");
    vRegCreateKey(HKEY_CLASSES_ROOT, "msgfile\\shell\\open\\command");
    vRegSetKeyValue(HKEY_CLASSES_ROOT, "msgfile\\shell\\open\\command", "", "\"" + client + "\" %1", REG_SZ);
    openWindow();
    next();
    combo("cbEServType")->setCurrentIndex(1);
    next();
    ASSERT_EQ(page(), 2);
    // The box is checked before the profile, so a failure tells whether the text was cut on
    // display or on saving.
    EXPECT_EQ(txt("txtUserName")->text(), profileName);
    nextUntil(5);
    EXPECT_EQ(txt("txtTextField1")->text(), client);
    nextUntil(10);
    complete();
    EXPECT_EQ(profile("UserName", 0), profileName);
    EXPECT_EQ(profile("EClient", 0), client);
}

} // namespace
