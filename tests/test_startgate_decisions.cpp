// The loader's decisions and its first-launch window, offscreen, against a real
// registry; the notifier and the configuration program are small scripts that leave
// a mark.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "loader/frmFirstRun.h"
#include "loader/modLoader.h"
#include "platform/boxes/MessageBox.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"
#include "widgets/HelpOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace startgate;
using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// Each test sets registry values, calls modLoader::Main and then reads the traces it left: the
// notifier's mark file, the boxes caught by recorded, and the values in the user key. SetUp gives
// the loader a working notifier and no profile, so a test that wants the notifier branch must set
// ConfNumber first. Tests that need the window go through runWithWindow, which passes true to
// Main; the others pass false and the window's question arrives as a recorded box.
class StartgateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both product keys must exist before a test starts: Main's own write of RunAtStartup
        // comes to nothing when the user key is absent.
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
        // The notifier lies in a folder whose name holds blanks.
        notifier = makeScript("my notifier/notify me", "touch \"$0.ran\"\n");
        // The program paths and the help file are kept in the machine hive, while ConfNumber,
        // RunAtStartup and Disable belong to the user hive.
        setMachine(Settings::NotifyPrg, notifier);
    }

    // The body runs under /bin/sh with "$0" as the script's own path, so touch "$0.ran" leaves its
    // mark beside the script, here "my notifier/notify me.ran". The owner's execute bit is needed,
    // or the loader could not start it.
    QString makeScript(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        writeFile(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void setUser(const char *name, const QString &value)
    {
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, name, value, REG_SZ);
    }
    void setMachine(const char *name, const QString &value)
    {
        vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, name, value, REG_SZ);
    }
    QString user(const char *name)
    {
        const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, name);
        return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
    }
    // The notifier is started without waiting: look for its mark for a while.
    bool notifierRan(int waitMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs) {
            if (QFile::exists(notifier + ".ran"))
                return true;
            QTest::qWait(20);
        }
        // A false answer costs the whole wait, so callers that expect no start pass a shorter one,
        // such as 300 ms.
        return false;
    }

    // Built before SetUp runs, so the keys made there land in the throwaway registry.
    TempRegistry registry;
    QTemporaryDir dir;
    QString notifier;
    testing_support::RecordedBoxes recorded;
};

TEST_F(StartgateTest, ManualIsTheWholeArgumentInAnyCase)
{
    // The argument is compared as a whole and without trimming: a prefix match would let "MANUAL2"
    // through, and trimming would let " MANUAL" through.
    const std::pair<const char *, bool> cases[] = {{"MANUAL", true}, {"manual", true}, {"Manual", true},
        {"MANUAL2", false}, {"MANUAL now", false}, {"", false}, {" MANUAL", false}};
    for (const auto &[arg, manual] : cases)
        EXPECT_EQ(modLoader::bIsManual(arg), manual) << arg;
}

TEST_F(StartgateTest, WithProfilesTheNotifierStartsWhenAskedTo)
{
    struct Case {
        const char *runAtStartup;
        const char *argument;
        bool starts;
    };
    // "1" and "-1" both count as on, "0" and an empty value as off. The manual argument overrides
    // "0", but only when it matches whole, so "0" with "MANUAL2" starts nothing.
    const Case cases[] = {{"1", "", true}, {"-1", "", true}, {"0", "", false}, {"0", "manual", true},
        {"0", "MANUAL2", false}, {"", "", false}};
    // A positive count means that profiles exist, which keeps Main away from the first-launch
    // question.
    setUser(Settings::ConfNumber, "2");
    for (const Case &c : cases) {
        // A mark left by the round before would pass for a start in this one.
        QFile::remove(notifier + ".ran");
        setUser(Settings::RunAtStartup, c.runAtStartup);
        EXPECT_EQ(modLoader::Main(c.argument, false), 0);
        EXPECT_EQ(notifierRan(c.starts ? 3000 : 300), c.starts) << c.runAtStartup << " " << c.argument;
        EXPECT_TRUE(recorded.prompts().isEmpty());
    }
}

