// setupdesk's look-ups in the mail system's registry keys, the default-profile button,
// the file pickers, the wave test and the profile picker.
#include "test_setupdesk_fixture.h"

#include "common/Misc.h"
#include "config/MailSystem.h"
#include "config/frmSelectProfile.h"
#include "platform/sound/Sound.h"

#include <QListWidget>
#include <QTest>

using namespace setupdesk;
using namespace setupdesk_test;

namespace {

// Fills the test registry with mail profiles, accounts and open commands, then checks what
// MailSystem, the window's buttons and the profile picker make of them. Most window tests create
// the registry entries first and open the window with openType, whose server type decides whether
// mail profiles or accounts are looked up. Picker tests build frmSelectProfile themselves and call
// Form_Load before reading its list; a choice ends up in the window's fields or in the wizard's.
// Sounds, message boxes and file pickers go to recorders, so the tests can read what would have
// been played, shown or asked.
class SoundLog : public pw::sound::SoundOutput {
public:
    explicit SoundLog(QStringList &log) : m_log(log) { }
    bool playWaveFile(const QString &path) override
    {
        m_log << path;
        return true;
    }
    void beep() override { m_log << "beep"; }

private:
    // Refers to the test's own list, so the entries stay readable after this object has been
    // handed to setSoundOutput. The list has to live as long as sounds can be played.
    QStringList &m_log;
};

class SetupdeskLookups : public SetupdeskTest {
protected:
    // The sound output and the wizard target outlast a single test and refer to its local objects,
    // so both are reset here before the base class cleans up.
    void TearDown() override
    {
        pw::sound::setSoundOutput(nullptr);
        PickerTargets::setWizardTarget(nullptr);
        SetupdeskTest::TearDown();
    }
    // A mail profile is a subkey, and the key alone is enough for it to be counted and listed; no
    // values are needed.
    static void mailProfile(const QString &keyName)
    {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strMailProfilesNTKey + "\\" + keyName);
    }
    static void account(const QString &id, const QString &name, const QString &server, const QString &userName,
        const QString &connection)
    {
        // Unlike in mailProfile no backslash is added, so strAccountsKey has to end with one.
        const QString key = Settings::strAccountsKey + id;
        vRegCreateKey(HKEY_CURRENT_USER, key);
        vRegSetKeyValue(HKEY_CURRENT_USER, key, "Account Name", name, REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, key, "POP3 Server", server, REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, key, "POP3 User Name", userName, REG_SZ);
        // An empty connection leaves the value out altogether, which is how a test makes an
        // account that the picker must not list.
        if (!connection.isEmpty())
            vRegSetKeyValue(HKEY_CURRENT_USER, key, "Connection Type", connection, REG_SZ);
    }
    void openType(int type)
    {
        setUser("ConfNumber", "1");
        // User name and server start empty, so a text found there later can only come from the
        // look-up or the picker under test.
        storeProfile(0, "A", {{"EServType", QString::number(type)}, {"UserName", ""}, {"INetServer", ""}});
        open();
    }
    QStringList pickerEntries(frmSelectProfile &picker)
    {
        auto *list = picker.findChild<QListWidget *>("lstProfiles");
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

TEST(SetupdeskClientCommand, TheProgramOfTheOpenCommand)
{
    // Quotes decide where the program ends: "/opt/My Mail/Client" %1 keeps its inner blank, while
    // /usr/bin/evolution %1 is cut at the first one. A missing closing quote gives all that
    // follows the opening one, and an empty command gives an empty program.
    const std::vector<std::pair<QString, QString>> cases = {
        {"\"/usr/bin/thunderbird\" -mail \"%1\"", "/usr/bin/thunderbird"},
        {"\"/opt/My Mail/Client\" %1", "/opt/My Mail/Client"},
        {"\"C:\\Program Files\\Outlook Express\\MSIMN.EXE\" /eml:%1", "C:\\Program Files\\Outlook Express\\MSIMN.EXE"},
        {"C:\\Progra~1\\Mail\\Exchng32.exe /f %1", "C:\\Progra~1\\Mail\\Exchng32.exe"},
        {"/opt/Mail/Client.EXE %1", "/opt/Mail/Client.EXE"},
        {"/usr/bin/evolution %1", "/usr/bin/evolution"},
        {"/usr/bin/mutt", "/usr/bin/mutt"},
        {"\"unterminated", "unterminated"},
        {"", ""},
    };
    for (const auto &[command, program] : cases)
        EXPECT_EQ(MailSystem::strClientFromCommand(command), program) << command.toStdString();
}

TEST_F(SetupdeskLookups, TheDefaultClientComesFromTheMessageOpenCommand)
{
    // Without the key the result is empty. With it, the stored command goes through the same
    // cutting as in the test above, so the argument is dropped.
    EXPECT_EQ(MailSystem::strGetDefExClient(), "");
    vRegCreateKey(HKEY_CLASSES_ROOT, Settings::strMsgFileOpenKey);
    vRegSetKeyValue(HKEY_CLASSES_ROOT, Settings::strMsgFileOpenKey, "", "\"/usr/bin/Geary\" \"%1\"", REG_SZ);
    EXPECT_EQ(MailSystem::strGetDefExClient(), "/usr/bin/Geary");
}

TEST_F(SetupdeskLookups, MailProfilesAndTheDefaultOne)
{
    EXPECT_EQ(MailSystem::lGetProfilesNumber(), 0);
    EXPECT_EQ(MailSystem::strGetEXDefProf(), "");
    mailProfile("Work");
    mailProfile("Bad[x"); // an escaped name that does not decode is shown as stored
    EXPECT_EQ(MailSystem::lGetProfilesNumber(), 2);
    EXPECT_EQ(MailSystem::strProfileName("Bad[x"), "Bad[x");
    // Without a DefaultProfile value one of the existing profiles is taken. Either name is
    // accepted, so the test does not depend on the order of the subkeys.
    const QString first = MailSystem::strGetEXDefProf();
    EXPECT_TRUE(first == "Work" || first == "Bad[x") << first.toStdString();
    // The stored default is returned unchanged, even though no profile of that name exists.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strMailProfilesNTKey, "DefaultProfile", "Stored As Is", REG_SZ);
    EXPECT_EQ(MailSystem::strGetEXDefProf(), "Stored As Is");
}

// The mail profiles are those under the NT family's key; the other family's key, which a
// registry carried over may hold too, is never read.
TEST_F(SetupdeskLookups, MailProfilesComeFromTheNtFamilysKeyOnly)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strMailProfiles9xKey + "\\Old");
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strMailProfiles9xKey, "DefaultProfile", "Old", REG_SZ);
    EXPECT_EQ(MailSystem::lGetProfilesNumber(), 0);
    EXPECT_EQ(MailSystem::strGetEXDefProf(), "");
    // The count rises to 1, not 2, and the default is Work although the other family's key names
    // Old.
    mailProfile("Work");
    EXPECT_EQ(MailSystem::lGetProfilesNumber(), 1);
    EXPECT_EQ(MailSystem::strGetEXDefProf(), "Work");
}

