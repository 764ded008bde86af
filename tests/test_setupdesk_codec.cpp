// The profile record codec of setupdesk's window over a real registry: what each mode
// writes, reads, deletes and shows, in the text forms the other programs read.
#include "test_setupdesk_fixture.h"

#include "common/Misc.h"

#include <QFile>
#include <QTest>

using namespace setupdesk_test;
using testing_support::writeFile;

namespace {

class SetupdeskCodec : public SetupdeskTest { };

TEST_F(SetupdeskCodec, SaveWritesEveryFieldAndTheGlobalsInTheirTextForms)
{
    // One row per field: where it is stored, how a user sets it, and how the window shows
    // it, as text. Set in this order: an option button is set by setting its partner.
    enum Place { Profile, Global };
    // The two functions let one table drive both halves of the test: set fills the first window
    // before the save, and shown reads a second window after loading.
    struct Field {
        Place place;
        const char *value;
        QString stored; // a null text: not stored as shown (the password)
        std::function<void()> set;
        std::function<QString()> shown;
        QString shows;
    };
    // The returned functions outlive this call, so they copy its arguments. They look the control
    // up by name each time they run, because the window is destroyed and opened again between set
    // and shown; a kept widget pointer would dangle.
    const auto text = [this](Place place, const char *value, const char *control, const QString &entry) {
        return Field{place, value, entry, [=, this] { txt(control)->setText(entry); },
            [=, this] { return txt(control)->text(); }, entry};
    };
    // A combo box is stored as its zero-based index in decimal text, so the third entry is "2".
    const auto index = [this](const char *value, const char *control, int i) {
        return Field{Profile, value, QString::number(i), [=, this] { combo(control)->setCurrentIndex(i); },
            [=, this] { return QString::number(combo(control)->currentIndex()); }, QString::number(i)};
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // Check boxes are stored as "1" or "0", while the option buttons below use "-1" or "0".
    // Programs reading these values as flags accept both forms of true.
    const auto check = [this, flag](Place place, const char *value, const char *control, bool on) {
        return Field{place, value, on ? "1" : "0", [=, this] { cb(control)->setChecked(on); },
            [=, this] { return flag(cb(control)->isChecked()); }, flag(on)};
    };
    const auto option = [this, flag](const char *value, int i, bool on) {
        return Field{Profile, value, on ? "-1" : "0", [=, this] { ob(i)->setChecked(on); },
            [=, this] { return flag(ob(i)->isChecked()); }, flag(on)};
    };
    const std::vector<Field> fields = {
        {Profile, "ProfileID", "77", [this] { window->lProfileID = 77; },
            [this] { return QString::number(window->lProfileID); }, "77"},
        text(Profile, "ConfName", "txtConfName", "Work"),
        index("EServType", "cbEServType", 2),
        text(Profile, "UserName", "txtUserName", "alice"),
        {Profile, "UserPassword", QString(), [this] { txt("txtUserPassword")->setText("s3cret"); },
            [this] { return txt("txtUserPassword")->text(); }, "s3cret"},
        text(Profile, "INetServer", "txtINetServer", "mail.example.net"),
        text(Profile, "INetPort", "txtINetPort", "995"),
        text(Profile, "ExFolder", "txtExFolder", "Archive"),
        {Profile, "ExFolderID", "F1:S1", [this] { window->strExFolderID = "F1:S1"; },
            [this] { return window->strExFolderID; }, "F1:S1"},
        index("CheckMode", "cbCheckMode", 1),
        text(Profile, "EClient", "txtEClient", "/opt/mail/bin/client"),
        text(Profile, "WhTime", "txtWhTime", "600"),
        check(Profile, "Alarm", "cbAlarm", true),
        option("SoundOptionA", 0, false),
        option("SoundOptionB", 1, true),
        text(Profile, "WavName", "txtWavName", "/home/a/ding.wav"),
        check(Profile, "RASDependent", "cbRASDependent", true),
        check(Profile, "PopupWin", "cbPopupWin", true),
        check(Profile, "RunEClient", "cbRunEClient", false),
        check(Profile, "WaitEClient", "cbWaitEClient", false),
        {Profile, "ProfileEnabled", "0", [this] { window->bProfileEnabled = false; },
            [this, flag] { return flag(window->bProfileEnabled); }, flag(false)},
        check(Global, "RunAtStartup", "cbRunAtStartup", false),
        check(Global, "CheckAtStartup", "cbCheckAtStartUp", true),
        // Stored as set, but shown off on load while the mail system has no profile.
        {Global, "ShowExchangeProfiles", "1", [this] { cb("cbShowExProfile")->setChecked(true); },
            [this, flag] { return flag(cb("cbShowExProfile")->isChecked()); }, flag(false)},
        text(Global, "DefaultExClient", "txtExClient", "/usr/bin/evolution"),
    };

    // The stored count and profile must exist before open(), which reads them. They give the save
    // an existing profile 0 to overwrite.
    setUser("ConfNumber", "1");
    storeProfile(0, "Home");
    open();
    for (const Field &f : fields)
        f.set();

    // The first argument picks the mode: in these tests 0 saves, 2 deletes, 3 fills in the
    // defaults of a new profile, 4 rebuilds the list and 5 clears the fields. The second is the
    // zero-based profile index, which also ends the value names, as in ConfName0.
    window->ProfileControl(0, 0);

    for (const Field &f : fields) {
        // isNull, not isEmpty: an expected text that is empty but not null would still be
        // compared.
        if (!f.stored.isNull()) {
            EXPECT_EQ(f.place == Profile ? profile(f.value, 0) : user(f.value), f.stored) << f.value;
        }
    }
    const QString stored = profile("UserPassword", 0);
    EXPECT_TRUE(stored.startsWith("1834E3A")) << stored.toStdString();
    EXPECT_EQ(stored.size(), 7 + 12); // two hex digits per byte of "s3cret"
    EXPECT_FALSE(stored.contains("s3cret"));
    EXPECT_EQ(user("ConfNumber"), "1");
    // With no language chosen the value is still written, as an empty text. Presence is checked
    // separately because the text alone says nothing about whether the value exists.
    EXPECT_TRUE(userExists("ExternLang"));
    EXPECT_EQ(user("ExternLang"), "");

    // A fresh window shows every field back, the password in the clear.
    window.reset();
    open();
    for (const Field &f : fields)
        EXPECT_EQ(f.shown(), f.shows) << f.value;
    // The list shows the name just saved, not the "Home" stored at the start, and numbers profile
    // 0 as 01.
    EXPECT_EQ(listEntries(), QStringList({"01: Work"}));
}

TEST_F(SetupdeskCodec, SaveWithoutASelectionWritesTheLanguageOnly)
{
    open(); // no profile: the wizard question is answered Yes, no wizard is bound
    // With the key in place, the values found absent below are absent because the save skipped
    // them, not because there was no key to hold them.
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    window->ProfileControl(0, -1);
    EXPECT_TRUE(userExists("ExternLang"));
    EXPECT_FALSE(userExists("ConfNumber"));
    EXPECT_FALSE(userExists("RunAtStartup"));
    EXPECT_FALSE(userExists("DefaultExClient"));
    // Both the index passed, -1, and the first real one, 0, are probed, since a save that
    // overlooked the missing selection could write under either.
    EXPECT_FALSE(profileExists("ProfileID", -1));
    EXPECT_FALSE(profileExists("ConfName", 0));
}

TEST_F(SetupdeskCodec, ALanguageNamedNoInAnotherCaseIsStoredAsTheBuiltInEnglish)
{
    writeFile(home.path() + "/NO.lng", "ConfigWin_Ok = \"Fine\"\r\n");
    setUser("ConfNumber", "1");
    storeProfile(0, "Home");
    open();
    // The steps below select entry 1 by position, so the test stops here if the language file is
    // not listed there.
    ASSERT_EQ(combo("cbExternLang")->findText("NO"), 1);
    combo("cbExternLang")->setCurrentIndex(1);
    window->cbExternLang_Click();
    // The caption comes from NO.lng, which proves that the file's language is in use when the save
    // runs.
    EXPECT_EQ(ctl<QPushButton>("keyOk")->text(), "Fine");
    window->ProfileControl(0, 0);
    EXPECT_TRUE(userExists("ExternLang"));
    // The save still stores an empty text, so the name NO does not reach the registry.
    EXPECT_EQ(user("ExternLang"), "");
}

TEST_F(SetupdeskCodec, BothSoundOptionsStoredSetLoadWithTheSoundCard)
{
    setUser("ConfNumber", "1");
    // The two options exclude each other, so this pair is a state only stored data can hold.
    // Loading settles it in favour of the second option.
    storeProfile(0, "Home", {{"SoundOptionA", "-1"}, {"SoundOptionB", "-1"}});
    open();
    EXPECT_FALSE(ob(0)->isChecked());
    EXPECT_TRUE(ob(1)->isChecked());
}

TEST_F(SetupdeskCodec, ProfileEnabledReadsAsAFlag)
{
    // "True" counts as well as the numbers. An empty text or "garbage" cannot be converted to a
    // flag, and the window then takes the profile as disabled instead of failing.
    const std::vector<std::pair<QString, bool>> cases
        = {{"-1", true}, {"1", true}, {"0", false}, {"True", true}, {"", false}, {"garbage", false}};
    for (const auto &[stored, enabled] : cases) {
        setUser("ConfNumber", "1");
        storeProfile(0, "Home", {{"ProfileEnabled", stored}});
        open();
        EXPECT_EQ(window->bProfileEnabled, enabled) << stored.toStdString();
        // The flag also decides whether the profile's boxes can be edited, so the control is
        // checked along with the field.
        EXPECT_EQ(txt("txtConfName")->isEnabled(), enabled) << stored.toStdString();
        // The window goes before the next round stores its value, so each open() loads afresh.
        window.reset();
    }
    // Missing altogether: disabled.
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "ProfileEnabled0");
    // The other values are still stored from the last round, so the enabled flag is the one thing
    // absent here.
    open();
    EXPECT_FALSE(window->bProfileEnabled);
    EXPECT_FALSE(txt("txtUserName")->isEnabled());
}

TEST_F(SetupdeskCodec, ListRebuildKeepsTheListWithoutAProfileCount)
{
    setUser("ConfNumber", "2");
    storeProfile(0, "A");
    storeProfile(1, "B");
    open();
    ASSERT_EQ(listEntries(), QStringList({"01: A", "02: B"}));
    // Both profiles are still stored; only the count says there are none. A rebuild that trusted
    // it would empty the list.
    setUser("ConfNumber", "0");
    window->ProfileControl(4, 0);
    EXPECT_EQ(listEntries(), QStringList({"01: A", "02: B"}));
    // A missing count must act like a count of 0: the list stays as it was.
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProductKey, "ConfNumber");
    window->ProfileControl(4, 1);
    EXPECT_EQ(listEntries(), QStringList({"01: A", "02: B"}));
}