TEST_F(StartgateTest, NotifierThatIsNoFileIsNotStarted)
{
    setUser(Settings::ConfNumber, "1");
    setUser(Settings::RunAtStartup, "1");
    // A missing path, a folder and an empty name are all passed over quietly: Main still returns 0
    // and no box appears.
    for (const QString &name : {dir.filePath("missing"), dir.path(), QString()}) {
        setMachine(Settings::NotifyPrg, name);
        EXPECT_EQ(modLoader::Main("", false), 0);
        EXPECT_TRUE(recorded.prompts().isEmpty());
    }
}

TEST_F(StartgateTest, NotifierNameWithBlanksIsOneFileNeverSplit)
{
    setUser(Settings::ConfNumber, "1");
    setUser(Settings::RunAtStartup, "1");
    // Were the name split at its first blank, this program would run instead.
    makeScript("my", "touch \"$0.split\"\n");
    EXPECT_EQ(modLoader::Main("", false), 0);
    EXPECT_TRUE(notifierRan());
    // Checked after the right mark was seen, so a wrongly started "my" has had time to leave its
    // own.
    EXPECT_FALSE(QFile::exists(dir.filePath("my.split")));
}

TEST_F(StartgateTest, WithoutProfilesDisableDecidesUnlessManual)
{
    // ConfNumber is never set here, so there is no profile and Disable decides; with "1" Main ends
    // before its first write.
    setUser(Settings::Disable, "1");
    EXPECT_EQ(modLoader::Main("", false), 0);
    EXPECT_TRUE(recorded.prompts().isEmpty());
    EXPECT_EQ(user(Settings::RunAtStartup), "<missing>"); // nothing written

    // The manual argument goes past Disable: RunAtStartup is written and the question is asked.
    EXPECT_EQ(modLoader::Main("manual", false), 0);
    EXPECT_EQ(user(Settings::RunAtStartup), "1");
    ASSERT_EQ(recorded.prompts().size(), 1); // without a display the window's question goes to the box
    EXPECT_TRUE(recorded.prompts()[0].contains("Run configuration sub-program now?"));

    setUser(Settings::Disable, "0");
    setUser(Settings::ConfNumber, "-3"); // no profile either
    // Without this the prompt of the manual run would be counted again below.
    recorded.clear();
    modLoader::Main("", false);
    EXPECT_EQ(recorded.prompts().size(), 1);
}

TEST_F(StartgateTest, RunAtStartupWriteNeedsTheProductKey)
{
    pw::reg::Key root;
    // The empty path opens the root of the user hive, from which the product key is removed with
    // all it holds. Both calls give 0 on success.
    ASSERT_EQ(pw::reg::Key::open(HKEY_CURRENT_USER, "", pw::reg::KEY_ALL, root), 0);
    ASSERT_EQ(root.deleteTree(Settings::strProductKey), 0);
    // Main must not bring the deleted key back just to store RunAtStartup.
    modLoader::Main("", false);
    EXPECT_EQ(user(Settings::RunAtStartup), "<missing>");
}

// Acts on the first-launch window each time it is shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void(frmFirstRun &, int)> act) : m_act(std::move(act)) { }
    // Counts the shows so far; the value before the increment is the round handed to m_act, so the
    // first show is round 0.
    int shown = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            // The filter sits on the application and sees the events of every object, so the cast
            // keeps shows of buttons, labels and boxes out of the count.
            if (auto *window = qobject_cast<frmFirstRun *>(object)) {
                const int round = shown++;
                // Act once the window is up, outside the show.
                QTimer::singleShot(0, window, [this, window, round] { m_act(*window, round); });
            }
        }
        // Never swallows an event: the window has to receive its own show.
        return false;
    }

private:
    std::function<void(frmFirstRun &, int)> m_act;
};

