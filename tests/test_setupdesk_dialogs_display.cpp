// setupdesk run as a user runs it, on a private Xvfb server driven by xdotool: dialogs
// and boxes opened over the wizard close without ending the program (the window is
// hidden behind the wizard then), and an end signal while the delete question is open
// deletes nothing and closes the window as its close box does. Skipped where Xvfb or
// xdotool is not installed.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/mailstore/MailStoreProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

const QString kWizardTitle = QStringLiteral("Create new E-Mail configuration");
const QString kPickerTitle = QStringLiteral("Please, select MS Exchange folder for checking...");

// A point of a window, in twips from its client area's corner (15 twips a pixel).
QPoint twipsIn(const QRect &window, int left, int top)
{
    return window.topLeft() + QPoint(left / 15, top / 15);
}

class SetupdeskDialogsOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = x.inputMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(mail.isValid());
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    void start()
    {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), registry.folder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("TMPDIR"), runtime.path());
        program.setProcessEnvironment(env);
        program.start(programPath(QStringLiteral("setupdesk")), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // The shown windows of this title, once there are count of them (or none, for 0),
    // while the program runs.
    QList<QRect> waitForWindows(const QString &title, qsizetype count)
    {
        QList<QRect> rects;
        pollWhileRunning(program, [&] {
            rects = x.windowRects(title);
            return rects.size() == count;
        });
        return rects;
    }

    bool ends()
    {
        const bool ended = program.waitForFinished(15000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        return ended;
    }

    // Two POP3 profiles, "First" (with a message store file, which it gives) and "Second".
    QString storeTwoProfiles()
    {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber, QStringLiteral("2"), REG_SZ);
        const QString storeFile = runtime.path() + QStringLiteral("/pwsA.tmp");
        writeFile(storeFile, "1834E3A\r\n");
        for (int n = 0; n < 2; ++n) {
            const QString name = n == 0 ? QStringLiteral("First") : QStringLiteral("Second");
            for (const auto &[k, v] :
                std::vector<std::pair<const char *, QString>>{{"ProfileID", QString::number(n)}, {"ConfName", name},
                    {"EServType", QStringLiteral("3")}, {"UserName", QStringLiteral("user") + name},
                    {"ProfileEnabled", QStringLiteral("-1")}, {"TMPStorage", n == 0 ? storeFile : QString()}})
                vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(k, n), v, REG_SZ);
        }
        return storeFile;
    }

    static QString value(const char *name)
    {
        return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name)).toText();
    }
    static QString profileValue(const char *name, int n) { return vntProfileValue(name, n).toText(); }

    PrivateXServer x;
    TempRegistry registry;
    QTemporaryDir runtime;
    QTemporaryDir mail;
    QProcess program;
};

