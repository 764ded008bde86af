// setupdesk's message table, language list, change of language and help, with real
// language files in the installation folder.
#include "test_setupdesk_fixture.h"

#include "common/LanguageFiles.h"
#include "widgets/HelpOpener.h"

#include <QTest>

using namespace setupdesk_test;
using testing_support::writeFile;

namespace {

// Drives the real configuration window with language files written into the fixture's home folder
// and checks captions, lists, stored values and help topics. A window test first writes its files
// with lng and its settings with setUser and storeProfile, then calls open, and only afterwards
// reads controls or picks a language, because opening is what reads the stored state. The message
// table, pw::helpUrl and LanguageFiles are checked directly, without a window.
class SetupdeskLanguage : public SetupdeskTest {
protected:
    void lng(const QString &name, const QByteArray &text) { writeFile(home.path() + "/" + name, text); }
    QStringList languages() const
    {
        QStringList out;
        for (int i = 0; i < combo("cbExternLang")->count(); ++i)
            out << combo("cbExternLang")->itemText(i);
        return out;
    }
    // Qt emits activated only for a choice made by the user, so setting the index alone would
    // leave the window's handler uncalled. The signal is therefore emitted by hand, after the
    // index, so that the handler finds the new entry selected.
    void chooseLanguage(int index)
    {
        combo("cbExternLang")->setCurrentIndex(index);
        Q_EMIT combo("cbExternLang")->activated(index);
    }
};

TEST(SetupdeskMessages, TheTableHoldsEveryTextWithItsKey)
{
    using namespace ConfigMessages;
    // Adding or removing a message changes this number and the one at the end of the test, which
    // counts the distinct keys.
    EXPECT_EQ(MessageCount, 104);
    // The doubled backslashes are meant: the table holds a backslash followed by the letter n, not
    // a line break, and strDefault returns it that way.
    const std::vector<std::tuple<EMsg, QString, QString>> sample = {
        {ConfigWin_FormCaption, "ConfigWin_FormCaption", "Postwarden configuration"},
        {ConfigWin_UserNameEx, "ConfigWin_UserNameEx", "MS Exchange profile name: "},
        {EClientMask, "EClientMask", "Programs |*.exe;*.com|All files (*.*)|*.*"},
        {WavMask, "WavMask", "Audio file |*.wav;|All files (*.*)|*.*"},
        {ConfigWin_UseWizardMSG, "ConfigWin_UseWizardMSG",
            "Do you want to use profile creating wizard?\\n\\nThis wizard allows you to create new Postwarden mail "
            "profile in a quick and easy way.\\n"},
        {strWhiteLabelConnectA, "strWhiteLabelConnectA",
            "Connecting to MS Exchange server and downloading folders list. Please, wait..."},
        {frmProfWiz_Finish, "frmProfWiz_Finish", "Cancel"},
        {frmProfWiz_SleepTimeDef6MSG, "frmProfWiz_SleepTimeDef6MSG", "set checking term manually"},
        {frmProfWiz_ProfPswdMSG, "frmProfWiz_ProfPswdMSG",
            "When connecting to the remote network via dial-up connection, you may need to enter (not necessarily) a "
            "password to your MS Exchange profile.\\nPlease, enter it if necessary..."},
        {frmProfWiz_keyCreateToolTip, "frmProfWiz_keyCreateToolTip", "Click here to create new configuration..."},
    };
    for (const auto &[id, key, english] : sample) {
        EXPECT_EQ(strKey(id), key);
        EXPECT_EQ(strDefault(id), english) << key.toStdString();
    }
    // The long wizard texts begin with the given sentence.
    EXPECT_TRUE(strDefault(frmProfWiz_WelcomeMSG)
                    .startsWith("Welcome!\\n\\nThis wizard allows you to create new Postwarden mail profile in a "
                                "quick and easy way."));
    EXPECT_TRUE(strDefault(frmProfWiz_FinalMSG)
                    .startsWith("Great!\\n\\nNow you have entered all the necessary data to create a new profile."));
    // Every key is its own.
    QStringList keys;
    // The cast relies on the ids running from 0 to MessageCount - 1 without a gap.
    for (int i = 0; i < MessageCount; ++i)
        keys << strKey(static_cast<EMsg>(i));
    // A key used twice would shrink the list, so 104 entries after this call prove that the keys
    // differ.
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 104);
}

