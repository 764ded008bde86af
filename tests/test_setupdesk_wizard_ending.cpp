// A program asked to end opens no wizard, even where the question's answer says Yes (a
// presenter that answered before it knew of the request).
// In a file of its own: the signal stays noted for the rest of the process.
#include "test_setupdesk_wizard_fixture.h"

#include "platform/core/Ending.h"

#include <csignal>

using namespace wizard_test;

namespace {

class WizardEnding : public WizardTest { };

TEST_F(WizardEnding, YesAfterAnEndSignalOpensNoWizard)
{
    ASSERT_TRUE(pw::catchEndSignals());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(pw::stopRequested());
    openWindow();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Create new E-Mail configuration");
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(PickerTargets::wizardTarget(), nullptr);
    EXPECT_FALSE(userExists("LastID"));
}

} // namespace
