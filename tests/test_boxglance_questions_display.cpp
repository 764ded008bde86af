// The browser run as a user runs it, on a private Xvfb server driven by xdotool: an end
// signal while its delete question is open deletes nothing and ends the program within
// seconds. Skipped where Xvfb or xdotool is not installed.
#include "support/MaildirCheckerFixture.h"
#include "support/PrivateXServer.h"

#include <QStandardPaths>
#include <csignal>

using namespace testing_support;

namespace {

class BrowserQuestionOnDisplay : public MaildirCheckerFixture {
protected:
    BrowserQuestionOnDisplay() : MaildirCheckerFixture(QStringLiteral("boxglance"), 0) { }
    void TearDown() override
    {
        if (browser.state() != QProcess::NotRunning) {
            browser.kill();
            browser.waitForFinished(5000);
        }
    }
    PrivateXServer x;
    QProcess browser;
};

TEST_F(BrowserQuestionOnDisplay, AnEndSignalWhileTheDeleteQuestionIsOpenDeletesNothing)
{
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "no xdotool here";
    const QString id
        = box.deliver(box.root(), mailMessage({{"From", "a@example.org"}, {"Subject", "one"}}, "Hi\n"), true);
    writeProfile(profile);
    browser.setProcessEnvironment(x.environment());
    browser.start(programPath(QStringLiteral("boxglance")), {QStringLiteral("/PROFILE:0")});
    ASSERT_TRUE(browser.waitForStarted(10000));
    QList<QRect> window;
    pollWhileRunning(browser,
        [&] { return (window = x.windowRects(QStringLiteral("Mailbox contents [CDO: Office]"))).size() == 1; });
    ASSERT_EQ(window.size(), 1) << browser.readAllStandardError().constData();
    const QRect w = window[0];
    // The message's row, then the delete button beside the others at the bottom right.
    ASSERT_TRUE(x.click(w.topLeft() + QPoint(60, 120 / 15 + 30)));
    const int width = w.width() * 15, height = w.height() * 15;
    ASSERT_TRUE(x.click(w.topLeft() + QPoint((width - 360 - 1800 - 744 + 186) / 15, (height - 120 - 372 + 186) / 15)));
    const bool asked
        = pollWhileRunning(browser, [&] { return x.windowRects(QStringLiteral("boxglance")).size() == 1; });
    ASSERT_TRUE(asked) << "the delete question did not come up";

    ASSERT_TRUE(signalProgram(browser, SIGTERM));
    const bool ended = browser.waitForFinished(10000);
    ASSERT_TRUE(ended) << "still running 10 s after the signal";
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), id).isEmpty()) << "the message was deleted";
}

TEST_F(BrowserQuestionOnDisplay, TheWindowKeepsItsNativeWindowAcrossTheDeleteQuestion)
{
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "no xdotool here";
    const QString id
        = box.deliver(box.root(), mailMessage({{"From", "a@example.org"}, {"Subject", "one"}}, "Hi\n"), true);
    writeProfile(profile);
    browser.setProcessEnvironment(x.environment());
    browser.start(programPath(QStringLiteral("boxglance")), {QStringLiteral("/PROFILE:0")});
    ASSERT_TRUE(browser.waitForStarted(10000));
    const QString title = QStringLiteral("Mailbox contents [CDO: Office]");
    QList<QRect> window;
    pollWhileRunning(browser, [&] { return (window = x.windowRects(title)).size() == 1; });
    ASSERT_EQ(window.size(), 1) << browser.readAllStandardError().constData();
    const QList<quint32> before = x.windowIds(title);
    const QRect w = window[0];
    ASSERT_TRUE(x.click(w.topLeft() + QPoint(60, 120 / 15 + 30)));
    const int width = w.width() * 15, height = w.height() * 15;
    ASSERT_TRUE(x.click(w.topLeft() + QPoint((width - 360 - 1800 - 744 + 186) / 15, (height - 120 - 372 + 186) / 15)));
    QList<QRect> question;
    pollWhileRunning(browser, [&] { return (question = x.windowRects(QStringLiteral("boxglance"))).size() == 1; });
    ASSERT_EQ(question.size(), 1) << "the delete question did not come up";
    const QList<quint32> during = x.windowIds(title);
    // Esc answers No.
    ASSERT_TRUE(x.keys(question[0].center(), {QStringLiteral("Escape")}));
    pollWhileRunning(browser, [&] { return x.windowRects(QStringLiteral("boxglance")).isEmpty(); });
    const QList<quint32> after = x.windowIds(title);
    EXPECT_EQ(before.size(), 1);
    // Leaving the topmost band for the question and coming back changed the flag of
    // the one native window; none was made anew.
    EXPECT_EQ(during, before);
    EXPECT_EQ(after, before);
    EXPECT_EQ(browser.state(), QProcess::Running);
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), id).isEmpty()) << "No deleted the message";
}

} // namespace
