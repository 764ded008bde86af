// The first-launch window on a real display (a private Xvfb server): what a task bar
// reads from the window's X11 properties. Skipped where Xvfb is not installed.
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QProcess>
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

} // namespace