TEST_F(SetupdeskLanguage, WithoutAChoiceTheWindowIsEnglishAndListsTheLanguageFilesSorted)
{
    // Three spellings of the extension must all be found while notes.txt stays out. The files are
    // written in another order than the one expected, and the listed names carry no extension.
    lng("Deutsch.Lng", "ConfigWin_Ok = \"Gut\"\r\n");
    lng("english.LNG", "ConfigWin_Ok = \"OK\"\r\n");
    lng("Alpha.lng", "ConfigWin_Ok = \"A\"\r\n");
    lng("notes.txt", "x\r\n");
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    EXPECT_EQ(languages(), QStringList({"No", "Alpha", "Deutsch", "english"}));
    EXPECT_EQ(combo("cbExternLang")->currentIndex(), 0);
    EXPECT_EQ(window->windowTitle(), "Postwarden configuration");
    // All three files define ConfigWin_Ok, but with no stored choice the text has to come from the
    // built-in table.
    EXPECT_EQ(ctl<QPushButton>("keyOk")->text(), "OK");
    EXPECT_EQ(ctl<QPushButton>("keyOk")->toolTip(), "Save and exit");
    EXPECT_EQ(ctl<QLabel>("lblWhTime")->text(), "Mail box check frequency (in seconds):");
    EXPECT_EQ(ctl<QRadioButton>("obSoundOption(1)")->text(), "Use sound card");
    EXPECT_EQ(combo("cbCheckMode")->itemText(0), "Show unread messages");
    EXPECT_EQ(combo("cbCheckMode")->itemText(1), "Show new messages");
    EXPECT_EQ(combo("cbCheckMode")->currentIndex(), 0); // the stored mode
}

TEST_F(SetupdeskLanguage, TheStoredLanguageIsLoadedAtTheStart)
{
    // The help file's name comes from the language file as well, beside the captions.
    lng("Deutsch.lng",
        "ConfigWin_Ok = \"Gut\"\r\nConfigWin_UnreadMode = \"Ungelesene\"\r\nConfigWin_NewMode = \"Neue\"\r\n"
        "HelpFile = \"Deutsch.chm\"\r\n");
    setUser("ConfNumber", "1");
    setUser("ExternLang", "Deutsch");
    storeProfile(0, "A", {{"CheckMode", "1"}});
    open();
    EXPECT_EQ(combo("cbExternLang")->currentText(), "Deutsch");
    EXPECT_EQ(ctl<QPushButton>("keyOk")->text(), "Gut");
    EXPECT_EQ(ctl<QPushButton>("keyHelp")->text(), "Help"); // not in the file
    EXPECT_EQ(combo("cbCheckMode")->itemText(0), "Ungelesene");
    // The stored mode 1 must still be selected although the two entries were filled with
    // translated texts.
    EXPECT_EQ(combo("cbCheckMode")->currentIndex(), 1);
    EXPECT_EQ(window->strHelpFile, homeDir() + "Deutsch.chm");
    // ProfileControl writes the language back. A language that was loaded keeps its name here,
    // whereas one without a file is stored as empty.
    window->ProfileControl(0, 0);
    EXPECT_EQ(user("ExternLang"), "Deutsch");
}

TEST_F(SetupdeskLanguage, AWiderLanguagePlacesTheWindowBottomRightAgain)
{
    // Longer texts widen the window; it moves left so that it ends where it did.
    lng("Deutsch.lng",
        "ConfigWin_Ok = \"Einstellungen speichern und dieses Fenster jetzt schliessen, bitte sehr\"\r\n");
    setUser("ConfNumber", "1");
    storeProfile(0, "A", {});
    open();
    const QRect area = window->screen()->availableGeometry();
    const QRect before = window->frameGeometry();
    // The comparison of the edges below needs a window that starts inside the available area.
    ASSERT_LE(before.right(), area.right());
    // indexOf gives -1 for an absent name, and entry 0 means no language file, so a usable index
    // is above 0.
    const int languageIndex = static_cast<int>(languages().indexOf("Deutsch"));
    ASSERT_GT(languageIndex, 0);
    chooseLanguage(languageIndex);
    // Qt delivers layout requests as posted events; without this call the geometry could still be
    // the old one.
    QCoreApplication::processEvents();
    const QRect after = window->frameGeometry();
    ASSERT_GT(after.width(), before.width()) << "the longer text did not widen the window";
    // With the right edge fixed, the left one takes up the growth: a window 400 wide at x 600 ends
    // at 999, and at 500 wide it has to start at x 500 to end there again.
    EXPECT_EQ(after.right(), before.right());
    EXPECT_EQ(after.bottom(), before.bottom());
    EXPECT_GE(after.left(), area.left());
    EXPECT_LE(after.right(), area.right());
}