TEST_F(SetupdeskCodec, ListEntryWithoutANameKeepsItsNumber)
{
    setUser("ConfNumber", "3");
    storeProfile(0, "A");
    storeProfile(1, "B");
    storeProfile(2, "C");
    // ConfName1 belongs to the second profile, since value names count from 0 and list entries
    // from 1.
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "ConfName1");
    open();
    // The nameless profile keeps its place because positions in the list stand for profile
    // indexes. Dropping it would put C at position 1, and selecting C would then address profile 1
    // instead of 2.
    EXPECT_EQ(listEntries(), QStringList({"01: A", "02: ", "03: C"}));
}

TEST(SetupdeskEntry, NumbersWithAtLeastTwoDigits)
{
    // The number is the index plus one, padded to two digits but not cut to them: 8 gives 09, 9
    // gives 10, 99 gives 100. A colon within the name is copied unchanged.
    const std::vector<std::tuple<int, QString, QString>> cases = {{0, "Home", "01: Home"}, {8, "x", "09: x"},
        {9, "Ten", "10: Ten"}, {98, "", "99: "}, {99, "Hundred", "100: Hundred"}, {1233, "a: b", "1234: a: b"}};
    for (const auto &[i, name, entry] : cases)
        EXPECT_EQ(frmConfigWin::strProfileEntry(i, name), entry);
}