TEST_F(SetupdeskDialogsOnDisplay, TheFolderPickerOverTheWizardCancelledThenChosen)
{
    // A mail profile with one store that holds the Inbox and "Projects".
    MaildirBuilder store(mail.path() + QStringLiteral("/work"));
    store.addFolder(QStringLiteral(".Projects"));
    registerMailProfile(QStringLiteral("Office"), {store.root()});
    vRegSetKeyValue(
        HKEY_CURRENT_USER, pw::mailstore::mailProfilesKey, Settings::DefaultProfile, QStringLiteral("Office"), REG_SZ);
    const QString projectsKey = QStringLiteral(".Projects:") + pw::mailstore::storeIdForRoot(store.root());
    start();

    // No profile: the first question; Yes (its default button) opens the wizard.
    QList<QRect> box = waitForWindows(kWizardTitle, 1);
    ASSERT_EQ(box.size(), 1) << program.readAllStandardError().constData();
    ASSERT_TRUE(x.keysTo(kWizardTitle, {QStringLiteral("Return")}));
    QList<QRect> wizard;
    pollWhileRunning(program, [&] {
        wizard = x.windowRects(kWizardTitle);
        return wizard.size() == 1 && wizard[0].size() == QSize(500, 361);
    });
    ASSERT_EQ(wizard.size(), 1);
    const QRect w = wizard[0];
    // "Next >" and the page's folder button (inside the frame at 120, 48).
    const QPoint next = twipsIn(w, 1776 + 1572 / 2, 4992 + 324 / 2);
    const QPoint folderButton = twipsIn(w, 120 + 6432 + 150, 48 + 4410 + 150);

    // Pages 0, 1 (Exchange through CDO), 2 (the default profile "Office"): its name is
    // emptied, and page 4's folder button refuses with a box.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(x.click(next));
    const QPoint nameBox = twipsIn(w, 120 + 2900 + 1734, 48 + 2350 + 150);
    ASSERT_TRUE(x.click(nameBox));
    ASSERT_TRUE(x.keys(nameBox, {QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
    ASSERT_TRUE(x.click(next));
    ASSERT_TRUE(x.click(folderButton));
    const QList<QRect> refusal = waitForWindows(QStringLiteral("setupdesk"), 1);
    ASSERT_EQ(refusal.size(), 1) << "no box for the missing profile name";
    ASSERT_TRUE(x.keys(refusal[0].center(), {QStringLiteral("Return")}));
    EXPECT_TRUE(waitForWindows(QStringLiteral("setupdesk"), 0).isEmpty());
    ASSERT_EQ(program.state(), QProcess::Running) << "the box's close ended the program";
    ASSERT_EQ(x.windowRects(kWizardTitle).size(), 1);
    // Back to page 2, which offers the default profile again, and on to page 4.
    ASSERT_TRUE(x.click(twipsIn(w, 144 + 1548 / 2, 4992 + 324 / 2)));
    ASSERT_TRUE(x.click(next));

    ASSERT_TRUE(x.click(folderButton));
    QList<QRect> picker = waitForWindows(kPickerTitle, 1);
    ASSERT_EQ(picker.size(), 1) << "the folder picker did not open";
    // Esc cancels the picker: the wizard and the program stay.
    ASSERT_TRUE(x.keys(picker[0].center(), {QStringLiteral("Escape")}));
    EXPECT_TRUE(waitForWindows(kPickerTitle, 0).isEmpty());
    ASSERT_EQ(program.state(), QProcess::Running) << "the picker's close ended the program";
    ASSERT_EQ(x.windowRects(kWizardTitle).size(), 1);

    // Again, and this time "Projects" (the tree's last node) is chosen.
    ASSERT_TRUE(x.click(folderButton));
    picker = waitForWindows(kPickerTitle, 1);
    ASSERT_EQ(picker.size(), 1);
    ASSERT_TRUE(x.keys(picker[0].center(), {QStringLiteral("End")}));
    // "Select folder" stands at the picker's lower right corner.
    const QRect p = picker[0];
    ASSERT_TRUE(x.click(p.topLeft() + QPoint((p.width() * 15 - 1920 + 900) / 15, (p.height() * 15 - 492 + 186) / 15)));
    EXPECT_TRUE(waitForWindows(kPickerTitle, 0).isEmpty());
    ASSERT_EQ(program.state(), QProcess::Running) << "the picker's close ended the program";

    // Pages 5, 6, 7, 8, 12 (indication mode 1 has no page 9) and the final page 10,
    // then "Complete!".
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(x.click(next));
    ASSERT_TRUE(x.click(twipsIn(w, 120 + 7500 / 2 - 1308 / 2 + 654, 48 + 3800 + 390)));
    const bool created = pollWhileRunning(program, [&] { return !profileValue("ExFolderID", 0).isEmpty(); });
    ASSERT_TRUE(created) << program.readAllStandardError().constData();
    EXPECT_EQ(profileValue("ExFolderID", 0), projectsKey);
    EXPECT_EQ(profileValue("ExFolder", 0), "Projects");
    EXPECT_EQ(value("ConfNumber"), "1");
    EXPECT_TRUE(waitForWindows(kWizardTitle, 0).isEmpty());
    ASSERT_EQ(program.state(), QProcess::Running) << "the wizard's close ended the program";

    // Only the window's close ends the program.
    ASSERT_TRUE(signalProgram(program, SIGTERM));
    ASSERT_TRUE(ends());
    EXPECT_EQ(program.exitCode(), 0);
}

class SetupdeskDeleteQuestionEnded : public SetupdeskDialogsOnDisplay, public ::testing::WithParamInterface<int> { };

TEST_P(SetupdeskDeleteQuestionEnded, DeletesNothingAndClosesTheWindow)
{
    const QString storeFile = storeTwoProfiles();
    start();
    const QList<QRect> window = waitForWindows(QStringLiteral("Postwarden configuration"), 1);
    ASSERT_EQ(window.size(), 1);
    // The list has the focus; two tabs further is the delete button. Each key waits
    // until the window is mapped and has the keyboard.
    const QPoint inside(window[0].center().x(), 300);
    ASSERT_TRUE(x.keys(inside, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
    const bool asked
        = pollWhileRunning(program, [&] { return x.windowRects(QStringLiteral("setupdesk")).size() == 1; });
    ASSERT_TRUE(asked) << "the delete question did not come up";

    ASSERT_TRUE(signalProgram(program, GetParam()));
    ASSERT_TRUE(ends()) << "still running after the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(value("ConfNumber"), "2");
    EXPECT_EQ(profileValue("ConfName", 0), "First");
    EXPECT_EQ(profileValue("UserName", 0), "userFirst");
    EXPECT_EQ(profileValue("ConfName", 1), "Second");
    EXPECT_EQ(profileValue("TMPStorage", 0), storeFile);
    EXPECT_TRUE(QFileInfo::exists(storeFile));
    // The window closed as its close box does: its unload saved the shown profile,
    // writing the values it lacked.
    EXPECT_TRUE(vntProfileValue("INetPort", 0).isText());
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ExternLang).isText());
}

TEST_F(SetupdeskDialogsOnDisplay, ReturnPressesTheFocusedButton)
{
    storeTwoProfiles();
    start();
    const QList<QRect> window = waitForWindows(QStringLiteral("Postwarden configuration"), 1);
    ASSERT_EQ(window.size(), 1);
    // Two tabs from the list is the delete button; Return presses it as Space does.
    const QPoint inside(window[0].center().x(), 300);
    ASSERT_TRUE(x.keys(inside, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")}));
    QList<QRect> question;
    pollWhileRunning(program, [&] { return (question = x.windowRects(QStringLiteral("setupdesk"))).size() == 1; });
    ASSERT_EQ(question.size(), 1) << "Return did not press the delete button";
    // No.
    ASSERT_TRUE(x.keysTo(QStringLiteral("setupdesk"), {QStringLiteral("Escape")}));
    EXPECT_TRUE(waitForWindows(QStringLiteral("setupdesk"), 0).isEmpty());
    ASSERT_TRUE(signalProgram(program, SIGTERM));
    ASSERT_TRUE(ends());
    EXPECT_EQ(value("ConfNumber"), "2");
    EXPECT_EQ(profileValue("ConfName", 1), "Second");
}

INSTANTIATE_TEST_SUITE_P(EndSignals, SetupdeskDeleteQuestionEnded, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