TEST_F(SetupdeskLanguage, ALanguageWhoseFileWasRemovedFallsBackToEnglish)
{
    setUser("ConfNumber", "1");
    setUser("ExternLang", "Klingon");
    storeProfile(0, "A");
    open();
    // No file was written for Klingon, so the choice falls to entry 0, with English captions and
    // the English help file.
    EXPECT_EQ(combo("cbExternLang")->currentIndex(), 0);
    EXPECT_EQ(ctl<QPushButton>("keyOk")->text(), "OK");
    EXPECT_EQ(window->strHelpFile, homeDir() + "English.chm");
    window->ProfileControl(0, 0);
    EXPECT_EQ(user("ExternLang"), "");
}

TEST_F(SetupdeskLanguage, AFileNamedNoIsListedButNeverLoaded)
{
    lng("No.Lng", "ConfigWin_Ok = \"Never\"\r\n");
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    EXPECT_EQ(languages(), QStringList({"No", "No"}));
    // Entry 0 is the built-in word and entry 1 the file. Both read No, and choosing the file must
    // leave the table's OK in place.
    chooseLanguage(1);
    EXPECT_EQ(ctl<QPushButton>("keyOk")->text(), "OK");
}

TEST_F(SetupdeskLanguage, ALanguageThatRenamesNoShowsItsWordAndEntryZeroReturnsToEnglish)
{
    lng("Deutsch.Lng", "ConfigWin_ExternLangNO = \"Nein\"\r\nConfigWin_Ok = \"Gut\"\r\n");
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    chooseLanguage(1);
    // The choice refills the list: entry 0 takes its word from the new language, the file names
    // stay as they are, and the index must still be 1 afterwards.
    EXPECT_EQ(languages(), QStringList({"Nein", "Deutsch"}));
    EXPECT_EQ(combo("cbExternLang")->currentIndex(), 1);
    EXPECT_EQ(ctl<QPushButton>("keyOk")->text(), "Gut");
    // Entry 0 now reads Nein, so the way back to English may not depend on the word No.
    chooseLanguage(0);
    EXPECT_EQ(languages(), QStringList({"No", "Deutsch"}));
    EXPECT_EQ(ctl<QPushButton>("keyOk")->text(), "OK");
}

TEST_F(SetupdeskLanguage, AChangeOfLanguageKeepsTheShownProfileAndShowsProfileZero)
{
    lng("Deutsch.Lng", "ConfigWin_InBoxFolder = \"Posteingang\"\r\n");
    setUser("ConfNumber", "4");
    for (int i = 0; i < 4; ++i)
        storeProfile(i, QStringLiteral("P%1").arg(i), {{"ExFolder", QStringLiteral("Folder%1").arg(i)}});
    open();
    window->cbConfNum_Select(3);
    // This edit exists only in the field. The change of language has to save it to profile 3
    // before profile 0 is shown, or it would be lost.
    txt("txtUserName")->setText("edited in profile 3");
    chooseLanguage(1);
    EXPECT_EQ(profile("UserName", 3), "edited in profile 3");
    EXPECT_EQ(combo("cbConfNum")->currentIndex(), 0);
    EXPECT_EQ(txt("txtConfName")->text(), "P0");
    // The language translates ConfigWin_InBoxFolder, yet the field must show the folder stored in
    // the profile.
    EXPECT_EQ(txt("txtExFolder")->text(), "Folder0");
    EXPECT_EQ(user("ExternLang"), "Deutsch");
}

