// setupdesk on a real display (a private Xvfb server): the new-profile question of a
// first start as a real modal box over the window, which stays on top meanwhile, and an
// end signal while that box waits. Skipped where Xvfb is not installed.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(SetupdeskOnDisplay, TheFirstStartQuestionIsARealBoxAndAnEndSignalClosesItAndTheWindow)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry; // no profile: the question comes up
    QTemporaryDir runtime;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), registry.folder());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(programPath(QStringLiteral("setupdesk")), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QByteArray box;
    pollWhileRunning(program, [&] {
        box = x.windowProperties(QStringLiteral("Create new E-Mail configuration"), {QStringLiteral("WM_NAME")});
        return !box.isEmpty();
    });
    const QByteArray window = x.windowProperties(
        QStringLiteral("Postwarden configuration"), {QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_NAME")});
    signalProgram(program, SIGTERM);
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_FALSE(box.isEmpty()) << "the question did not appear";
    // The window stays in the topmost band around this question.
    EXPECT_TRUE(window.contains("_NET_WM_STATE_ABOVE")) << window.constData();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The box took the ended answer (neither wizard nor blank profile), then the window
    // closed as its close box does.
    using namespace modRegistryAccess;
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "Configured").toText(), "-1");
    EXPECT_FALSE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "LastID").isText());
}

} // namespace