TEST_F(SetupdeskLookups, DefaultProfileButtonReportsWhenNothingIsFound)
{
    openType(0);
    std::vector<bool> topmost;
    // The callback runs while the box is shown. The window is otherwise topmost and has to give
    // that up for this time, so that it cannot cover the box, and take it back afterwards.
    boxes.onShow([&](const auto &) { topmost.push_back(window->isTopmost()); });
    ctl<QPushButton>("keyDefProf")->click();
    ASSERT_EQ(boxes.prompts(), QStringList({"Default Microsoft Exchange profile not found!"}));
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbExclamation | pw::vbOKOnly);
    EXPECT_EQ(topmost, std::vector<bool>({false}));
    EXPECT_TRUE(window->isTopmost());

    // Cleared so that the check for no boxes speaks of the second click alone.
    boxes.clear();
    mailProfile("Work");
    ctl<QPushButton>("keyDefProf")->click();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(txt("txtUserName")->text(), "Work");
}

TEST_F(SetupdeskLookups, DefaultAccountButtonFillsNameAndServer)
{
    openType(3);
    // The button fills only name and server. The password set here must survive it, while choosing
    // an account in the picker empties that field.
    txt("txtUserPassword")->setText("kept");
    ctl<QPushButton>("keyDefProf")->click();
    EXPECT_EQ(boxes.prompts(), QStringList({"Default Microsoft Exchange profile not found!"}));
    boxes.clear();
    account("00000002", "Home mail", "pop.home.example", "me@home", "3");
    // The value holds the id of the account's subkey, not its display name.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strAccountManagerKey, "Default Mail Account", "00000002", REG_SZ);
    ctl<QPushButton>("keyDefProf")->click();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(txt("txtUserName")->text(), "me@home");
    EXPECT_EQ(txt("txtINetServer")->text(), "pop.home.example");
    EXPECT_EQ(txt("txtUserPassword")->text(), "kept");
}