TEST_F(SetupdeskCodec, DeleteRemovesTheValuesAndTheStoreFileButKeepsTheKnownIdFile)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    const QString store = temp.path() + "/pwsSTORE.tmp";
    const QString known = temp.path() + "/pwsKNOWN.tmp";
    writeFile(store, "line\r\n");
    writeFile(known, "\"id1\"\r\n");
    // Both paths are stored under the same profile number, so the deletion has to tell the two
    // files apart by value name.
    setProfile("TMPStorage", 0, store);
    setProfile("TMPStorageBis", 0, known);
    open();
    window->ProfileControl(2, 0);
    for (const char *name : {"ProfileID", "ConfName", "EServType", "UserName", "UserPassword", "INetServer", "INetPort",
             "ExFolder", "ExFolderID", "CheckMode", "EClient", "WhTime", "Alarm", "SoundOptionA", "SoundOptionB",
             "WavName", "RASDependent", "PopupWin", "RunEClient", "WaitEClient", "ProfileEnabled", "TMPStorage"})
        EXPECT_FALSE(profileExists(name, 0)) << name;
    // The store file goes along with the value naming it, while the known-ID value and its file
    // both stay.
    EXPECT_FALSE(QFile::exists(store));
    EXPECT_EQ(profile("TMPStorageBis", 0), known);
    EXPECT_TRUE(QFile::exists(known));
    EXPECT_EQ(user("ConfNumber"), "1"); // the globals are not touched
}

