// The programs where there is no display, a display of a chosen platform, or an X
// display inside a Wayland session: run as real processes. Each decides from its
// environment as the user left it and passes on that environment unchanged.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// This test's environment (its registry included) without any display, plus extras.
QProcessEnvironment noDisplay(const QList<QPair<QString, QString>> &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : extra)
        env.insert(name, value);
    return env;
}

// A DISPLAY that names no X server: a stale value after a restart, an ssh session.
QString staleDisplay()
{
    int n = 170;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
        || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
        ++n;
    return QStringLiteral(":%1").arg(n);
}

struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    qint64 elapsedMs = 0;
    QByteArray out;
    QByteArray err;
};

ProgramRun runIn(
    const QProcessEnvironment &env, const QString &program, const QStringList &arguments, int boundMs = 20000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(programPath(program), arguments);
    ProgramRun r;
    if (!p.waitForStarted(10000))
        return r;
    if (!p.waitForFinished(boundMs)) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.elapsedMs = clock.elapsed();
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(WithoutDisplay, WindowProgramsSayTheyNeedOneAndEndAtOnce)
{
    TempRegistry registry;
    TestProfile profile;
    profile.confName = QStringLiteral("Home");
    writeProfile(profile);
    const struct {
        const char *program;
        QStringList arguments;
    } programs[] = {
        {"setupdesk", {}}, {"shunbook", {}}, {"boxglance", {}}, {"boxglance", {"/PROFILE:0"}}, {"newmailpane", {"0"}}};
    const QList<QPair<QString, QString>> environments[] = {
        {},
        {{"QT_QPA_PLATFORM", "xcb"}}, // chosen, but no X display to connect to
        {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":99"}},
        {{"DISPLAY", staleDisplay()}}, // set, but no X server answers
        {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", staleDisplay()}},
        // Chosen platforms whose plugin is missing or cannot start here.
        {{"QT_QPA_PLATFORM", "bogus"}},
        {{"QT_QPA_PLATFORM", "linuxfb"}},
        {{"QT_QPA_PLATFORM", "eglfs"}},
    };
    for (const auto &extra : environments) {
        for (const auto &p : programs) {
            SCOPED_TRACE(std::string(p.program) + " " + p.arguments.join(' ').toStdString() + " "
                + (extra.isEmpty() ? std::string("(nothing set)") : extra[0].second.toStdString()));
            const ProgramRun r = runIn(noDisplay(extra), p.program, p.arguments);
            EXPECT_FALSE(r.crashed) << r.err.constData();
            EXPECT_EQ(r.exitCode, 1) << r.err.constData();
            EXPECT_TRUE(r.err.contains(QByteArray(p.program) + ": needs a display")) << r.err.constData();
            // Within a second where the machine is idle; the bound only catches a wait
            // for ever on a loaded one.
            EXPECT_LT(r.elapsedMs, 10000);
        }
    }
    // The pop-up that could not open wrote nothing.
    EXPECT_EQ(flashValue(Settings::RunClnt, 0), "<missing>");
}

// The notifier's start script leaves its environment in a file.
class StartgateWithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        notifier = dir.filePath("notify");
        writeFile(notifier, "#!/bin/sh\nenv > \"$0.env.part\" && mv \"$0.env.part\" \"$0.env\"\n");
        QFile::setPermissions(notifier, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setInstallationValue(Settings::NotifyPrg, notifier);
    }
    QByteArray notifierEnvironment()
    {
        waitFor([&] { return QFile::exists(notifier + ".env"); }, 10000);
        return readFile(notifier + ".env");
    }

    TempRegistry registry;
    QTemporaryDir dir;
    QString notifier;
};

