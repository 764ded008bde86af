// The rules between the profile fields of setupdesk's window, driven as a user drives
// them (clicks and list choices) on a profile stored in a real registry.
#include "test_setupdesk_fixture.h"

#include <QTest>

using namespace setupdesk_test;

namespace {

// Stores one profile, opens the window on it and drives the controls, then reads back their
// values, enabled states and, in some tests, what was saved. The rules covered are those by which
// one field enables, disables or resets another: server type, check mode, pop-up against client,
// alarm and sound, the switched-off profile and the Exchange client. Registry values have to be
// written before the window is opened, so each test sets its starting state through the stored
// fields.
class SetupdeskRules : public SetupdeskTest {
protected:
    // The entries in changes replace or add to the fields the fixture stores for profile 0;
    // without them the profile has the fixture's own values.
    void openWith(std::map<std::string, QString> changes = {})
    {
        setUser("ConfNumber", "1");
        storeProfile(0, "A", std::move(changes));
        open();
    }
    void choose(const char *comboName, int index)
    {
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand. This also makes choosing the index already shown count as a choice.
        combo(comboName)->setCurrentIndex(index);
        Q_EMIT combo(comboName)->activated(index);
    }
    // QAbstractButton::click does nothing on a disabled button, so a test cannot change a control
    // that a user could not.
    void click(QAbstractButton *button) { button->click(); }
};

TEST_F(SetupdeskRules, AccountFieldsFollowTheServerType)
{
    struct Case {
        int type;
        QString label;
        bool password, server, folder;
        QString selectTip, defaultTip;
    };
    // Only type 0 has a folder, only type 3 a server and port, and types 2 and 3 a password. Types
    // 0 to 2 share their label and tips.
    const std::vector<Case> cases = {
        {0, "MS Exchange profile name: ", false, false, true, "Select MS Exchange profile for checking",
            "Select default MS Exchange profile"},
        {1, "MS Exchange profile name: ", false, false, false, "Select MS Exchange profile for checking",
            "Select default MS Exchange profile"},
        {2, "MS Exchange profile name: ", true, false, false, "Select MS Exchange profile for checking",
            "Select default MS Exchange profile"},
        {3, "Name:", true, true, false, "Select MS OutlookExpress account for checking",
            "Select default MS OutlookExpress account"},
    };
    // One window serves all rows, so each choice must also undo the previous type's state: going
    // from 0 to 1, for instance, has to disable the folder fields.
    openWith();
    for (const Case &c : cases) {
        choose("cbEServType", c.type);
        EXPECT_EQ(ctl<QLabel>("lblUserName")->text(), c.label) << c.type;
        EXPECT_TRUE(ctl<QPushButton>("keySelectProf")->isEnabled()) << c.type;
        EXPECT_TRUE(ctl<QPushButton>("keyDefProf")->isEnabled()) << c.type;
        EXPECT_EQ(ctl<QLabel>("lblUserPassword")->isEnabled(), c.password) << c.type;
        EXPECT_EQ(txt("txtUserPassword")->isEnabled(), c.password) << c.type;
        for (const char *name : {"lblInetServer", "txtINetServer", "lblINetPort", "txtINetPort"})
            EXPECT_EQ(ctl(name)->isEnabled(), c.server) << c.type << name;
        for (const char *name : {"lblExFolder", "txtExFolder", "keyExFolder"})
            EXPECT_EQ(ctl(name)->isEnabled(), c.folder) << c.type << name;
        EXPECT_EQ(ctl("keySelectProf")->toolTip(), c.selectTip) << c.type;
        EXPECT_EQ(ctl("keyDefProf")->toolTip(), c.defaultTip) << c.type;
    }
}

TEST_F(SetupdeskRules, NewMessagesModeForcesThePopupAndUnreadModeResetsBoth)
{
    // The client box starts ticked so that the change to mode 1 has something to clear.
    openWith({{"RunEClient", "1"}});
    ASSERT_TRUE(cb("cbRunEClient")->isChecked());
    choose("cbCheckMode", 1);
    EXPECT_TRUE(cb("cbPopupWin")->isChecked());
    EXPECT_FALSE(cb("cbPopupWin")->isEnabled());
    EXPECT_FALSE(cb("cbRunEClient")->isChecked());
    // Going back does not bring the stored client tick back: both boxes end clear and enabled.
    choose("cbCheckMode", 0);
    EXPECT_FALSE(cb("cbPopupWin")->isChecked());
    EXPECT_FALSE(cb("cbRunEClient")->isChecked());
    EXPECT_TRUE(cb("cbPopupWin")->isEnabled());
    EXPECT_TRUE(cb("cbRunEClient")->isEnabled());
}

// Every starting state of the two boxes (as stored, in either mode) through a row of
// mode changes: after each, both boxes' values and enabled states are those of the
// rules, and what is saved can never start the pop-up and the client together.
TEST_F(SetupdeskRules, ModeChangesSetBothBoxesAsTheirClicksDo)
{
    struct State {
        bool popup, popupEnabled, client, clientEnabled;
    };
    // After a user's change to mode 1 and to mode 0.
    const State newMode = {true, false, false, false};
    // Neither state depends on what was stored or on earlier changes, which is why two constants
    // are enough for every combination below.
    const State unreadMode = {false, true, false, true};
    struct Start {
        const char *mode, *popup, *client;
    };
    // No start has both boxes set. The last one is a stored mode 1 without its pop-up, which a
    // change must still bring to the same result.
    const Start starts[] = {{"0", "0", "0"}, {"0", "1", "0"}, {"0", "0", "1"}, {"1", "1", "0"}, {"1", "0", "0"}};
    // The rows include a mode chosen again while already shown. With start 0, 0, 1 and row {0},
    // the mode stays 0, yet the client's tick must go.
    const std::vector<std::vector<int>> rows = {{1}, {0}, {1, 0}, {0, 1}, {1, 1}, {1, 0, 1}, {0, 1, 0}};
    for (const Start &start : starts) {
        for (const std::vector<int> &changes : rows) {
            SCOPED_TRACE(std::string("mode ") + start.mode + ", pop-up " + start.popup + ", client " + start.client
                + ", changes " + ::testing::PrintToString(changes));
            openWith({{"CheckMode", start.mode}, {"PopupWin", start.popup}, {"RunEClient", start.client}});
            for (int mode : changes) {
                choose("cbCheckMode", mode);
                const State &want = mode == 1 ? newMode : unreadMode;
                EXPECT_EQ(cb("cbPopupWin")->isChecked(), want.popup);
                EXPECT_EQ(cb("cbPopupWin")->isEnabled(), want.popupEnabled);
                EXPECT_EQ(cb("cbRunEClient")->isChecked(), want.client);
                EXPECT_EQ(cb("cbRunEClient")->isEnabled(), want.clientEnabled);
            }
            // The user's own clicks in mode 0 still exclude each other.
            if (changes.back() == 0) {
                // Both boxes are clear and enabled at this point, so one click ticks the client
                // and must lock the pop-up.
                click(cb("cbRunEClient"));
                EXPECT_TRUE(cb("cbRunEClient")->isChecked());
                EXPECT_FALSE(cb("cbPopupWin")->isEnabled());
            }
            // Saves the fields to profile 0, so the next line tests the registry and not just the
            // boxes.
            window->ProfileControl(0, 0);
            EXPECT_FALSE(profile("PopupWin", 0) == "1" && profile("RunEClient", 0) == "1");
            window->close();
        }
    }
}

TEST_F(SetupdeskRules, AStoredNewMessagesProfileShowsBothBoxesDisabled)
{
    openWith({{"CheckMode", "1"}, {"PopupWin", "1"}});
    EXPECT_TRUE(cb("cbPopupWin")->isChecked());
    EXPECT_FALSE(cb("cbPopupWin")->isEnabled());
    EXPECT_FALSE(cb("cbRunEClient")->isEnabled());
}

TEST_F(SetupdeskRules, AStoredPopupKeepsTheClientBoxDisabledAlsoAfterSwitchingOffAndOn)
{
    openWith({{"PopupWin", "1"}});
    EXPECT_TRUE(cb("cbPopupWin")->isChecked());
    EXPECT_TRUE(cb("cbPopupWin")->isEnabled());
    EXPECT_FALSE(cb("cbRunEClient")->isEnabled());
    // The first click switches the profile off and the second on again. Switching on must reapply
    // the pop-up rule; simply enabling every field would free the client box.
    window->keyStopConfig_Click();
    window->keyStopConfig_Click();
    EXPECT_TRUE(cb("cbPopupWin")->isChecked());
    EXPECT_FALSE(cb("cbRunEClient")->isEnabled());
    window->ProfileControl(0, 0);
    EXPECT_EQ(profile("PopupWin", 0), "1");
    EXPECT_EQ(profile("RunEClient", 0), "0");
}

TEST_F(SetupdeskRules, PopupAndClientExcludeEachOther)
{
    openWith();
    click(cb("cbPopupWin"));
    EXPECT_FALSE(cb("cbRunEClient")->isEnabled());
    click(cb("cbPopupWin"));
    EXPECT_TRUE(cb("cbRunEClient")->isEnabled());
    click(cb("cbRunEClient"));
    EXPECT_FALSE(cb("cbPopupWin")->isEnabled());
    click(cb("cbRunEClient"));
    EXPECT_TRUE(cb("cbPopupWin")->isEnabled());
}

TEST_F(SetupdeskRules, AlarmAndSoundOptionsDecideTheWaveControls)
{
    const std::vector<const char *> wave = {"lblWavFile", "txtWavName", "keySelectWav", "keyPlayWAV"};
    openWith();
    // The steps below rely on the first sound option being the chosen one at the start.
    ASSERT_TRUE(ob(0)->isChecked());
    for (const char *name : wave)
        EXPECT_FALSE(ctl(name)->isEnabled()) << name;
    click(ob(1));
    EXPECT_FALSE(ob(0)->isChecked());
    for (const char *name : wave)
        EXPECT_TRUE(ctl(name)->isEnabled()) << name;
    // Clearing the alarm disables the options but keeps the choice, so ticking it again brings the
    // wave controls back without a new click on an option.
    click(cb("cbAlarm")); // clear
    EXPECT_FALSE(ob(0)->isEnabled());
    EXPECT_FALSE(ob(1)->isEnabled());
    for (const char *name : wave)
        EXPECT_FALSE(ctl(name)->isEnabled()) << name;
    click(cb("cbAlarm")); // tick again, sound card still chosen
    EXPECT_TRUE(ob(0)->isEnabled());
    for (const char *name : wave)
        EXPECT_TRUE(ctl(name)->isEnabled()) << name;
    click(ob(0));
    EXPECT_FALSE(ob(1)->isChecked());
    for (const char *name : wave)
        EXPECT_FALSE(ctl(name)->isEnabled()) << name;
}

TEST_F(SetupdeskRules, ASwitchedOffProfileHasEveryFieldDisabled)
{
    // The second sound option and server type 3 are stored so that the wave, password and server
    // fields would be enabled if the profile were on.
    openWith({{"SoundOptionA", "0"}, {"SoundOptionB", "-1"}, {"EServType", "3"}});
    window->keyStopConfig_Click();
    for (const char *name : {"lblConfName", "txtConfName", "lblEServType", "cbEServType", "lblUserName", "txtUserName",
             "keySelectProf", "keyDefProf", "lblUserPassword", "txtUserPassword", "lblInetServer", "txtINetServer",
             "lblINetPort", "txtINetPort", "lblExFolder", "txtExFolder", "keyExFolder", "lblCheckMode", "cbCheckMode",
             "lblEClient", "txtEClient", "keyEClient", "lblWhTime", "txtWhTime", "cbAlarm", "obSoundOption(0)",
             "obSoundOption(1)", "lblWavFile", "txtWavName", "keySelectWav", "keyPlayWAV", "cbPopupWin", "cbRunEClient",
             "cbWaitEClient", "cbRASDependent"})
        EXPECT_FALSE(ctl(name)->isEnabled()) << name;
    // These belong to the window or to the choice of profile, and keyStopConfig is the way to
    // switch the profile on again.
    for (const char *name : {"cbConfNum", "keyNewConf", "keyDelConf", "keyStopConfig", "cbExternLang", "cbRunAtStartup",
             "cbCheckAtStartUp", "keyOk", "keyHelp"})
        EXPECT_TRUE(ctl(name)->isEnabled()) << name;
    // Clicking the disabled alarm's handler changes nothing.
    window->cbAlarm_Click();
    EXPECT_FALSE(ob(1)->isEnabled());
    window->keyStopConfig_Click();
    EXPECT_TRUE(txt("txtINetServer")->isEnabled());
    EXPECT_FALSE(txt("txtExFolder")->isEnabled()); // POP3 has no folder
    EXPECT_TRUE(ctl("txtWavName")->isEnabled());
}

TEST_F(SetupdeskRules, TheExchangeClientFollowsItsCheckBox)
{
    // The mail profile is created first, so that it is there when the window opens.
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strMailProfilesNTKey + "\\Work");
    openWith({}); // ShowExchangeProfiles is not stored: clear
    EXPECT_TRUE(cb("cbShowExProfile")->isEnabled());
    EXPECT_FALSE(txt("txtExClient")->isEnabled());
    click(cb("cbShowExProfile"));
    for (const char *name : {"lblExClient", "txtExClient", "keyExClient"})
        EXPECT_TRUE(ctl(name)->isEnabled()) << name;
    click(cb("cbShowExProfile"));
    for (const char *name : {"lblExClient", "txtExClient", "keyExClient"})
        EXPECT_FALSE(ctl(name)->isEnabled()) << name;
}

} // namespace