TEST_F(SetupdeskCodec, DeleteOfAProfileWhoseStoreFileIsGoneStillDeletesItsValues)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    // This path is stored but no file is created there, so removing the store file finds nothing
    // to remove.
    setProfile("TMPStorage", 0, temp.path() + "/pwsGONE.tmp");
    open();
    window->ProfileControl(2, 0);
    EXPECT_FALSE(profileExists("TMPStorage", 0));
    EXPECT_FALSE(profileExists("ConfName", 0));
    // The absent file is passed over without a message. The mode does not ask for confirmation
    // either; that question belongs to the delete button's handler.
    EXPECT_TRUE(boxes.prompts().isEmpty());
}

TEST_F(SetupdeskCodec, NewProfileDefaults)
{
    // The default client is taken from this registered command: the program path between the first
    // quotes is kept, and the switch and "%1" after it are dropped.
    vRegCreateKey(HKEY_CLASSES_ROOT, Settings::strMsgFileOpenKey);
    vRegSetKeyValue(
        HKEY_CLASSES_ROOT, Settings::strMsgFileOpenKey, "", "\"/usr/bin/thunderbird\" -mail \"%1\"", REG_SZ);
    setUser("ConfNumber", "1");
    storeProfile(0, "Kept");
    open();
    // Emptied first, so that the path found in this box at the end must have been put there by the
    // defaults.
    txt("txtExClient")->clear();
    window->ProfileControl(3, 0);
    // The ID goes to 0, so the new profile does not carry on with the ID of the one shown before.
    EXPECT_EQ(window->lProfileID, 0);
    EXPECT_EQ(txt("txtConfName")->text(), "New configuration");
    EXPECT_EQ(listEntries(), QStringList({"01: Kept"})); // until saved and listed again
    EXPECT_EQ(combo("cbEServType")->currentIndex(), 0);
    EXPECT_EQ(txt("txtUserName")->text(), "");
    EXPECT_EQ(txt("txtUserPassword")->text(), "");
    EXPECT_EQ(txt("txtINetServer")->text(), "");
    // 110 is the standard POP3 port.
    EXPECT_EQ(txt("txtINetPort")->text(), "110");
    EXPECT_EQ(txt("txtExFolder")->text(), "Inbox");
    EXPECT_EQ(window->strExFolderID, "");
    EXPECT_EQ(combo("cbCheckMode")->currentIndex(), 0);
    EXPECT_EQ(txt("txtEClient")->text(), "/usr/bin/thunderbird");
    EXPECT_EQ(txt("txtWhTime")->text(), "300");
    EXPECT_FALSE(cb("cbRASDependent")->isChecked());
    EXPECT_TRUE(cb("cbAlarm")->isChecked());
    EXPECT_TRUE(ob(0)->isChecked());
    EXPECT_FALSE(ob(1)->isChecked());
    EXPECT_EQ(txt("txtWavName")->text(), homeDir() + "media/chimes.wav");
    EXPECT_FALSE(cb("cbPopupWin")->isChecked());
    EXPECT_FALSE(cb("cbRunEClient")->isChecked());
    EXPECT_TRUE(cb("cbWaitEClient")->isChecked());
    EXPECT_TRUE(window->bProfileEnabled);
    // The same program fills this global box as well as the profile's own client box.
    EXPECT_EQ(txt("txtExClient")->text(), "/usr/bin/thunderbird");
}

