// SIGTERM, SIGINT and SIGHUP reach the event loop (a window closes as by its close
// box) and the flag a windowless program asks.
#include "platform/core/Ending.h"
#include "platform/process/Process.h"
#include "support/TestSupport.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class Window : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

// Runs the event loop until `done` or at most 10 s.
void runEventLoopUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

// The flag stays set once a signal came, so it is asked in a process of its own.
testing_support::RunResult runProbe(const QStringList &arguments)
{
    return testing_support::runProgram(testing_support::programPath(QStringLiteral("ending_probe")), arguments);
}

TEST(EndingTest, NoRequestBeforeASignal)
{
    const testing_support::RunResult r = runProbe({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0\n");
}

TEST(EndingTest, SignalsReachTheEventLoopAndCloseTheWindow)
{
    pw::EndSignals *receiver = pw::EndSignals::instance();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(pw::EndSignals::instance(), receiver);

    Window window;
    window.show();
    std::vector<int> received;
    bool insideEventLoop = false;
    QObject::connect(receiver, &pw::EndSignals::endRequested, &window, [&](int signalNumber) {
        received.push_back(signalNumber);
        insideEventLoop = QThread::currentThread()->loopLevel() > 0;
        window.close();
    });

    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        const size_t before = received.size();
        window.show();
        ASSERT_EQ(raise(signalNumber), 0);
        // The handler only takes note; the window closes in the event loop.
        EXPECT_EQ(received.size(), before);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(pw::stopRequested());

        runEventLoopUntil([&] { return received.size() > before; });
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back(), signalNumber);
        EXPECT_TRUE(insideEventLoop);
        EXPECT_FALSE(window.isVisible());
    }
    EXPECT_EQ(window.closes, 3);
}

TEST(EndingTest, SignalFromAnotherProcess)
{
    pw::EndSignals *receiver = pw::EndSignals::instance();
    int received = 0;
    QObject context; // ends the connection with the test
    QObject::connect(receiver, &pw::EndSignals::endRequested, &context, [&](int s) { received = s; });

    const pw::process::RunResult r
        = pw::process::run(QStringLiteral("/bin/kill"), {QStringLiteral("-TERM"), QString::number(getpid())});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(pw::stopRequested());
    runEventLoopUntil([&] { return received != 0; });
    EXPECT_EQ(received, SIGTERM);
}

TEST(EndingTest, WindowlessProgramPollsTheFlag)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const testing_support::RunResult r = runProbe({QString::number(signalNumber)});
        // Still alive after the signal, which only set the flag.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "0\n1\n");
    }
}

} // namespace