TEST_F(SetupdeskLookups, FilePickersFillTheirFieldOrKeepItWhenCancelled)
{
    openType(3);
    std::vector<ScriptedFilePicker::Call> calls;
    // Each call takes the next answer from the list, and the empty second one stands for a
    // cancelled dialog. setFilePicker returns the earlier picker, which is put back below.
    auto previous = ConfigDialogs::setFilePicker(std::make_unique<ScriptedFilePicker>(
        calls, std::vector<QString>{"/usr/bin/mutt", "", "/usr/bin/evolution", "/home/a/ping.wav"}));
    txt("txtEClient")->setText("/before");
    ctl<QPushButton>("keyEClient")->click();
    EXPECT_EQ(txt("txtEClient")->text(), "/usr/bin/mutt");
    // This call is cancelled, so the field has to keep the path from the first one.
    ctl<QPushButton>("keyEClient")->click();
    EXPECT_EQ(txt("txtEClient")->text(), "/usr/bin/mutt");
    window->keyExClient_Click();
    EXPECT_EQ(txt("txtExClient")->text(), "/usr/bin/evolution");
    window->keySelectWav_Click();
    EXPECT_EQ(txt("txtWavName")->text(), "/home/a/ping.wav");
    ConfigDialogs::setFilePicker(std::move(previous));
    // Four calls must have been recorded before they are read by index; calls[1] is the cancelled
    // one.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].title, "Please, select your E-Mail client program");
    EXPECT_EQ(calls[0].mask, "Programs |*.exe;*.com|All files (*.*)|*.*");
    EXPECT_EQ(calls[2].title, "Select default MS Exchange client");
    EXPECT_EQ(calls[3].title, "Please, select audio file");
    EXPECT_EQ(calls[3].mask, "Audio file |*.wav;|All files (*.*)|*.*");
}

TEST_F(SetupdeskLookups, TheWaveTestPlaysOnlyTheSoundCardsFileWithTheAlarmOn)
{
    QStringList played;
    pw::sound::setSoundOutput(std::make_unique<SoundLog>(played));
    openType(3);
    txt("txtWavName")->setText("/media/chime.wav");
    window->keyPlayWAV_Click(); // PC speaker chosen
    ob(1)->click();
    window->keyPlayWAV_Click();
    cb("cbAlarm")->click(); // alarm off
    window->keyPlayWAV_Click();
    // The alarm is on again, so that only the empty file name can be the reason for the last
    // silence.
    cb("cbAlarm")->click();
    txt("txtWavName")->clear();
    window->keyPlayWAV_Click();
    // Of the four presses only the second meets all conditions: sound card chosen, alarm on and a
    // file named.
    EXPECT_EQ(played, QStringList({"/media/chime.wav"}));
}

TEST_F(SetupdeskLookups, ProfilePickerWithoutTheProfilesKeyShowsBothFailures)
{
    openType(1);
    frmSelectProfile picker(window.get());
    picker.Form_Load();
    EXPECT_EQ(picker.listMode(), 1);
    // Loading does not stop at the first failure: the text for error 2 is shown, then the one for
    // error 6, and the list stays empty.
    EXPECT_EQ(boxes.prompts(), QStringList({Misc::strRegErrorText(2), Misc::strRegErrorText(6)}));
    EXPECT_TRUE(pickerEntries(picker).isEmpty());
    EXPECT_EQ(picker.windowTitle(), "Please, select MS Exchange configuration");
}