TEST_F(StartgateWithoutDisplay, StartsTheNotifierWhichGetsTheUsersEnvironment)
{
    TestProfile profile;
    writeProfile(profile);
    setGlobal(Settings::RunAtStartup, "1");
    const struct {
        QList<QPair<QString, QString>> extra;
        const char *platformLine; // QT_QPA_PLATFORM as the notifier sees it; null: unset
    } cases[] = {{{}, nullptr}, {{{"QT_QPA_PLATFORM", "xcb"}}, "QT_QPA_PLATFORM=xcb"},
        {{{"DISPLAY", staleDisplay()}}, nullptr}, {{{"QT_QPA_PLATFORM", "bogus"}}, "QT_QPA_PLATFORM=bogus"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extra.isEmpty() ? "nothing set" : (c.extra[0].first + "=" + c.extra[0].second).toStdString());
        QFile::remove(notifier + ".env");
        const ProgramRun r = runIn(noDisplay(c.extra), "startgate", {});
        EXPECT_FALSE(r.crashed) << r.err.constData();
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        const QByteArray env = notifierEnvironment();
        ASSERT_FALSE(env.isEmpty()) << "the notifier was not started";
        const QList<QByteArray> lines = env.split('\n');
        if (c.platformLine)
            EXPECT_TRUE(lines.contains(c.platformLine)) << env.constData();
        else
            EXPECT_FALSE(env.contains("QT_QPA_PLATFORM")) << env.constData();
        // As the user left it: a stale DISPLAY is passed on, none is added.
        bool displayGiven = false;
        for (const auto &[name, value] : c.extra)
            if (name == "DISPLAY") {
                displayGiven = true;
                EXPECT_TRUE(lines.contains(("DISPLAY=" + value).toUtf8())) << env.constData();
            }
        if (!displayGiven) {
            EXPECT_FALSE(env.contains("DISPLAY=")) << env.constData();
        }
    }
}

TEST_F(StartgateWithoutDisplay, FirstLaunchSaysItsWindowNeedsADisplay)
{
    const ProgramRun r = runIn(noDisplay(), "startgate", {});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("startgate: the first-launch window needs a display")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Run configuration sub-program now?")) << r.err.constData();
    EXPECT_EQ(QFile::exists(notifier + ".env"), false);
}

TEST(WithoutDisplay, NotifierRoundSaysThePopupCannotBeShownAndEnds)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MaildirBuilder box(dir.filePath("Maildir"));
    registerMailProfile(QStringLiteral("Office Mail"), {box.root()});
    box.deliver(box.root(), mailMessage({{"From", "ann@example.org"}, {"Subject", "news"}}, "body\n"), true);
    TestProfile profile;
    profile.serverType = 0; // the Maildir checker
    profile.user = QStringLiteral("Office Mail");
    profile.storeFile = dir.filePath("store");
    profile.knownIDFile = dir.filePath("known");
    profile.request = "";
    writeProfile(profile);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "PopupWin0", "1", REG_SZ);

    const ProgramRun r = runIn(noDisplay(), "pwnotify", {"--once"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString log = QString::fromUtf8(r.out);
    EXPECT_TRUE(log.contains("result: profile 0: 1")) << log.toStdString();
    EXPECT_TRUE(log.contains("popup: profile 0: cannot show the pop-up: neither DISPLAY nor WAYLAND_DISPLAY is set"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("popup: start")) << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith("end")) << log.toStdString();
    EXPECT_EQ(flashValue(Settings::RunClnt, 0), "<missing>");
}

TEST(WithoutDisplay, CheckerBoxGoesToStandardErrorWhenTheChosenPlatformCannotConnect)
{
    TempRegistry registry;
    QTemporaryDir dir;
    TestProfile profile;
    profile.confName = QStringLiteral("Work");
    profile.port = QStringLiteral("1"); // refused: the socket error's box
    profile.user = QStringLiteral("u");
    profile.storeFile = dir.filePath("store");
    writeProfile(profile);
    const QList<QPair<QString, QString>> environments[] = {
        {{"QT_QPA_PLATFORM", "xcb"}},
        {{"DISPLAY", staleDisplay()}}, // set, but no X server answers
        {{"QT_QPA_PLATFORM", "bogus"}},
    };
    for (const auto &extra : environments) {
        SCOPED_TRACE((extra[0].first + "=" + extra[0].second).toStdString());
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, "DoIt0", "1", REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, "MailBox0", "0", REG_SZ);
        const ProgramRun r = runIn(noDisplay(extra), "popsentry", {});
        EXPECT_FALSE(r.crashed) << r.err.constData();
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.contains("10061")) << r.err.constData();
        EXPECT_FALSE(r.err.contains("could not connect to display")) << r.err.constData();
        EXPECT_EQ(flashValue(Settings::MailBox, 0), "-1");
    }
}

// Qt would take its Wayland platform in a Wayland session; with an X display there
// (XWayland) the window goes to X11, where it can stay on top and be placed. Qt's
// Wayland platform is not installed here, so a window that went to Wayland would not
// come up at all.
TEST(XWayland, WindowProgramsUseTheXDisplayInAWaylandSession)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry;
    TestProfile profile;
    profile.confName = QStringLiteral("Session");
    writeProfile(profile);
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-postwarden-test"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    QProcess popup;
    popup.setProcessEnvironment(env);
    popup.start(programPath("newmailpane"), {"0"});
    ASSERT_TRUE(popup.waitForStarted(10000));
    const bool mapped
        = pollWhileRunning(popup, [&] { return x.windowMapped(QStringLiteral("Have a new mail! - [Session]")); });
    signalProgram(popup, SIGTERM);
    popup.waitForFinished(10000);
    EXPECT_TRUE(mapped) << popup.readAllStandardError().constData();
    EXPECT_EQ(popup.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(popup.exitCode(), 0);
}

