// setupdesk on a real display (a private Xvfb server): the first start's question is a
// window there, not a line on standard error. SIGTERM while it is open answers it with
// its default, Yes, and closes the window as its close box does: the program must then
// end, without a wizard nobody asked for. Skipped where Xvfb is not installed.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

bool userValueExists(const char *name)
{
    return !vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name)).isEmpty();
}

TEST(SetupdeskWizardOnDisplay, SigtermDuringTheFirstQuestionEndsTheProgram)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry;
    QTemporaryDir runtime;
    QProcessEnvironment env = x.environment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());

    QProcess setupdesk;
    setupdesk.setProcessEnvironment(env);
    setupdesk.start(programPath("setupdesk"), {});
    ASSERT_TRUE(setupdesk.waitForStarted(10000));

    // The question is up once a window of that title exists.
    bool boxSeen = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && setupdesk.state() == QProcess::Running && !boxSeen) {
        boxSeen = x.windowTree().contains("\"Create new E-Mail configuration\"");
        if (!boxSeen)
            setupdesk.waitForFinished(50);
    }
    ASSERT_TRUE(boxSeen) << setupdesk.readAllStandardError().constData();
    EXPECT_FALSE(setupdesk.readAllStandardError().contains("profile creating wizard")) << "the box went to stderr";

    ASSERT_EQ(::kill(static_cast<pid_t>(setupdesk.processId()), SIGTERM), 0);
    const bool ended = setupdesk.waitForFinished(15000);
    if (!ended) {
        setupdesk.kill();
        setupdesk.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "setupdesk still runs after SIGTERM";
    EXPECT_EQ(setupdesk.exitCode(), 0);
    // The window's close ran; no wizard wrote anything.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::Configured).toText(), "-1");
    EXPECT_FALSE(userValueExists(Settings::LastID));
    EXPECT_FALSE(userValueExists(Settings::ConfNumber));
}

} // namespace