TEST_F(SetupdeskLookups, ProfilePickerListsProfilesAndFillsTheWindow)
{
    mailProfile("Home");
    mailProfile("Work");
    openType(0);
    QStringList beeps;
    pw::sound::setSoundOutput(std::make_unique<SoundLog>(beeps));
    frmSelectProfile picker(window.get());
    picker.Form_Load();
    EXPECT_TRUE(boxes.boxes().empty());
    QStringList entries = pickerEntries(picker);
    // Only the set of names matters here, so the entries are sorted before they are compared.
    entries.sort();
    EXPECT_EQ(entries, QStringList({"Home", "Work"}));
    EXPECT_EQ(picker.findChild<QLabel *>("lblStdProftext")->text(), "Default MS Exchange configuration:");
    // No DefaultProfile is stored, so the default shown is the first profile in the picker's own,
    // unsorted order.
    EXPECT_EQ(picker.findChild<QLabel *>("lblStdProf")->text(), pickerEntries(picker).first());
    EXPECT_EQ(picker.findChild<QPushButton *>("keySelect")->text(), "Select");
    EXPECT_EQ(picker.findChild<QPushButton *>("keyCancel")->text(), "Cancel");

    picker.keySelect_Click(); // nothing chosen
    // Without a selected row the key only beeps; the dialog is not accepted and the window is not
    // filled.
    EXPECT_EQ(beeps, QStringList({"beep"}));
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    auto *list = picker.findChild<QListWidget *>("lstProfiles");
    // The row is found by its text because the order of the profiles is not fixed.
    list->setCurrentRow(static_cast<int>(pickerEntries(picker).indexOf("Work")));
    picker.keySelect_Click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(txt("txtUserName")->text(), "Work");
}

TEST_F(SetupdeskLookups, OpenedFromTheWizardThePickerListsProfilesIntoTheWizard)
{
    mailProfile("Work");
    // Type 3 alone would make the picker list accounts, so list mode 0 below shows that the call
    // from the wizard takes precedence.
    openType(3);
    WizardFields wizard;
    PickerTargets::setWizardTarget(&wizard);
    frmMain::iCalledFromWizard = 1;
    frmSelectProfile picker(&wizard);
    picker.Form_Load();
    // Set once more, so that the choice also runs as called from the wizard, whatever Form_Load
    // did to the flag.
    frmMain::iCalledFromWizard = 1;
    EXPECT_EQ(picker.listMode(), 0);
    picker.findChild<QListWidget *>("lstProfiles")->setCurrentRow(0);
    picker.keySelect_Click();
    // The flag is static and TearDown does not reset it, so leaving it set would change how later
    // pickers behave.
    frmMain::iCalledFromWizard = 0;
    EXPECT_EQ(wizard.user.text(), "Work");
    // The choice went to the wizard's field only; the window's field is still as empty as openType
    // stored it.
    EXPECT_EQ(txt("txtUserName")->text(), "");
}

TEST_F(SetupdeskLookups, AccountPickerListsMailAccountsOnly)
{
    // This account gets no connection type and is therefore left out of the list and of the ids.
    account("00000001", "News only", "news.example", "n", "");
    account("00000002", "Home mail", "pop.home.example", "me@home", "3");
    account("00000003", "Work mail", "pop.work.example", "me@work", "1");
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strAccountManagerKey, "Default Mail Account", "00000003", REG_SZ);
    openType(3);
    txt("txtUserPassword")->setText("old");
    frmSelectProfile picker(window.get());
    picker.Form_Load();
    EXPECT_EQ(picker.windowTitle(), "Please, select MS OutlookExpress configuration");
    EXPECT_EQ(pickerEntries(picker), QStringList({"Home mail", "Work mail"}));
    // The ids run parallel to the list entries: row 1, Work mail, belongs to 00000003, and that id
    // leads to the name and server filled in below.
    EXPECT_EQ(picker.accountIds(), QStringList({"00000002", "00000003"}));
    EXPECT_EQ(picker.findChild<QLabel *>("lblStdProf")->text(), "Work mail");
    EXPECT_EQ(picker.findChild<QLabel *>("lblStdProftext")->text(), "Default MS OutlookExpress configuration:");
    picker.findChild<QListWidget *>("lstProfiles")->setCurrentRow(1);
    picker.keySelect_Click();
    EXPECT_EQ(txt("txtUserName")->text(), "me@work");
    EXPECT_EQ(txt("txtINetServer")->text(), "pop.work.example");
    // The password typed for the earlier account does not stay with the newly chosen one.
    EXPECT_EQ(txt("txtUserPassword")->text(), "");
}