TEST_F(SetupdeskCodec, ClearEmptiesTheFieldsAndKeepsTheListAndTheId)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "Kept");
    open();
    window->ProfileControl(5, 0);
    EXPECT_EQ(txt("txtConfName")->text(), "");
    EXPECT_EQ(listEntries(), QStringList({"01: Kept"}));
    // Unlike the new-profile mode, which sets the ID to 0, clearing leaves the loaded one.
    EXPECT_EQ(window->lProfileID, 10);
    for (const char *name : {"txtUserName", "txtUserPassword", "txtINetServer", "txtINetPort", "txtExFolder",
             "txtEClient", "txtWhTime", "txtWavName"})
        EXPECT_EQ(txt(name)->text(), "") << name;
    // Neither sound option stays on, whereas the new-profile defaults turn the first one on.
    EXPECT_FALSE(ob(0)->isChecked());
    EXPECT_FALSE(ob(1)->isChecked());
    for (const char *name : {"cbAlarm", "cbRASDependent", "cbPopupWin", "cbRunEClient", "cbWaitEClient"})
        EXPECT_FALSE(cb(name)->isChecked()) << name;
    // The enabled flag is not cleared along with the check boxes: it is true afterwards.
    EXPECT_TRUE(window->bProfileEnabled);
}

TEST_F(SetupdeskCodec, HandEditedValuesThatDoNotFitShowNoSelectionAndNeverEndTheProgram)
{
    setUser("ConfNumber", "1");
    // Each value fails in its own way: 99999999999 exceeds the 32-bit limit of 2147483647, 7 lies
    // outside the server type list, "abc" and "x" are not numbers, and "plain" lacks the form of
    // an encrypted password.
    storeProfile(0, "Odd",
        {{"ProfileID", "99999999999"}, {"EServType", "7"}, {"CheckMode", "abc"}, {"Alarm", "x"},
            {"UserPassword", "plain"}});
    open();
    EXPECT_EQ(window->lProfileID, 0);
    // An index that cannot be used becomes -1, no selection, and not the first entry, which would
    // look like a real setting.
    EXPECT_EQ(combo("cbEServType")->currentIndex(), -1);
    EXPECT_EQ(combo("cbCheckMode")->currentIndex(), -1);
    EXPECT_FALSE(cb("cbAlarm")->isChecked());
    // A password that cannot be deciphered is not shown as stored: the box stays empty and a
    // message reports it.
    EXPECT_EQ(txt("txtUserPassword")->text(), "");
    EXPECT_TRUE(boxes.prompts().contains("Undeclared password type!"));
}

} // namespace

