// The first-launch window on a real display (a private Xvfb server): what a task bar
// reads from the window's X11 properties. Skipped where Xvfb is not installed.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(StartgateOnDisplay, FirstLaunchWindowIsAUtilityWindowThatTaskBarsSkip)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry; // no profile: the window comes up
    QProcess loader;
    loader.setProcessEnvironment(x.environment());
    loader.start(programPath("startgate"), {});
    ASSERT_TRUE(loader.waitForStarted(10000));
    // Read once the window is mapped: before that it may exist without its state.
    const QString title = QStringLiteral("Postwarden. First launch!");
    const bool mapped = pollWhileRunning(loader, [&] { return x.windowMapped(title); });
    const QByteArray properties = mapped
        ? x.windowProperties(title, {QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_STATE")})
        : QByteArray();
    loader.kill();
    loader.waitForFinished(5000);
    ASSERT_FALSE(properties.isEmpty()) << "the window did not appear";
    // The first type is the one a window manager and a task bar go by.
    EXPECT_TRUE(properties.contains("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY"))
        << properties.constData();
    EXPECT_TRUE(properties.contains("_NET_WM_STATE_ABOVE")) << properties.constData();
}

// Where the end signal comes: after a box was shown and answered, while a box is
// open, or while the configuration program runs with the window hidden.
enum class SignalAt { AfterABox, DuringABox, WhileConfiguring };

struct EndCase {
    const char *name;
    SignalAt at;
    int signalNumber;
};

class StartgateEndSignal : public ::testing::TestWithParam<EndCase> { };

TEST_P(StartgateEndSignal, EndsTheFirstLaunchWindowAsNo)
{
    PrivateXServer x;
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    TempRegistry registry; // no profile: the window comes up
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using namespace modRegistryAccess;
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    // F1 names a page that does not exist: a box says so.
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HelpFile,
        dir.filePath(QStringLiteral("missing.html")), REG_SZ);
    // A configuration program that makes no profile and takes its time.
    const QString configure = dir.filePath(QStringLiteral("configure"));
    writeFile(configure, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(configure, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::ConfigPrg, configure, REG_SZ);

    QProcess loader;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), registry.folder());
    loader.setProcessEnvironment(env);
    loader.start(programPath("startgate"), {});
    ASSERT_TRUE(loader.waitForStarted(10000));
    const QString title = QStringLiteral("Postwarden. First launch!");
    QList<QRect> window;
    pollWhileRunning(loader, [&] { return (window = x.windowRects(title)).size() == 1; });
    ASSERT_EQ(window.size(), 1) << loader.readAllStandardError().constData();
    const QRect w = window[0];

    if (GetParam().at == SignalAt::WhileConfiguring) {
        // "Yes" (5520, 2112; 708 x 300 twips): the window hides while the program runs.
        ASSERT_TRUE(x.click(w.topLeft() + QPoint((5520 + 354) / 15, (2112 + 150) / 15)));
        ASSERT_TRUE(pollWhileRunning(loader, [&] { return !x.windowMapped(title); }));
    } else {
        ASSERT_TRUE(x.keys(w.center(), {QStringLiteral("F1")}));
        QList<QRect> box;
        pollWhileRunning(loader, [&] { return (box = x.windowRects(QStringLiteral("startgate"))).size() == 1; });
        ASSERT_EQ(box.size(), 1) << "no box for the missing help page";
        if (GetParam().at == SignalAt::AfterABox) {
            ASSERT_TRUE(x.keysTo(QStringLiteral("startgate"), {QStringLiteral("Return")}));
            ASSERT_TRUE(pollWhileRunning(loader, [&] { return x.windowRects(QStringLiteral("startgate")).isEmpty(); }));
        }
    }

    ASSERT_TRUE(signalProgram(loader, GetParam().signalNumber));
    const bool ended = loader.waitForFinished(15000);
    if (!ended) {
        loader.kill();
        loader.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the first-launch window outlived the signal";
    EXPECT_EQ(loader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(loader.exitCode(), 0);
    // "No": nothing was written but the loader's own first write.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::RunAtStartup).toText(), "1");
    EXPECT_FALSE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::Disable).isText());
}

INSTANTIATE_TEST_SUITE_P(Signals, StartgateEndSignal,
    ::testing::Values(EndCase{"TermAfterABox", SignalAt::AfterABox, SIGTERM},
        EndCase{"IntAfterABox", SignalAt::AfterABox, SIGINT}, EndCase{"TermDuringABox", SignalAt::DuringABox, SIGTERM},
        EndCase{"TermWhileConfiguring", SignalAt::WhileConfiguring, SIGTERM},
        EndCase{"IntWhileConfiguring", SignalAt::WhileConfiguring, SIGINT}),
    [](const ::testing::TestParamInfo<EndCase> &test) { return std::string(test.param.name); });

} // namespace