TEST_F(SetupdeskLookups, AnAccountAddedWithPwregAsTheReadmeShows)
{
    const QString a = "HKCU\\Software\\Microsoft\\Internet Account Manager";
    const QString account = a + "\\Accounts\\00000001";
    const std::vector<QStringList> commands = {
        {"add", account, "/v", "Account Name", "/d", "Work mail", "/f"},
        {"add", account, "/v", "POP3 Server", "/d", "pop.example.org", "/f"},
        {"add", account, "/v", "POP3 User Name", "/d", "jdoe", "/f"},
        {"add", account, "/v", "Connection Type", "/d", "3", "/f"},
        {"add", a, "/v", "Default Mail Account", "/d", "00000001", "/f"},
    };
    // pwreg runs as a program of its own, so the look-ups below also show that values written by
    // another process are found. A failed command ends the test, as the later checks would mean
    // nothing.
    for (const QStringList &command : commands)
        ASSERT_EQ(testing_support::runProgram(testing_support::programPath("pwreg"), command).exitCode, 0)
            << command.join(' ').toStdString();
    openType(3);
    window->keyDefProf_Click();
    EXPECT_EQ(txt("txtUserName")->text(), "jdoe");
    EXPECT_EQ(txt("txtINetServer")->text(), "pop.example.org");
    frmSelectProfile picker(window.get());
    picker.Form_Load();
    EXPECT_EQ(pickerEntries(picker), QStringList({"Work mail"}));
    EXPECT_EQ(picker.findChild<QLabel *>("lblStdProf")->text(), "Work mail");
}

TEST_F(SetupdeskLookups, EscAndADoubleClickInThePicker)
{
    mailProfile("Work");
    openType(0);
    {
        // The inner block destroys the first picker before the second one is built.
        frmSelectProfile picker(window.get());
        picker.Form_Load();
        // Shown here because the check that Esc hides the picker would otherwise hold from the
        // start.
        picker.show();
        picker.findChild<QListWidget *>("lstProfiles")->setCurrentRow(0);
        QTest::keyClick(picker.findChild<QListWidget *>("lstProfiles"), Qt::Key_Escape);
        EXPECT_EQ(picker.result(), QDialog::Rejected);
        EXPECT_FALSE(picker.isVisible());
        // A row was selected, yet Esc must not carry it into the window.
        EXPECT_EQ(txt("txtUserName")->text(), "");
    }
    frmSelectProfile picker(window.get());
    picker.Form_Load();
    auto *list = picker.findChild<QListWidget *>("lstProfiles");
    list->setCurrentRow(0);
    // Emitting the signal takes the place of a real double click, which must choose the entry just
    // as the Select key does.
    Q_EMIT list->itemDoubleClicked(list->item(0));
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(txt("txtUserName")->text(), "Work");
}

TEST_F(SetupdeskLookups, CancelChangesNothing)
{
    mailProfile("Work");
    openType(0);
    txt("txtUserName")->setText("mine");
    frmSelectProfile picker(window.get());
    picker.Form_Load();
    // A row is selected on purpose: Cancel has to leave the typed name alone even when there is
    // something to take over.
    picker.findChild<QListWidget *>("lstProfiles")->setCurrentRow(0);
    picker.findChild<QPushButton *>("keyCancel")->click();
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_EQ(txt("txtUserName")->text(), "mine");
}

} // namespace