// Runs Main with the window shown; returns how often the window appeared.
int runWithWindow(const QString &argument, const std::function<void(frmFirstRun &, int)> &act)
{
    ShowWatcher watcher(act);
    qApp->installEventFilter(&watcher);
    // Main waits for the window's answer inside this call, so act must click a button in each
    // round; a round left unanswered would never return.
    modLoader::Main(argument, true);
    qApp->removeEventFilter(&watcher);
    return watcher.shown;
}

TEST_F(StartgateTest, FirstLaunchWindowLooksAsItShould)
{
    frmFirstRun window;
    EXPECT_EQ(window.size(), QSize(427, 203));
    EXPECT_EQ(window.windowTitle(), "Postwarden. First launch!");
    EXPECT_EQ(window.keyYes()->text(), "Yes");
    EXPECT_EQ(window.keyYes()->toolTip(), "Make Postwarden configuration settings now");
    EXPECT_EQ(window.keyCancel()->text(), "No");
    EXPECT_EQ(window.keyCancel()->toolTip(), "Make Postwarden configuration settings later");
    EXPECT_EQ(window.cbStopNotify()->text(), "Do not show this warning window again.");
    // The layout is in twips, 15 to the pixel: 5520 / 15 = 368, 2112 / 15 = 140.8, which rounds to
    // 141, 708 / 15 = 47.2, which gives 47, and 300 / 15 = 20.
    EXPECT_EQ(window.keyYes()->geometry(), QRect(368, 141, 47, 20));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Without a close button the window offers Yes and No as its answers.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Not in the task bar: a tool window (on X11 of the utility type, which task bars skip).
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // The texts fit the controls the layout gives them.
    EXPECT_LT(window.cbStopNotify()->fontMetrics().horizontalAdvance(window.cbStopNotify()->text()),
        window.cbStopNotify()->width() - 16); // room for the box itself
    EXPECT_LE(window.lblMessage()->sizeHint().width(), window.lblMessage()->width());
    EXPECT_LE(window.keyCancel()->fontMetrics().horizontalAdvance("No"), window.keyCancel()->width());
    // No HelpFile value is set yet, so this is the fallback name; the new window two lines below
    // picks up the stored one.
    EXPECT_EQ(window.helpFile(), "Postwarden.chm");
    setMachine(Settings::HelpFile, "Other.chm");
    EXPECT_EQ(frmFirstRun().helpFile(), "Other.chm");
}