namespace {

// A text longer than a line edit holds by default (32,767 characters), with a tail a
// cut would lose.
QString longText(const QString &head, int length = 40000)
{
    // length counts the whole result, so the fill is length less the head and the four characters
    // of the tail: for "pw", 40000 - 2 - 4 = 39994. It must be at least the head's size plus 4.
    return head + QString(length - head.size() - 4, QLatin1Char('x')) + QStringLiteral("TAIL");
}

// Every box of the window that shows a stored text: what was read is saved whole when
// the user leaves it alone, and the user's edit at its end is saved with all of it.
TEST_F(SetupdeskCodec, LongTextsAreSavedWhole)
{
    struct Case {
        const char *value; // profile value, or the global one when global is set
        const char *box;
        bool global;
        QString stored; // as stored
        QString shown; // as the box shows it
    };
    // Saved and expected passwords are compared in encrypted form, which works only because
    // encrypting the same text twice gives the same result.
    const QString password = longText(QStringLiteral("pw"));
    const std::vector<Case> cases = {
        {"ConfName", "txtConfName", false, longText("name"), longText("name")},
        {"UserName", "txtUserName", false, longText("user"), longText("user")},
        {"UserPassword", "txtUserPassword", false, Misc::strEncryptPassword(password), password},
        {"INetServer", "txtINetServer", false, longText("pop."), longText("pop.")},
        {"EClient", "txtEClient", false, longText("/usr/bin/"), longText("/usr/bin/")},
        {"WavName", "txtWavName", false, longText("/tmp/"), longText("/tmp/")},
        {"DefaultExClient", "txtExClient", true, longText("/opt/"), longText("/opt/")},
    };
    for (bool edited : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.value) + (edited ? ", edited" : ", as read"));
            setUser("ConfNumber", "1");
            storeProfile(0, "A", {{"SoundOptionB", "-1"}});
            // Written after storeProfile, so that the long text replaces whatever the profile was
            // stored with.
            if (c.global)
                setUser(c.value, c.stored);
            else
                setProfile(c.value, 0, c.stored);
            open();
            QLineEdit *box = txt(c.box);
            // Shows a cut made while loading, before the save could hide where the text was lost.
            ASSERT_EQ(box->text(), c.shown);
            QString want = c.stored;
            if (edited) {
                // A disabled box ignores key presses, so it is enabled whatever state loading left
                // it in.
                box->setEnabled(true);
                box->setFocus();
                // Moves the cursor to the end without selecting. With text selected, the key would
                // replace it instead of adding to it.
                box->end(false);
                // A typed key obeys the box's length limit, so a full box would refuse it. This
                // shows there is room beyond the loaded text.
                QTest::keyClick(box, Qt::Key_Z);
                ASSERT_EQ(box->text(), c.shown + "z");
                // The encrypted form cannot simply have a "z" added, so the longer password is
                // encrypted anew.
                want = QString::fromLatin1(c.value) == "UserPassword" ? Misc::strEncryptPassword(password + "z")
                                                                      : c.stored + "z";
            }
            window->ProfileControl(0, 0);
            const QString saved = c.global ? user(c.value) : profile(c.value, 0);
            EXPECT_EQ(saved.size(), want.size());
            // A plain true or false keeps a failure from printing two texts of 40000 characters or
            // more; the size check above already shows a cut.
            EXPECT_TRUE(saved == want);
            window->close();
            // box points into this window and is dead from here on; the next round looks its own
            // up after open().
            window.reset();
        }
    }
}

} // namespace