// A Wayland session without XWayland: a compositor (weston's headless backend, which
// needs no screen) and no DISPLAY. A window goes to the compositor through Qt's Wayland
// plugin; the client's protocol log (WAYLAND_DEBUG) shows its top-level window. Asked to
// end, the program ends, however early in the window's life the signal comes.
class WaylandOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
            GTEST_SKIP() << "weston is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        weston.setProcessEnvironment(noDisplay({{"XDG_RUNTIME_DIR", runtime.path()}}));
        weston.setProcessChannelMode(QProcess::MergedChannels);
        weston.start(QStringLiteral("weston"),
            {"--backend=headless-backend.so", "--socket=" + kSocket, "--idle-time=0", "--no-config"});
        ASSERT_TRUE(weston.waitForStarted(10000));
        const bool listening = pollWhileRunning(weston, [&] { return QFile::exists(runtime.filePath(kSocket)); });
        ASSERT_TRUE(listening) << "weston did not start: " << weston.readAll().constData();
    }
    void TearDown() override
    {
        if (weston.state() == QProcess::NotRunning)
            return;
        weston.terminate();
        if (!weston.waitForFinished(10000)) {
            weston.kill();
            weston.waitForFinished(5000);
        }
    }

    // Runs the program until its log shows a top-level window titled so, then sends it
    // SIGTERM; its whole protocol log. ended tells whether it ended within 15 s.
    QByteArray showThenEnd(QProcess &program, const QString &name, const QByteArray &title, bool &shown, bool &ended)
    {
        program.setProcessEnvironment(noDisplay(
            {{"XDG_RUNTIME_DIR", runtime.path()}, {"WAYLAND_DISPLAY", kSocket}, {"WAYLAND_DEBUG", "client"}}));
        program.start(programPath(name), {});
        if (!program.waitForStarted(10000))
            return "did not start";
        QByteArray err;
        shown = pollWhileRunning(program, [&] {
            err += program.readAllStandardError();
            return err.contains("xdg_toplevel@") && err.contains(".set_title(\"" + title + "\")");
        });
        signalProgram(program, SIGTERM);
        // Read on while it ends: the protocol log would fill the pipe and hold the program.
        QElapsedTimer clock;
        clock.start();
        ended = false;
        while (!ended && clock.elapsed() < 15000) {
            ended = program.waitForFinished(100);
            err += program.readAllStandardError();
        }
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        return err + program.readAllStandardError();
    }

    const QString kSocket = QStringLiteral("wayland-postwarden-test");
    TempRegistry registry;
    QTemporaryDir runtime;
    QProcess weston;
};

TEST_F(WaylandOnly, TheWindowGoesToTheCompositor)
{
    QProcess editor;
    bool shown = false;
    bool ended = false;
    const QByteArray err = showThenEnd(editor, QStringLiteral("shunbook"), "Black list editor", shown, ended);
    EXPECT_TRUE(shown) << err.right(3000).constData();
    EXPECT_FALSE(err.contains("needs a display")) << err.right(3000).constData();
    EXPECT_TRUE(ended);
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);
}

// A checker's box goes there too (nobody answers at the profile's server), and the
// checker ends once the signal has answered it.
TEST_F(WaylandOnly, ACheckersBoxGoesToTheCompositorAndTheCheckerEnds)
{
    TestProfile profile;
    profile.port = QStringLiteral("1"); // nobody answers there
    profile.user = QStringLiteral("nobody");
    profile.storeFile = runtime.filePath(QStringLiteral("store"));
    profile.knownIDFile = runtime.filePath(QStringLiteral("known"));
    writeProfile(profile);
    QProcess checker;
    bool shown = false;
    bool ended = false;
    const QByteArray err = showThenEnd(checker, QStringLiteral("popsentry"), "popsentry", shown, ended);
    EXPECT_TRUE(shown) << err.right(3000).constData();
    EXPECT_TRUE(ended) << err.right(3000).constData();
    EXPECT_EQ(checker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(checker.exitCode(), 0);
}

} // namespace
