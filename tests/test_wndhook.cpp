// Size limits of a hooked window, on a real widget (offscreen).
#include "widgets/modWndHook.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The hook is state of modWndHook and not of a widget, so it would carry over into the next test.
// TearDown runs after the test's own windows are gone, which means unhooking has to cope with a
// window that no longer exists.
class WndHookTest : public ::testing::Test {
protected:
    void TearDown() override { modWndHook::vUnhookWindow(); }
};

TEST_F(WndHookTest, ResizesAreClampedToTheLimits)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    modWndHook::vHookWindow(&window, 500, 200, 1024, 758);

    struct {
        QSize asked;
        QSize expected;
    } const cases[] = {
        {{100, 100}, {500, 200}},
        {{2000, 2000}, {1024, 758}},
        {{300, 700}, {500, 700}},
        {{1200, 150}, {1024, 200}},
        {{640, 480}, {640, 480}},
        {{500, 200}, {500, 200}},
        {{1024, 758}, {1024, 758}},
    };
    // Width and height are limited separately: 300 x 700 becomes 500 x 700, since 300 is below 500
    // while 700 lies between 200 and 758.
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.asked.width()).arg(c.asked.height()).toStdString());
        window.resize(c.asked);
        EXPECT_EQ(window.size(), c.expected);
    }
}

TEST_F(WndHookTest, StoredLimitsThenHookAndUnhookRestoresTheOldLimits)
{
    QWidget window;
    window.setMinimumSize(50, 60);
    window.resize(300, 300);
    window.show();
    // The second way to hook: the caller fills in the window and the four limits, then calls
    // vHookWindow() without arguments.
    modWndHook::hWndHooked = &window;
    modWndHook::lMinWidth = 200;
    modWndHook::lMinHeight = 150;
    modWndHook::lMaxWidth = 400;
    modWndHook::lMaxHeight = 350;
    modWndHook::vHookWindow();
    modWndHook::vHookWindow(); // hooking twice keeps the limits from before the hook
    window.resize(10, 10);
    EXPECT_EQ(window.size(), QSize(200, 150));
    window.resize(900, 900);
    EXPECT_EQ(window.size(), QSize(400, 350));

    modWndHook::vUnhookWindow();
    // Had the second hook saved the limits again, it would have saved 200 x 150 and this would
    // fail.
    EXPECT_EQ(window.minimumSize(), QSize(50, 60));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.resize(10, 10);
    EXPECT_EQ(window.size(), QSize(50, 60));
    window.resize(900, 900);
    EXPECT_EQ(window.size(), QSize(900, 900));
}

TEST_F(WndHookTest, HookingAnotherWindowReleasesTheFirst)
{
    QWidget first;
    QWidget second;
    modWndHook::vHookWindow(&first, 300, 300, 400, 400);
    modWndHook::vHookWindow(&second, 100, 100, 200, 200);
    first.resize(10, 10);
    // 10 is far below the 300 set for this window, so its limits were lifted by hooking the other
    // one.
    EXPECT_EQ(first.size(), QSize(10, 10));
    second.resize(10, 10);
    EXPECT_EQ(second.size(), QSize(100, 100));
}

TEST_F(WndHookTest, AWindowClosedWhileHookedIsForgotten)
{
    auto window = std::make_unique<QWidget>();
    modWndHook::vHookWindow(window.get(), 100, 100, 200, 200);
    window.reset();
    // The stored window becomes null by itself when the widget is destroyed.
    EXPECT_TRUE(modWndHook::hWndHooked.isNull());
    modWndHook::vUnhookWindow(); // nothing to restore, no crash
    modWndHook::vHookWindow(); // no window stored
}

} // namespace
