// The pop-up's dangerous-attachment warning on a real display (a private Xvfb server):
// an end signal while the box is open closes box and window, records what was listed
// and ends the program at once; a notifier waiting for that pop-up then ends too, and
// logs how the pop-up really ended (closed, or killed by a signal).
// Offscreen the box goes to standard error and cannot hold the program, so only a
// display shows this. Skipped where Xvfb is not installed.
#include "test_newmailpane_fixture.h"

#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/PrivateXServer.h"

#include <QProcess>
#include <csignal>
#include <sys/resource.h>

using namespace newmailpane_test;
using testing_support::PrivateXServer;

namespace {

// Waits, bounded, until the display shows a window of that name; false when the
// program ended first.
bool waitForWindow(const PrivateXServer &x, QProcess &program, const QByteArray &name)
{
    return testing_support::pollWhileRunning(program, [&] { return x.windowTree().contains("\"" + name + "\""); });
}

// Waits, bounded, for pwnotify --once to end once its pop-up has gone; when it does not,
// the pop-up and the notifier are killed. log gets what the notifier wrote meanwhile.
bool waitForNotifierEnd(QProcess &notifier, qint64 popupPid, QByteArray &log)
{
    const bool ended = notifier.waitForFinished(20000);
    if (!ended) {
        ::kill(static_cast<pid_t>(popupPid), SIGKILL);
        notifier.kill();
        notifier.waitForFinished(5000);
    }
    log += notifier.readAllStandardOutput();
    return ended;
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

TEST_F(BoxOnDisplayTest, TheWindowKeepsItsNativeWindowAcrossTheWarning)
{
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    makeProfile(2, QStringLiteral("Home"), 3,
        {record("<tool@example.org>", "bob@example.org", "setup", QDateTime(QDate(2026, 1, 2), QTime(10, 0)), true)});
    setMachine(Settings::ExtWarning, QStringLiteral("1"));

    QProcess popup;
    popup.setProcessEnvironment(x.environment());
    popup.start(testing_support::programPath(QStringLiteral("newmailpane")), {QStringLiteral("2")});
    ASSERT_TRUE(popup.waitForStarted(10000));
    const QString caption = QStringLiteral("Have a new mail! - [Home]");
    // The box is placed over the window once shown: its place is read until two reads
    // agree, so that the keys go where it stays.
    QList<QRect> box;
    QList<QRect> last;
    testing_support::pollWhileRunning(popup, [&] {
        box = x.windowRects(QStringLiteral("ATTENTION!"));
        const bool settled = box.size() == 1 && box == last;
        last = box;
        return settled;
    });
    ASSERT_EQ(box.size(), 1) << popup.readAllStandardError().constData();
    // The window left the topmost band for the box: the same native window.
    const QList<quint32> during = x.windowIds(caption);
    ASSERT_EQ(during.size(), 1);
    ASSERT_TRUE(x.keysTo(QStringLiteral("ATTENTION!"), {QStringLiteral("Return")}));
    const bool closed = testing_support::pollWhileRunning(
        popup, [&] { return x.windowRects(QStringLiteral("ATTENTION!")).isEmpty(); });
    ASSERT_TRUE(closed) << "Return did not close the box";
    // Back in the band: still the same one, shown and never re-made.
    const QList<quint32> after = x.windowIds(caption);
    const QByteArray state = x.windowProperties(caption, {QStringLiteral("_NET_WM_STATE")});
    popup.kill();
    popup.waitForFinished(5000);
    EXPECT_EQ(after, during);
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.constData();
}

struct KeyCase {
    const char *name;
    QStringList keys;
    const char *runClient; // RunClnt<n> once the window is gone
};

class PopupKeysOnDisplay : public BoxOnDisplayTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(PopupKeysOnDisplay, TheKeyboardReachesTheButtons)
{
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    makeProfile(2, QStringLiteral("Home"), 3,
        {record("<a@example.org>", "ann@example.org", "first", QDateTime(QDate(2025, 6, 1), QTime(9, 0))),
            record("<b@example.org>", "bob@example.org", "second", QDateTime(QDate(2025, 6, 2), QTime(9, 0)))});

    QProcess popup;
    popup.setProcessEnvironment(x.environment());
    popup.start(testing_support::programPath(QStringLiteral("newmailpane")), {QStringLiteral("2")});
    ASSERT_TRUE(popup.waitForStarted(10000));
    QList<QRect> window;
    testing_support::pollWhileRunning(
        popup, [&] { return (window = x.windowRects(QStringLiteral("Have a new mail! - [Home]"))).size() == 1; });
    ASSERT_EQ(window.size(), 1) << popup.readAllStandardError().constData();
    // The list has the keyboard at the start.
    ASSERT_TRUE(x.keys(window[0].center(), GetParam().keys));
    const bool ended = popup.waitForFinished(15000);
    if (!ended) {
        popup.kill();
        popup.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the keys " << GetParam().keys.join(' ').toStdString() << " did not close the pop-up";
    EXPECT_EQ(popup.exitCode(), 0);
    EXPECT_EQ(flashValue(Settings::RunClnt, 2), GetParam().runClient);
    // Closed through its unload: the listed ids are recorded.
    EXPECT_EQ(testing_support::readFile(knownFile(2)), "\"<a@example.org>\"\r\n\"<b@example.org>\"\r\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, PopupKeysOnDisplay,
    ::testing::Values(KeyCase{"EscCloses", {QStringLiteral("Escape")}, "0"},
        KeyCase{"TabThenReturnLaunchesTheClient", {QStringLiteral("Tab"), QStringLiteral("Return")}, "1"},
        KeyCase{
            "TabTabThenReturnCloses", {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")}, "0"},
        KeyCase{"TabTabThenSpaceCloses", {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}, "0"}),
    [](const ::testing::TestParamInfo<KeyCase> &test) { return std::string(test.param.name); });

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
    const bool ended = waitForNotifierEnd(notifier, popupPid, log);
    ASSERT_TRUE(ended) << "pwnotify --once still waits for the pop-up:\n" << log.constData();
    EXPECT_EQ(notifier.exitCode(), 0);
    EXPECT_TRUE(log.contains("result: profile 0: 1")) << log.constData();
    EXPECT_TRUE(log.contains("popup: profile 0 closed")) << log.constData();
    EXPECT_TRUE(QString::fromUtf8(log).trimmed().endsWith(QStringLiteral("end"))) << log.constData();
    const QByteArray known = testing_support::readFile(knownFile(0));
    EXPECT_EQ(known.count('\n'), 1) << known.constData();
}

struct PopupEndCase {
    const char *name;
    int signalNumber; // sent to the pop-up; 0: Esc closes it as its user does
    const char *logLine;
};

// The case's name where gtest prints the parameter (ctest's test list).
void PrintTo(const PopupEndCase &c, std::ostream *os)
{
    *os << c.name;
}

class NotifierPopupEnd : public BoxOnDisplayTest, public ::testing::WithParamInterface<PopupEndCase> { };

TEST_P(NotifierPopupEnd, TheLogSaysHowThePopupEnded)
{
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::MaildirBuilder box(dir.filePath(QStringLiteral("Maildir")));
    testing_support::registerMailProfile(QStringLiteral("Office Mail"), {box.root()});
    box.deliver(
        box.root(), testing_support::mailMessage({{"From", "ann@example.org"}, {"Subject", "news"}}, "body\n"), true);
    testing_support::TestProfile profile;
    profile.serverType = 0;
    profile.confName = QStringLiteral("Office");
    profile.user = QStringLiteral("Office Mail");
    profile.storeFile = storeFile(0);
    profile.knownIDFile = knownFile(0);
    profile.request = QString();
    testing_support::writeProfile(profile);
    setProfile(0, Settings::PopupWin, QStringLiteral("1"));

    QProcess notifier;
    QProcessEnvironment env = x.environment();
    // The pop-up is to die of the signal sent: under AddressSanitizer (the sanitizer
    // pass) its own SIGSEGV handler would report the signal and exit instead.
    testing_support::addSanitizerOption(env, QStringLiteral("handle_segv=0"));
    notifier.setProcessEnvironment(env);
    // A pop-up that crashes leaves no core file behind (the limit is inherited).
    notifier.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    notifier.start(testing_support::programPath(QStringLiteral("pwnotify")), {QStringLiteral("--once")});
    ASSERT_TRUE(notifier.waitForStarted(10000));
    QByteArray log;
    const qint64 popupPid = testing_support::waitForPopupStart(notifier, 0, log, 20000);
    ASSERT_GT(popupPid, 0) << log.constData();
    QList<QRect> window;
    testing_support::pollWhileRunning(
        notifier, [&] { return (window = x.windowRects(QStringLiteral("Have a new mail! - [Office]"))).size() == 1; });
    ASSERT_EQ(window.size(), 1) << log.constData();

    if (GetParam().signalNumber != 0)
        ASSERT_EQ(::kill(static_cast<pid_t>(popupPid), GetParam().signalNumber), 0);
    else
        ASSERT_TRUE(x.keysTo(QStringLiteral("Have a new mail! - [Office]"), {QStringLiteral("Escape")}));
    const bool ended = waitForNotifierEnd(notifier, popupPid, log);
    ASSERT_TRUE(ended) << "pwnotify --once still waits for the pop-up:\n" << log.constData();
    EXPECT_EQ(notifier.exitCode(), 0);
    EXPECT_TRUE(log.contains(QByteArray(" popup: ") + GetParam().logLine + "\n")) << log.constData();
    // One line for the one end.
    EXPECT_EQ(log.count("popup: profile 0 "), 1) << log.constData();
    EXPECT_TRUE(QString::fromUtf8(log).trimmed().endsWith(QStringLiteral("end"))) << log.constData();
}

INSTANTIATE_TEST_SUITE_P(Ends, NotifierPopupEnd,
    ::testing::Values(PopupEndCase{"Killed", SIGKILL, "profile 0 ended: signal 9 (Killed)"},
        PopupEndCase{"Crashed", SIGSEGV, "profile 0 ended: signal 11 (Segmentation fault)"},
        PopupEndCase{"Aborted", SIGABRT, "profile 0 ended: signal 6 (Aborted)"},
        PopupEndCase{"EndSignal", SIGTERM, "profile 0 closed (exit status 0)"},
        PopupEndCase{"EscCloses", 0, "profile 0 closed (exit status 0)"}),
    [](const ::testing::TestParamInfo<PopupEndCase> &test) { return std::string(test.param.name); });

} // namespace
