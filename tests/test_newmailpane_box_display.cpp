// The pop-up's dangerous-attachment warning on a real display (a private Xvfb server):
// an end signal while the box is open closes box and window, records what was listed
// and ends the program at once; a notifier waiting for that pop-up then ends too.
// Offscreen the box goes to standard error and cannot hold the program, so only a
// display shows this. Skipped where Xvfb is not installed.
#include "test_newmailpane_fixture.h"

#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/PrivateXServer.h"

#include <QProcess>
#include <csignal>

using namespace newmailpane_test;
using testing_support::PrivateXServer;

namespace {

// Waits, bounded, until the display shows a window of that name; false when the
// program ended first.
bool waitForWindow(const PrivateXServer &x, QProcess &program, const QByteArray &name)
{
    return testing_support::pollWhileRunning(program, [&] { return x.windowTree().contains("\"" + name + "\""); });
}

class BoxOnDisplayTest : public PopupFixture {
protected:
    PrivateXServer x;
};

TEST_F(BoxOnDisplayTest, EndSignalDuringTheWarningEndsThePopupWithTheIdsRecorded)
{
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    makeProfile(2, QStringLiteral("Home"), 3,
        {record("<safe@example.org>", "ann@example.org", "first", QDateTime(QDate(2025, 6, 1), QTime(9, 0))),
            record(
                "<tool@example.org>", "bob@example.org", "setup", QDateTime(QDate(2026, 1, 2), QTime(10, 0)), true)});
    setMachine(Settings::ExtWarning, QStringLiteral("1"));

    QProcess popup;
    popup.setProcessEnvironment(x.environment());
    popup.start(testing_support::programPath(QStringLiteral("newmailpane")), {QStringLiteral("2")});
    ASSERT_TRUE(popup.waitForStarted(10000));
    ASSERT_TRUE(waitForWindow(x, popup, "ATTENTION!")) << popup.readAllStandardError().constData();
    EXPECT_EQ(testing_support::readFile(knownFile(2)), "");

    ASSERT_TRUE(testing_support::signalProgram(popup, SIGTERM));
    const bool ended = popup.waitForFinished(15000);
    if (!ended) {
        popup.kill();
        popup.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the pop-up lived on after the first SIGTERM";
    EXPECT_EQ(popup.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(popup.exitCode(), 0);
    EXPECT_EQ(testing_support::readFile(knownFile(2)), "\"<safe@example.org>\"\r\n\"<tool@example.org>\"\r\n");
    EXPECT_EQ(flashValue(Settings::RunClnt, 2), "0");
}

TEST_F(BoxOnDisplayTest, NotifierOnceEndsWhenThePopupIsEndedDuringItsWarning)
{
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    testing_support::MaildirBuilder box(dir.filePath(QStringLiteral("Maildir")));
    testing_support::registerMailProfile(QStringLiteral("Office Mail"), {box.root()});
    box.deliver(box.root(),
        testing_support::mailMessage({{"From", "Ann <ann@example.org>"}, {"Subject", "Tools"}, {"MIME-Version", "1.0"},
                                         {"Content-Type", "multipart/mixed; boundary=\"b1\""}},
            "--b1\nContent-Type: text/plain\n\nSee the attachment.\n--b1\nContent-Type: application/octet-stream\n"
            "Content-Disposition: attachment; filename=\"setup.exe\"\n\nMZ\n--b1--\n"),
        true);
    testing_support::TestProfile profile;
    profile.serverType = 0;
    profile.confName = QStringLiteral("Office");
    profile.user = QStringLiteral("Office Mail");
    profile.checkMode = 1;
    profile.storeFile = storeFile(0);
    profile.knownIDFile = knownFile(0);
    profile.request = QString();
    testing_support::writeProfile(profile);
    setProfile(0, Settings::PopupWin, QStringLiteral("1"));
    setMachine(Settings::ExtList, QStringLiteral("exe"));
    setMachine(Settings::ExtWarning, QStringLiteral("1"));

    QProcess notifier;
    notifier.setProcessEnvironment(x.environment());
    notifier.start(testing_support::programPath(QStringLiteral("pwnotify")), {QStringLiteral("--once")});
    ASSERT_TRUE(notifier.waitForStarted(10000));
    QByteArray log;
    const qint64 popupPid = testing_support::waitForPopupStart(notifier, 0, log, 20000);
    ASSERT_GT(popupPid, 0) << log.constData();
    ASSERT_TRUE(waitForWindow(x, notifier, "ATTENTION!")) << log.constData();

    ASSERT_EQ(::kill(static_cast<pid_t>(popupPid), SIGTERM), 0);
    const bool ended = notifier.waitForFinished(20000);
    if (!ended) {
        ::kill(static_cast<pid_t>(popupPid), SIGKILL);
        notifier.kill();
        notifier.waitForFinished(5000);
    }
    log += notifier.readAllStandardOutput();
    ASSERT_TRUE(ended) << "pwnotify --once still waits for the pop-up:\n" << log.constData();
    EXPECT_EQ(notifier.exitCode(), 0);
    EXPECT_TRUE(log.contains("result: profile 0: 1")) << log.constData();
    EXPECT_TRUE(log.contains("popup: profile 0 closed")) << log.constData();
    EXPECT_TRUE(QString::fromUtf8(log).trimmed().endsWith(QStringLiteral("end"))) << log.constData();
    const QByteArray known = testing_support::readFile(knownFile(0));
    EXPECT_EQ(known.count('\n'), 1) << known.constData();
}

} // namespace
