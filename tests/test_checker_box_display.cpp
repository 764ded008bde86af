// A checker's box on a real display (a private Xvfb server): the box plugin is loaded,
// the box shows as a window instead of going to standard error, and SIGTERM closes it
// so the check still reports. Skipped where Xvfb is not installed.
#include "common/Settings.h"
#include "support/CheckerProfiles.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(CheckerBoxOnDisplay, BoxIsAWindowAndEndSignalClosesIt)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry;
    QTemporaryDir dir;
    TestProfile profile;
    profile.confName = QStringLiteral("Work");
    profile.port = QStringLiteral("1"); // refused: the socket error's box
    profile.user = QStringLiteral("u");
    profile.storeFile = dir.filePath("store");
    writeProfile(profile);

    QProcess checker;
    checker.setProcessEnvironment(x.environment());
    checker.start(programPath("popsentry"), {});
    ASSERT_TRUE(checker.waitForStarted(10000));

    // The box is up once the check waits with its result unwritten and its window exists.
    const bool windowSeen
        = pollWhileRunning(checker, [&] { return x.windowTree().contains("\"popsentry\": (\"popsentry\""); });
    ASSERT_TRUE(windowSeen) << checker.readAllStandardError().constData();
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "<missing>"); // held by the box

    ASSERT_TRUE(signalProgram(checker, SIGTERM));
    ASSERT_TRUE(checker.waitForFinished(15000));
    EXPECT_EQ(checker.exitCode(), 0);
    EXPECT_EQ(flashValue(Settings::MailBox, 0), "-1");
    EXPECT_EQ(flashValue(Settings::DoIt, 0), "0");
    EXPECT_FALSE(checker.readAllStandardError().contains("Error 10061")) << "the box went to standard error";
}

} // namespace
