// setupdesk's questions answered with the ended answer (an end request while the box is
// open, or no display to show it on): each changes nothing.
#include "support/QuestionTable.h"
#include "test_setupdesk_wizard_fixture.h"

#include <QComboBox>
#include <QFile>

using namespace wizard_test;
using testing_support::Question;
using testing_support::questionsOf;

namespace {

// Raises each question listed for setupdesk and answers it with pw::vbEnded, then checks that the
// profile list, the registry values and the profile's file are as they were. The asker's name
// picks the branch: the wizard question is raised twice, by a first start and by the new-profile
// button, and any other asker must be DelProfWarning. A question added to the table therefore
// fails here until it has a branch of its own.
class SetupdeskEndedQuestion : public WizardTest, public ::testing::WithParamInterface<Question> { };

TEST_P(SetupdeskEndedQuestion, ChangesNothing)
{
    const Question q = GetParam();
    SCOPED_TRACE(q.outcome);
    const QString asker = QString::fromLatin1(q.asker);
    if (asker == "ConfigWin_UseWizardMSG") {
        // Asked at once by a first start, and by the new-profile button.
        boxes.answer({pw::vbEnded});
        openWindow();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbQuestion);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(window->cbConfNum()->count(), 0);
        for (const char *name : {"LastID", "ConfNumber"})
            EXPECT_FALSE(userExists(name)) << name;
        EXPECT_FALSE(profileExists("ProfileID", 0));

        // LastID is deliberately not stored, so its absence after the click proves that no
        // identifier was taken for a new profile.
        setUser("ConfNumber", "1");
        storeProfile(0, "Home");
        window = std::make_unique<frmConfigWin>();
        wizard = frmProfileWizard::plugInto(*window);
        openWindow();
        // Drops what opening the window recorded, so the count of one below is the button's box
        // alone.
        boxes.clear();
        boxes.answer({pw::vbEnded});
        window->keyNewConf_Click();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(listEntries(), QStringList({"01: Home"}));
        EXPECT_EQ(user("ConfNumber"), "1");
        EXPECT_FALSE(userExists("LastID"));
        EXPECT_FALSE(profileExists("ProfileID", 1));
        return;
    }
    ASSERT_EQ(asker, "DelProfWarning");
    setUser("ConfNumber", "2");
    storeProfile(0, "Home");
    storeProfile(1, "Office");
    // A real file stands behind TMPStorage, so a deletion that went ahead would show on disk as
    // well as in the registry.
    const QString storeFile = temp.filePath("pwsA.tmp");
    QFile file(storeFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setProfile("TMPStorage", 0, storeFile);
    openWindow();
    boxes.clear();
    boxes.answer({pw::vbEnded});
    window->keyDelConf_Click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbQuestion);
    EXPECT_EQ(listEntries(), QStringList({"01: Home", "02: Office"}));
    EXPECT_EQ(user("ConfNumber"), "2");
    EXPECT_EQ(profile("ConfName", 0), "Home");
    EXPECT_EQ(profile("ProfileID", 0), "10");
    EXPECT_EQ(profile("ConfName", 1), "Office");
    EXPECT_EQ(profile("TMPStorage", 0), storeFile);
    EXPECT_TRUE(QFile::exists(storeFile));
}

// The asker becomes the test's name suffix; GoogleTest needs these unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryQuestion, SetupdeskEndedQuestion, ::testing::ValuesIn(questionsOf("setupdesk")),
    [](const ::testing::TestParamInfo<Question> &test) { return std::string(test.param.asker); });

} // namespace