TEST_F(StartgateTest, CheckBoxWritesDisableAtEveryClick)
{
    setUser(Settings::Disable, "1");
    // "manual" is needed because Disable "1" would otherwise end Main before any window.
    runWithWindow("manual", [&](frmFirstRun &w, int) {
        EXPECT_TRUE(w.cbStopNotify()->isChecked());
        QTest::mouseClick(w.cbStopNotify(), Qt::LeftButton, {}, QPoint(5, 5));
        // Read while the window is still open, which shows that the value is written by the click
        // itself and not on closing. Unchecking stores "0", checking again stores "1".
        EXPECT_EQ(user(Settings::Disable), "0");
        QTest::mouseClick(w.cbStopNotify(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(user(Settings::Disable), "1");
        w.keyCancel()->click();
    });
}

TEST_F(StartgateTest, YesRunsConfigurationThatCreatesAProfileThenTheNotifierStarts)
{
    // The script changes the registry from another process, so the loader must read ConfNumber
    // again after the program ends; a count remembered from before would bring the window back.
    const QString config = makeScript("setup desk",
        "\"" + programPath("pwreg").toUtf8()
            + "\" add 'HKCU\\Software\\Kestrelby\\Postwarden' /v ConfNumber /d 1 /f >/dev/null\n");
    setMachine(Settings::ConfigPrg, config);
    const int shown = runWithWindow("", [](frmFirstRun &w, int) { w.keyYes()->click(); });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(user(Settings::ConfNumber), "1");
    EXPECT_TRUE(notifierRan()); // RunAtStartup "1" was written before the window
}

TEST_F(StartgateTest, YesWithAProfileButStartupTurnedOffStartsTheNotifierOnlyWhenManual)
{
    // A stand-in for the configuration program (setupdesk is a program of its own):
    // it makes a profile and turns RunAtStartup off, as its user may choose.
    const QByteArray pwreg = "\"" + programPath("pwreg").toUtf8() + "\"";
    const QString config = makeScript("setup desk",
        pwreg + " add 'HKCU\\Software\\Kestrelby\\Postwarden' /v ConfNumber /d 1 /f >/dev/null\n" + pwreg
            + " add 'HKCU\\Software\\Kestrelby\\Postwarden' /v RunAtStartup /d 0 /f >/dev/null\n"
              "touch \"$0.ran\"\n");
    setMachine(Settings::ConfigPrg, config);
    const struct {
        const char *argument;
        bool notifierStarts;
    } cases[] = {{"", false}, {"MANUAL", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        // The configuration script of the round before left ConfNumber at 1, and with a profile no
        // window would appear.
        setUser(Settings::ConfNumber, "0");
        QFile::remove(config + ".ran");
        QFile::remove(notifier + ".ran");
        const int shown = runWithWindow(c.argument, [](frmFirstRun &w, int) { w.keyYes()->click(); });
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(QFile::exists(config + ".ran"));
        // Main wrote "1" before the window and the script then turned it to "0". The value stays
        // "0", and the notifier goes by this later value unless the argument is manual.
        EXPECT_EQ(user(Settings::RunAtStartup), "0");
        EXPECT_EQ(notifierRan(c.notifierStarts ? 3000 : 500), c.notifierStarts);
    }
}

TEST_F(StartgateTest, YesWithoutResultShowsTheWindowAgainAndNoEnds)
{
    const QString config = makeScript("setup", "touch \"$0.ran\"\n");
    setMachine(Settings::ConfigPrg, config);
    // The script makes no profile, so Yes leads back to the window; only No in round 1 ends the
    // loop.
    const int shown = runWithWindow("", [](frmFirstRun &w, int round) {
        if (round == 0)
            w.keyYes()->click();
        else
            w.keyCancel()->click();
    });
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(QFile::exists(config + ".ran"));
    EXPECT_FALSE(notifierRan(300));
}

TEST_F(StartgateTest, ConfigurationThatCannotStartEndsTheWaitAtOnce)
{
    const QString config = dir.filePath("not a program");
    writeFile(config, "no program\n"); // exists, not executable
    setMachine(Settings::ConfigPrg, config);
    // The wait has no bound of its own: were the failed start missed, the window would
    // never come back.
    QElapsedTimer clock;
    // Stays -1 if the window never comes back, which the check for at least 0 below then reports.
    qint64 waited = -1;
    const int shown = runWithWindow("", [&](frmFirstRun &w, int round) {
        if (round == 0) {
            // Runs from just before the click to the next show, so it measures the failed start
            // and the return of the window.
            clock.start();
            w.keyYes()->click();
        } else {
            waited = clock.elapsed();
            w.keyCancel()->click();
        }
    });
    EXPECT_EQ(shown, 2);
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, 3000);
}

TEST_F(StartgateTest, F1OpensTheHelpPageAsTheOtherWindowsDo)
{
    // Through the windows' one opener, which says so when the page cannot be opened.
    setMachine(Settings::HelpFile, "/opt/postwarden/share/postwarden/Postwarden.html");
    std::vector<std::pair<QString, int>> opened;
    const pw::HelpOpener previous
        = pw::setHelpOpener([&](const QString &file, int id) { opened.emplace_back(file, id); });
    frmFirstRun window;
    QTest::keyClick(&window, Qt::Key_F1);
    // Put back before the first ASSERT, which may leave the test early: the opener set above
    // refers to the local list and must not outlive it.
    pw::setHelpOpener(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "/opt/postwarden/share/postwarden/Postwarden.html");
    EXPECT_EQ(opened[0].second, 0); // the page itself
}

} // namespace
