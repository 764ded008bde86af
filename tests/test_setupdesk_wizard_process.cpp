// The real setupdesk on a fresh registry: the first start asks for the wizard (without
// a display the box takes its default answer, Yes, and says so on standard error), and
// SIGTERM then closes the wizard as Cancel and the window as its close box does.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

QString userValue(const char *name)
{
    const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name));
    return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
}

TEST(SetupdeskWizardProcess, SigtermClosesTheWizardAsCancelThenTheWindowSaves)
{
    TempRegistry registry;
    QProcess setupdesk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    setupdesk.setProcessEnvironment(env);
    setupdesk.start(programPath("setupdesk"), {});
    ASSERT_TRUE(setupdesk.waitForStarted(10000));

    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("profile creating wizard") && clock.elapsed() < 15000) {
        setupdesk.waitForReadyRead(100);
        err += setupdesk.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Do you want to use profile creating wizard?")) << err.toStdString();
    // The wizard opens before the program takes its first event, where the signal waits.
    ASSERT_TRUE(signalProgram(setupdesk, SIGTERM));
    ASSERT_TRUE(setupdesk.waitForFinished(15000));
    EXPECT_EQ(setupdesk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(setupdesk.exitCode(), 0);

    // The window closed without a profile; the wizard wrote nothing.
    EXPECT_EQ(userValue(Settings::Configured), "-1");
    EXPECT_EQ(userValue(Settings::RunAtStartup), "1");
    EXPECT_EQ(userValue(Settings::ConfNumber), "<missing>");
    EXPECT_EQ(userValue(Settings::LastID), "<missing>");
}

} // namespace
