// setupdesk on a real display (a private Xvfb server): the new-profile question of a
// first start as a real modal box over the window, which stays on top meanwhile, an
// end signal while that box waits, and the window placed again when a language change
// widens it. Skipped where Xvfb (or, for keys, xdotool) is not installed.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

std::string text(const QRect &r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+"
        + std::to_string(r.y());
}

TEST(SetupdeskOnDisplay, TheFirstStartQuestionIsARealBoxAndAnEndSignalClosesItAndTheWindow)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry; // no profile: the question comes up
    QTemporaryDir runtime;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), registry.folder());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(programPath(QStringLiteral("setupdesk")), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QByteArray box;
    pollWhileRunning(program, [&] {
        box = x.windowProperties(QStringLiteral("Create new E-Mail configuration"), {QStringLiteral("WM_NAME")});
        return !box.isEmpty();
    });
    const QByteArray window = x.windowProperties(
        QStringLiteral("Postwarden configuration"), {QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_NAME")});
    signalProgram(program, SIGTERM);
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_FALSE(box.isEmpty()) << "the question did not appear";
    // The window stays in the topmost band around this question.
    EXPECT_TRUE(window.contains("_NET_WM_STATE_ABOVE")) << window.constData();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The box took the ended answer (neither wizard nor blank profile), then the window
    // closed as its close box does.
    using namespace modRegistryAccess;
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "Configured").toText(), "-1");
    EXPECT_FALSE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "LastID").isText());
}

TEST(SetupdeskOnDisplay, AWiderLanguageEndsTheWindowAtTheBottomRightAgain)
{
    // A screen that holds the whole window.
    PrivateXServer x(QSize(1024, 768));
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    using namespace modRegistryAccess;
    TempRegistry registry;
    QTemporaryDir runtime;
    QTemporaryDir home;
    // German texts are longer than the English ones: the window grows wider.
    writeFile(home.filePath(QStringLiteral("Deutsch.lng")),
        "ConfigWin_RunAtStartup = \"Postwarden bei jeder Anmeldung am Rechner automatisch starten\"\r\n"
        "ConfigWin_CheckAtStartup = \"Alle Postfaecher gleich nach dem Start des Benachrichtigers auf neue Post "
        "pruefen\"\r\n"
        "ConfigWin_Ok = \"Speichern und schliessen\"\r\n");
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    vRegSetKeyValue(
        HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir, home.path() + QStringLiteral("/"), REG_SZ);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber, QStringLiteral("1"), REG_SZ);
    for (const auto &[k, v] : std::vector<std::pair<const char *, QString>>{{"ProfileID", QStringLiteral("0")},
             {"ConfName", QStringLiteral("Home")}, {"EServType", QStringLiteral("3")},
             {"UserName", QStringLiteral("ann")}, {"ProfileEnabled", QStringLiteral("-1")}})
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(k, 0), v, REG_SZ);

    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), registry.folder());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("TMPDIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(programPath(QStringLiteral("setupdesk")), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString title = QStringLiteral("Postwarden configuration");
    QList<QRect> shown;
    pollWhileRunning(program, [&] { return (shown = x.windowRects(title)).size() == 1; });
    ASSERT_EQ(shown.size(), 1) << program.readAllStandardError().constData();
    // Placed once shown: the place is read back until two reads agree.
    QRect before;
    pollWhileRunning(program, [&] {
        const QList<QRect> now = x.windowRects(title);
        if (now.size() != 1)
            return false;
        const bool settled = now[0] == before;
        before = now[0];
        return settled;
    });
    // Without a window manager the available area is the whole screen and the window
    // has no frame around it.
    const QRect area = x.availableArea();
    ASSERT_FALSE(area.isEmpty());
    ASSERT_TRUE(area.contains(before)) << "at load the window is not inside the screen: " << text(before);
    EXPECT_LT(area.right() - before.right(), 20) << "at load the window is not at the right";
    EXPECT_LT(area.bottom() - before.bottom(), 20) << "at load the window is not at the bottom";

    // The list has the focus; backwards past OK, Help and the two start options (the
    // Exchange ones are off without Exchange profiles) is the language list, where Down
    // chooses the next language ("Deutsch").
    const QPoint inside = before.center();
    QStringList keys;
    for (int i = 0; i < 5; ++i)
        keys << QStringLiteral("shift+Tab");
    keys << QStringLiteral("Down");
    ASSERT_TRUE(x.keys(inside, keys));
    QList<QRect> after;
    pollWhileRunning(program, [&] {
        after = x.windowRects(title);
        return after.size() == 1 && after[0].width() > before.width();
    });
    ASSERT_EQ(after.size(), 1);
    ASSERT_GT(after[0].width(), before.width()) << "the German texts did not widen the window";
    // Its right and bottom edges stay where they were at load, all of it on the screen.
    EXPECT_EQ(after[0].right(), before.right());
    EXPECT_EQ(after[0].bottom(), before.bottom());
    EXPECT_TRUE(area.contains(after[0])) << "left the screen: " << text(after[0]);

    signalProgram(program, SIGTERM);
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    // The close saved the chosen language: it was the one the keys chose.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ExternLang).toText(), "Deutsch");
}

} // namespace
