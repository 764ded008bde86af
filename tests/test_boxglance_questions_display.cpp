// The browser run as a user runs it, on a private Xvfb server driven by xdotool: an end
// signal while its delete question is open deletes nothing and ends the program within
// seconds. Skipped where Xvfb or xdotool is not installed.
#include "support/MaildirCheckerFixture.h"
#include "support/PrivateXServer.h"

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
    // One message in the store and the browser over it; gives the message's id and, in
    // window, the browser's main window.
    QString startOverOneMessage(QRect &window)
    {
        const QString id
            = box.deliver(box.root(), mailMessage({{"From", "a@example.org"}, {"Subject", "one"}}, "Hi\n"), true);
        writeProfile(profile);
        browser.setProcessEnvironment(x.environment());
        browser.start(programPath(QStringLiteral("boxglance")), {QStringLiteral("/PROFILE:0")});
        if (!browser.waitForStarted(10000))
            return {};
        QList<QRect> found;
        pollWhileRunning(browser, [&] { return (found = x.windowRects(kTitle)).size() == 1; });
        if (found.size() != 1) {
            ADD_FAILURE() << browser.readAllStandardError().constData();
            return {};
        }
        window = found[0];
        return id;
    }
    // The message's row, then the delete button beside the others at the bottom right.
    bool pressDelete(const QRect &w)
    {
        const int width = w.width() * 15, height = w.height() * 15;
        return x.click(w.topLeft() + QPoint(60, 120 / 15 + 30))
            && x.click(w.topLeft() + QPoint((width - 360 - 1800 - 744 + 186) / 15, (height - 120 - 372 + 186) / 15));
    }
    const QString kTitle = QStringLiteral("Mailbox contents [CDO: Office]");
    PrivateXServer x;
    QProcess browser;
};

TEST_F(BrowserQuestionOnDisplay, AnEndSignalWhileTheDeleteQuestionIsOpenDeletesNothing)
{
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    QRect w;
    const QString id = startOverOneMessage(w);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(pressDelete(w));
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
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    QRect w;
    const QString id = startOverOneMessage(w);
    ASSERT_FALSE(id.isEmpty());
    const QList<quint32> before = x.windowIds(kTitle);
    ASSERT_TRUE(pressDelete(w));
    QList<QRect> question;
    pollWhileRunning(browser, [&] { return (question = x.windowRects(QStringLiteral("boxglance"))).size() == 1; });
    ASSERT_EQ(question.size(), 1) << "the delete question did not come up";
    const QList<quint32> during = x.windowIds(kTitle);
    // Esc answers No.
    ASSERT_TRUE(x.keysTo(QStringLiteral("boxglance"), {QStringLiteral("Escape")}));
    pollWhileRunning(browser, [&] { return x.windowRects(QStringLiteral("boxglance")).isEmpty(); });
    const QList<quint32> after = x.windowIds(kTitle);
    EXPECT_EQ(before.size(), 1);
    // Leaving the topmost band for the question and coming back changed the flag of
    // the one native window; none was made anew.
    EXPECT_EQ(during, before);
    EXPECT_EQ(after, before);
    EXPECT_EQ(browser.state(), QProcess::Running);
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), id).isEmpty()) << "No deleted the message";
}

} // namespace
