// setupdesk's wizard on a real display (a private Xvfb server), for what offscreen
// hides: the first start's question is a window there, not a line on standard error,
// and SIGTERM while it is open must still end the program, without a wizard nobody asked
// for; focus moves as clicks move it, so the term box's rule runs when the box is left,
// and the wizard leaves the topmost band around the file dialog and comes back where it
// was. Skipped where Xvfb is not installed.
#include "test_setupdesk_wizard_fixture.h"

#include "config/ConfigDialogs.h"
#include "support/PrivateXServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace setupdesk;
using namespace testing_support;
using namespace modRegistryAccess;
using namespace wizard_test;

namespace {

bool userValueExists(const char *name)
{
    return !vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name)).isEmpty();
}

TEST(SetupdeskWizardOnDisplay, SigtermDuringTheFirstQuestionEndsTheProgram)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    TempRegistry registry;
    QTemporaryDir runtime;
    QProcessEnvironment env = x.environment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());

    QProcess setupdesk;
    setupdesk.setProcessEnvironment(env);
    setupdesk.start(programPath("setupdesk"), {});
    ASSERT_TRUE(setupdesk.waitForStarted(10000));

    // The question is up once a window of that title exists.
    const bool boxSeen
        = pollWhileRunning(setupdesk, [&] { return x.windowTree().contains("\"Create new E-Mail configuration\""); });
    ASSERT_TRUE(boxSeen) << setupdesk.readAllStandardError().constData();
    EXPECT_FALSE(setupdesk.readAllStandardError().contains("profile creating wizard")) << "the box went to stderr";

    ASSERT_TRUE(signalProgram(setupdesk, SIGTERM));
    const bool ended = setupdesk.waitForFinished(15000);
    if (!ended) {
        setupdesk.kill();
        setupdesk.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "setupdesk still runs after SIGTERM";
    EXPECT_EQ(setupdesk.exitCode(), 0);
    // The window's close ran; no wizard wrote anything.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::Configured).toText(), "-1");
    EXPECT_FALSE(userValueExists(Settings::LastID));
    EXPECT_FALSE(userValueExists(Settings::ConfNumber));
}

// Run by the test below in a process of its own on the private display; ctest does not
// list it (a suite named *Inner is a helper, see tests/CMakeLists.txt).
class WizardOnDisplayInner : public WizardTest {
protected:
    // Notes how the wizard stands while the file dialog is open; answers with a file.
    class WatchingFiles : public pw::FilePicker {
    public:
        explicit WatchingFiles(frmProfileWizard &wizard) : m_wizard(wizard) { }
        bool canShow() const override { return true; }
        QString openFile(QWidget *, const QString &, const QString &) override
        {
            topmostDuringDialog = m_wizard.isTopmost();
            return QStringLiteral("/usr/bin/thunderbird");
        }
        bool topmostDuringDialog = true;

    private:
        frmProfileWizard &m_wizard;
    };
};

TEST_F(WizardOnDisplayInner, FocusAndTheTopmostBand)
{
    if (qEnvironmentVariable("PW_WIZARD_ON_DISPLAY") != "1")
        GTEST_SKIP() << "runs inside SetupdeskWizardOnDisplay.FocusAndTheTopmostBand";
    openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    const QPoint place = wizard->pos();

    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    ASSERT_EQ(page(), 1);
    EXPECT_EQ(QApplication::focusWidget(), button("Command2"));
    combo("cbEServType")->setCurrentIndex(3);
    nextUntil(5);

    auto picker = std::make_unique<WatchingFiles>(*wizard);
    WatchingFiles &watching = *picker;
    auto previous = ConfigDialogs::setFilePicker(std::move(picker));
    QTest::mouseClick(button("keySelectFile"), Qt::LeftButton);
    // Kept until read: the picker given back is the one watched.
    const auto used = ConfigDialogs::setFilePicker(std::move(previous));
    EXPECT_FALSE(watching.topmostDuringDialog);
    EXPECT_TRUE(wizard->isTopmost());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    EXPECT_EQ(wizard->pos(), place);
    EXPECT_EQ(txt("txtTextField1")->text(), "/usr/bin/thunderbird");
    EXPECT_EQ(QApplication::focusWidget(), txt("txtTextField1"));

    nextUntil(7);
    QTest::mouseClick(option("obSleepTime(6)"), Qt::LeftButton);
    QTest::mouseClick(txt("txtTimeLimit"), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), txt("txtTimeLimit"));
    txt("txtTimeLimit")->selectAll();
    QTest::keyClicks(txt("txtTimeLimit"), "12");
    EXPECT_EQ(txt("txtTimeLimit")->text(), "12");
    // Clicking elsewhere on the page leaves the box: the rule runs on the page.
    QTest::mouseClick(option("obSleepTime(6)"), Qt::LeftButton);
    EXPECT_EQ(page(), 7);
    EXPECT_EQ(txt("txtTimeLimit")->text(), "30");
}

TEST(SetupdeskWizardOnDisplay, FocusAndTheTopmostBand)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    QTemporaryDir runtime;
    QProcessEnvironment env = x.environment();
    env.insert("PW_TEST_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("PW_WIZARD_ON_DISPLAY", "1");
    QProcess inner;
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(
        programPath("test_setupdesk_wizard_display"), {"--gtest_filter=WizardOnDisplayInner.FocusAndTheTopmostBand"});
    ASSERT_TRUE(inner.waitForStarted(10000));
    const bool ended = inner.waitForFinished(60000);
    if (!ended)
        inner.kill();
    const QByteArray out = inner.readAll();
    ASSERT_TRUE(ended) << out.constData();
    EXPECT_EQ(inner.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

} // namespace
