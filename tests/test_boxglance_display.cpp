// The browser on a real display (a private Xvfb server): its main window and a box of a
// failed read are windows, and SIGTERM while the box is open closes the box and the
// browser. Skipped where Xvfb is not installed.
#include "support/CheckerProfiles.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(BrowserOnDisplay, SigtermWhileTheErrorBoxIsOpenEndsTheBrowser)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry;
    TestProfile profile;
    profile.serverType = 3;
    profile.port = QStringLiteral("1"); // refused: the socket error's box
    profile.user = QStringLiteral("u");
    profile.password = QStringLiteral("p");
    writeProfile(profile);

    QProcess browser;
    browser.setProcessEnvironment(x.environment());
    browser.start(programPath("boxglance"), {QStringLiteral("/PROFILE:0")});
    ASSERT_TRUE(browser.waitForStarted(10000));

    // The box (titled with the program's name) and the main window are up.
    QByteArray tree;
    const bool boxSeen = pollWhileRunning(browser, [&] {
        tree = x.windowTree();
        return tree.contains("\"boxglance\": (\"boxglance\"") && tree.contains("Mailbox contents [POP3: u]");
    });
    ASSERT_TRUE(boxSeen) << tree.constData() << browser.readAllStandardError().constData();
    // Read before the signal: a program that is ending writes its later boxes there.
    EXPECT_FALSE(browser.readAllStandardError().contains("Error 10061")) << "the box went to standard error";

    ASSERT_TRUE(signalProgram(browser, SIGTERM));
    ASSERT_TRUE(browser.waitForFinished(15000));
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);
}

TEST(BrowserOnDisplay, SigtermWhileTheChooserIsOpenEndsTheBrowser)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry;
    for (int n = 0; n < 2; ++n) {
        TestProfile profile;
        profile.number = n;
        profile.serverType = 3;
        writeProfile(profile);
    }
    QProcess browser;
    browser.setProcessEnvironment(x.environment());
    browser.start(programPath("boxglance"), {});
    ASSERT_TRUE(browser.waitForStarted(10000));

    // The chooser, a window of the program, waits for the user.
    QByteArray tree;
    const bool chooserSeen = pollWhileRunning(browser, [&] {
        tree = x.windowTree();
        // Its client area of 2748 x 1320 twips.
        return tree.contains("(\"boxglance\" \"boxglance\")  183x88");
    });
    ASSERT_TRUE(chooserSeen) << tree.constData() << browser.readAllStandardError().constData();
    EXPECT_FALSE(browser.waitForFinished(500));

    ASSERT_TRUE(signalProgram(browser, SIGTERM));
    ASSERT_TRUE(browser.waitForFinished(15000));
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);
}

} // namespace
