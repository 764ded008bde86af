// Where a new profile goes and which identifier it takes: a ConfNumber that cannot be
// read, or one smaller than the profiles stored, never puts a new profile over a stored
// one; LastID only grows, and at its limit the window and the wizard both refuse.
#include "test_setupdesk_wizard_fixture.h"

#include "config/ProfileIds.h"

using namespace setupdesk;
using namespace wizard_test;

namespace {

class ProfileNumbers : public WizardTest {
protected:
    // A new window and wizard over a registry without the product's user settings.
    void fresh()
    {
        wizard.reset();
        window.reset();
        pw::reg::Key company;
        if (pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strCompanyKey, pw::reg::KEY_ALL, company)
            == pw::reg::ERROR_SUCCESS)
            company.deleteTree(QStringLiteral("Postwarden"));
        boxes.clear();
        window = std::make_unique<frmConfigWin>();
        wizard = frmProfileWizard::plugInto(*window);
    }
    void profiles(int count)
    {
        for (int n = 0; n < count; ++n)
            storeProfile(n, QStringLiteral("P%1").arg(n));
    }
    // A new profile by the path given: "blank" (No to the question) or "wizard".
    void newProfile(const std::string &path)
    {
        if (path == "blank") {
            boxes.answer({pw::vbNo});
            window->keyNewConf_Click();
        } else {
            boxes.answer({pw::vbYes});
            askForWizard();
            ASSERT_TRUE(wizard->isVisible());
            wizard->keyCreate_Click();
        }
    }
};

TEST_F(ProfileNumbers, AStoredCountThatCannotBeReadOrIsTooSmallListsEveryStoredProfile)
{
    struct Case {
        const char *what;
        std::optional<QString> confNumber;
        int stored;
        int listed;
        QString shown; // how the box shows ConfNumber; "" for no box
        int noIdAt = -1; // a profile stored without its ProfileID (a gap)
    };
    const Case cases[] = {
        {"not a number", "three", 3, 3, "\"three\""},
        {"beyond 16 bits", "70000", 3, 3, "\"70000\""},
        {"too small", "1", 3, 3, "\"1\""},
        {"missing", std::nullopt, 2, 2, "missing"},
        {"empty", "", 2, 2, "\"\""},
        {"right", "3", 3, 3, ""},
        {"larger than stored", "4", 3, 4, ""},
        {"stored profiles after a gap", "1", 3, 3, "\"1\"", 0},
    };
    for (const std::string path : {"blank", "wizard"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(path + ": " + c.what);
            fresh();
            profiles(c.stored);
            if (c.confNumber)
                setUser("ConfNumber", *c.confNumber);
            if (c.noIdAt >= 0)
                vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered("ProfileID", c.noIdAt));
            boxes.clear();
            openWindow();
            EXPECT_EQ(listEntries().size(), c.listed);
            EXPECT_EQ(listEntries().value(c.stored - 1),
                QStringLiteral("%1: P%2").arg(c.stored, 2, 10, QLatin1Char('0')).arg(c.stored - 1));
            if (c.shown.isEmpty()) {
                EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join('|').toStdString();
            } else {
                ASSERT_EQ(boxes.prompts().size(), 1);
                EXPECT_EQ(boxes.prompts()[0],
                    QStringLiteral("The profile count ConfNumber is %1, but %2 profiles are stored: all %2 are shown, "
                                   "and ConfNumber becomes %2 when the profiles are saved.")
                        .arg(c.shown)
                        .arg(c.stored));
                EXPECT_EQ(boxes.boxes()[0].style, pw::vbExclamation | pw::vbOKOnly);
            }
            newProfile(path);
            // The new profile goes after every listed one; the stored ones keep their values.
            EXPECT_EQ(user("ConfNumber"), QString::number(c.listed + 1));
            EXPECT_TRUE(profileExists("ProfileID", c.listed));
            for (int n = 0; n < c.stored; ++n) {
                EXPECT_EQ(profile("ConfName", n), QStringLiteral("P%1").arg(n)) << n;
                EXPECT_EQ(profile("UserName", n), QStringLiteral("user%1").arg(n)) << n;
            }
            // The box is said once in a run, however often the list is rebuilt.
            EXPECT_EQ(boxes.prompts().filter("ConfNumber").size(), c.shown.isEmpty() ? 0 : 1);
        }
    }
}

TEST_F(ProfileNumbers, NoCountAndNoProfileAsksTheFirstQuestionWithoutABox)
{
    setUser("ConfNumber", "none");
    boxes.answer({pw::vbNo});
    openWindow();
    EXPECT_EQ(boxes.prompts().size(), 1);
    EXPECT_EQ(profile("ConfName", 0), "New configuration");
    EXPECT_EQ(user("ConfNumber"), "1");
}

TEST_F(ProfileNumbers, LastIdOnlyGrowsAndAtItsLimitNoProfileIsMade)
{
    struct Case {
        const char *lastId;
        std::optional<QString> profileId; // none: refused
        QString lastIdAfter;
    };
    const Case cases[] = {
        {"7", "7", "8"},
        {"2147483646", "2147483646", "2147483647"},
        {"2147483647", std::nullopt, "2147483647"},
        {"2147483648", std::nullopt, "2147483648"},
        {"99999999999999999999999", std::nullopt, "99999999999999999999999"},
        {"not a number", "0", "1"},
        {"-5", "-5", "-4"},
    };
    for (const std::string path : {"blank", "wizard"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(path + ": " + c.lastId);
            fresh();
            profiles(2);
            setUser("ConfNumber", "2");
            setUser("LastID", c.lastId);
            openWindow();
            boxes.clear();
            newProfile(path);
            EXPECT_EQ(user("LastID"), c.lastIdAfter);
            if (c.profileId) {
                EXPECT_EQ(profile("ProfileID", 2), *c.profileId);
                EXPECT_EQ(user("ConfNumber"), "3");
                EXPECT_EQ(listEntries().size(), 3);
                EXPECT_FALSE(boxes.prompts().contains(ProfileIds::strNoIDLeft()));
            } else {
                EXPECT_FALSE(profileExists("ProfileID", 2));
                EXPECT_FALSE(profileExists("ConfName", 2));
                EXPECT_EQ(user("ConfNumber"), "2");
                EXPECT_EQ(listEntries().size(), 2);
                ASSERT_FALSE(boxes.boxes().empty());
                EXPECT_EQ(boxes.boxes().back().prompt, ProfileIds::strNoIDLeft());
                EXPECT_EQ(boxes.boxes().back().style, pw::vbCritical | pw::vbOKOnly);
                EXPECT_TRUE(boxes.boxes().back().prompt.contains("2147483647"));
                // The wizard stays open with what was typed; the window shows what it showed.
                if (path == "wizard") {
                    EXPECT_TRUE(wizard->isVisible());
                }
                EXPECT_EQ(window->cbConfNum()->currentIndex(), 0);
            }
        }
    }
}

} // namespace