TEST_F(SetupdeskLanguage, HelpOpensTheTopicOfTheFocusedControl)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    std::vector<std::pair<QString, int>> opened;
    // The recorder notes file and topic in place of opening a help viewer.
    auto previous = pw::setHelpOpener([&](const QString &file, int id) { opened.emplace_back(file, id); });
    open();
    window->activateWindow();
    ctl<QPushButton>("keyHelp")->setFocus();
    ctl<QPushButton>("keyHelp")->click();
    // The button opens the help as F1 does, from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    txt("txtWhTime")->setFocus();
    // keyClick delivers the key before it returns, so no waiting is needed here, unlike after the
    // button.
    QTest::keyClick(txt("txtWhTime"), Qt::Key_F1);
    combo("cbCheckMode")->setFocus();
    QTest::keyClick(combo("cbCheckMode"), Qt::Key_F1);
    pw::setHelpOpener(previous);
    const QString file = homeDir() + "English.chm";
    // The entries follow the order of the steps: the button, then txtWhTime, then cbCheckMode.
    EXPECT_EQ(opened, (std::vector<std::pair<QString, int>>{{file, 21050}, {file, 21160}, {file, 21270}}));
}

TEST_F(SetupdeskLanguage, TheHelpPageHasATopicForEveryHelpId)
{
    setUser("ConfNumber", "1");
    storeProfile(0, "A");
    open();
    // These two ids are put in by hand; the set keeps an id once even if a control carries it too.
    QSet<int> ids = {21050, 21140};
    for (QWidget *w : window->findChildren<QWidget *>())
        if (const int id = w->property("helpId").toInt())
            ids.insert(id);
    // The fixed count keeps the loop below from passing on too few ids, and it changes when a
    // control gets a new one.
    EXPECT_EQ(ids.size(), 22);
    const QByteArray page = testing_support::readFile(PW_SOURCE_DIR "/share/postwarden/English.html");
    for (int id : ids)
        EXPECT_TRUE(page.contains("id=\"" + QByteArray::number(id) + "\"")) << id;
}

TEST(SetupdeskHelp, AMissingChmOpensTheHtmlPageAtTheTopic)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/English.html", "<html></html>");
    // With only the HTML page present the extension is replaced and the topic becomes the
    // fragment. Once the CHM file exists, the same kind of call names that file.
    EXPECT_EQ(pw::helpUrl(dir.path() + "/English.chm", 21160), "file://" + dir.path() + "/English.html#21160");
    writeFile(dir.path() + "/English.chm", "x");
    EXPECT_EQ(pw::helpUrl(dir.path() + "/English.chm", 21050), "file://" + dir.path() + "/English.chm#21050");
}

TEST(SetupdeskLanguageFiles, CutExtension)
{
    // One extension is cut from the end, in any case, so a.lng.lng keeps its first .lng, and a
    // name without the extension comes back unchanged.
    const std::vector<std::tuple<QString, QString, QString>> cases
        = {{"Deutsch.Lng", ".Lng", "Deutsch"}, {"english.LNG", ".Lng", "english"}, {"a.lng.lng", ".Lng", "a.lng"},
            {"Plain", ".Lng", "Plain"}, {"x.LnG", ".lng", "x"}};
    for (const auto &[name, ext, base] : cases)
        EXPECT_EQ(LanguageFiles::strCutExtension(name, ext), base);
}

TEST(SetupdeskLanguageFiles, TheExtensionIsFoundInAnyCase)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/";
    writeFile(home + "Deutsch.LNG", "x");
    writeFile(home + "Exact.Lng", "x");
    EXPECT_EQ(LanguageFiles::strLanguageFile(home, "Deutsch"), home + "Deutsch.LNG");
    EXPECT_EQ(LanguageFiles::strLanguageFile(home, "Exact"), home + "Exact.Lng");
    // Only the extension ignores case. The name itself must match exactly, so deutsch does not
    // find Deutsch.LNG.
    EXPECT_EQ(LanguageFiles::strLanguageFile(home, "deutsch"), "");
    EXPECT_EQ(LanguageFiles::strLanguageFile(home, "Missing"), "");
    EXPECT_EQ(LanguageFiles::astrLanguageNames(home), QStringList({"Deutsch", "Exact"}));
}

} // namespace
