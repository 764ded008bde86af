// The README's recipes, taken from README.md and run as it shows them: in a home folder
// of the test's own, from a folder laid out as the source folder (scripts/ and build/),
// with the built programs first on the PATH as installed ones would be, and with the
// user's own registry or one the user exported.
#include "support/MaildirBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kBuildDir = QFileInfo(QStringLiteral(PW_BIN_DIR)).absolutePath();

// The n-th ```sh block after the first heading line that starts with the heading.
QString readmeBlock(const QString &heading, int n = 0)
{
    const QStringList lines = QString::fromUtf8(readFile(QStringLiteral(PW_SOURCE_DIR "/README.md"))).split('\n');
    int i = 0;
    while (i < lines.size() && !lines[i].startsWith(heading))
        ++i;
    for (; i < lines.size(); ++i) {
        if (lines[i] != QLatin1String("```sh"))
            continue;
        QStringList block;
        for (++i; i < lines.size() && lines[i] != QLatin1String("```"); ++i)
            block << lines[i];
        if (n-- == 0)
            return block.join('\n') + '\n';
    }
    return {};
}

class ReadmeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(home()));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("src")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("tmp")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("run")));
        ASSERT_TRUE(QFile::link(QStringLiteral(PW_SOURCE_DIR "/scripts"), dir.filePath("src/scripts")));
        ASSERT_TRUE(QFile::link(kBuildDir, dir.filePath("src/build")));
        ASSERT_TRUE(QFile::link(QStringLiteral(PW_SOURCE_DIR "/tests"), dir.filePath("src/tests")));
        env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"POSTWARDEN_REGISTRY", "XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "MAILDIR"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", home());
        env.insert("USER", "reader");
        env.insert("TMPDIR", dir.filePath("tmp"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PATH", QStringLiteral(PW_BIN_DIR) + ':' + env.value("PATH"));
        // install.sh and run.sh as a recipe runs them, on the build at hand.
        env.insert("SKIP_DEPS", "1");
        env.insert("SKIP_BUILD", "1");
        env.insert("BUILD_DIR", kBuildDir);
    }

    QString home() const { return dir.filePath("home"); }
    QString userRegistry() const { return home() + "/.config/postwarden/registry"; }
    QString registryFolder() const { return env.value("POSTWARDEN_REGISTRY", userRegistry()); }
    // A registry folder of its own, exported as a user trying things out would.
    void exportThrowawayRegistry() { env.insert("POSTWARDEN_REGISTRY", dir.filePath("throwaway registry")); }

    // Starts the recipe in bash, stopping at the first failing command.
    void start(QProcess &shell, const QString &recipe)
    {
        ASSERT_FALSE(recipe.isEmpty()) << "no such recipe in the README";
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(dir.filePath("src"));
        shell.start("bash", {"-euo", "pipefail", "-c", recipe});
        ASSERT_TRUE(shell.waitForStarted(10000));
    }
    // Output goes to files: a program the recipe leaves running (the notifier) may go on
    // writing after the recipe has ended, and a closed pipe would end it.
    RunResult run(const QString &recipe, const QByteArray &input = {})
    {
        const QString out = dir.filePath(QStringLiteral("recipe%1.out").arg(m_runs));
        const QString err = dir.filePath(QStringLiteral("recipe%1.err").arg(m_runs++));
        QProcess shell;
        shell.setStandardOutputFile(out);
        shell.setStandardErrorFile(err);
        start(shell, recipe);
        shell.write(input);
        shell.closeWriteChannel();
        RunResult r;
        if (!shell.waitForFinished(120000)) {
            shell.kill();
            shell.waitForFinished(5000);
        } else {
            r.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
        }
        r.out = readFile(out);
        r.err = readFile(err);
        return r;
    }
    // One value as pwreg shows it, from the registry the recipes wrote; "<missing>" when
    // there is none.
    QString value(const QString &key, const QString &name)
    {
        QProcess pwreg;
        pwreg.setProcessEnvironment(env);
        pwreg.start(programPath("pwreg"), {"query", key, "/v", name});
        pwreg.waitForFinished(10000);
        if (pwreg.exitCode() != 0)
            return QStringLiteral("<missing>");
        const QString line
            = QString::fromUtf8(pwreg.readAllStandardOutput()).split('\n').filter(QStringLiteral("\t")).value(0);
        return line.section('\t', 2);
    }
    bool keyExists(const QString &key)
    {
        QProcess pwreg;
        pwreg.setProcessEnvironment(env);
        pwreg.start(programPath("pwreg"), {"query", key});
        pwreg.waitForFinished(10000);
        return pwreg.exitCode() == 0;
    }

    QTemporaryDir dir;
    QProcessEnvironment env;

private:
    int m_runs = 0;
};

// The processes whose program is that file: the notifier a recipe left running.
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> pids;
    const QString target = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && !target.isEmpty() && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == target)
            pids << pid;
    }
    return pids;
}

TEST_F(ReadmeTest, RunWithoutProfilesShowsTheDemoWithEveryMark)
{
    const QString recipe = readmeBlock("# Postwarden");
    ASSERT_TRUE(recipe.startsWith("./scripts/run.sh ")) << recipe.toStdString();
    // The first line: run.sh (test.sh, the second, is what runs this test). The demo's
    // server drops its rights and must reach its files: the common temporary folder.
    env.insert("TMPDIR", QDir::tempPath());
    const RunResult r = run(recipe.section('\n', 0, 0) + '\n');
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains("You have no Postwarden profile yet: here is the demo")) << out.toStdString();
    EXPECT_TRUE(out.contains("3 message(s) in the store of profile 0")) << out.toStdString();
    EXPECT_TRUE(out.contains("2 message(s) in the store of profile 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("| Your invoice #20431 |")) << out.toStdString();
    EXPECT_TRUE(out.contains(
        "low importance, attachment, dangerous attachment, text: \"Open the attached program to see the details.\""))
        << out.toStdString();
    EXPECT_TRUE(out.contains("high importance, attachment, text: \"The report is attached; the figures are final.\""))
        << out.toStdString();
    EXPECT_TRUE(out.contains("| high importance |")) << out.toStdString();
    EXPECT_FALSE(out.contains(" 0 bytes")) << out.toStdString(); // a POP3 message's size is unknown
    EXPECT_TRUE(out.contains("popup: profile 0 closed")) << out.toStdString();
    EXPECT_TRUE(out.contains("popup: profile 1 closed")) << out.toStdString();
    EXPECT_TRUE(out.contains("== Demo done")) << out.toStdString();
}

// The recipes that write a profile, with the registry the user has exported or, without
// one, the user's own.
class ReadmeRegistryTest : public ReadmeTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ReadmeTest::SetUp();
        if (GetParam())
            exportThrowawayRegistry();
    }
    void TearDown() override
    {
        // The exported registry alone was written.
        if (GetParam())
            EXPECT_FALSE(QFileInfo::exists(userRegistry()));
        else
            EXPECT_TRUE(QFileInfo(userRegistry() + "/HKEY_CURRENT_USER.db").isFile());
    }
};

INSTANTIATE_TEST_SUITE_P(Registry, ReadmeRegistryTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &test) { return test.param ? "Exported" : "Own"; });

TEST_P(ReadmeRegistryTest, MaildirRecipeMakesAProfileThatTheNotifierChecks)
{
    MaildirBuilder inbox(home() + "/Maildir");
    inbox.deliver(inbox.root(),
        mailMessage({{"From", "ann@example.org"}, {"Subject", "Hello from the Maildir"}}, "See you.\n"), true);

    QProcess shell;
    start(shell, readmeBlock("## Local mail stores"));
    // pwnotify --once waits for the pop-up: closed here as its close box would.
    QByteArray out;
    const qint64 popup = waitForPopupStart(shell, 0, out, 60000);
    if (popup > 0) {
        // Once its start value is written the window is up.
        for (int i = 0; i < 300 && value("HKCU\\Software\\Kestrelby\\Postwarden\\Flash", "RunClnt0") != "0"; ++i)
            QThread::msleep(20);
        ::kill(static_cast<pid_t>(popup), SIGTERM);
    }
    const bool ended = shell.waitForFinished(30000);
    if (!ended) {
        shell.kill();
        shell.waitForFinished(5000);
    }
    out += shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    ASSERT_GT(popup, 0) << out.constData() << err.constData();
    ASSERT_TRUE(ended);
    EXPECT_EQ(shell.exitCode(), 0) << err.constData();
    EXPECT_TRUE(out.contains("start: 1 enabled profile(s), once")) << out.constData();
    EXPECT_TRUE(out.contains("request: profile 0 (Home) -> cdosentry")) << out.constData();
    EXPECT_TRUE(out.contains("result: profile 0: 1")) << out.constData();
    EXPECT_TRUE(QString::fromUtf8(out).trimmed().endsWith("end")) << out.constData();
    const QString profiles = "HKCU\\Software\\Kestrelby\\Postwarden\\Profiles";
    EXPECT_EQ(value(profiles, "UserName0"), "Home Mail");
    EXPECT_EQ(value(profiles, "EServType0"), "0");
    // No installation value is changed.
    EXPECT_FALSE(keyExists("HKLM\\Software\\Kestrelby"));
    // Check mode 1: the pop-up recorded what it listed.
    const QString knownFile = value(profiles, "TMPStorageBis0");
    const QByteArray known = readFile(knownFile);
    EXPECT_EQ(known.count("\r\n"), 1) << known.constData();

    // Everything announced again: the known-ID list emptied, the file kept.
    const RunResult reset = run(readmeBlock("## When something goes wrong"));
    ASSERT_EQ(reset.exitCode, 0) << reset.err.constData();
    EXPECT_TRUE(QFileInfo(knownFile).isFile());
    EXPECT_EQ(QFileInfo(knownFile).size(), 0);
}

TEST_F(ReadmeTest, MaildirRecipeMakesTheMaildirItNeeds)
{
    exportThrowawayRegistry();
    const struct {
        const char *label;
        QString exported; // MAILDIR; empty: not set
        QString made;
        bool notifierRuns; // one left running by an earlier recipe
    } cases[] = {
        {"no Maildir yet", {}, home() + "/Maildir", false},
        {"MAILDIR names another", dir.filePath("my mail"), dir.filePath("my mail"), false},
        {"a notifier runs already", {}, home() + "/Maildir", true},
    };
    const QString mailProfile
        = "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Home Mail";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QDir(registryFolder()).removeRecursively();
        env.remove("MAILDIR");
        if (!c.exported.isEmpty())
            env.insert("MAILDIR", c.exported);
        QProcess running;
        if (c.notifierRuns) {
            running.setProcessEnvironment(env);
            running.setStandardOutputFile(dir.filePath("running.out"));
            running.start(programPath("pwnotify"), {});
            ASSERT_TRUE(running.waitForStarted(10000));
            for (int i = 0; i < 250 && !readFile(dir.filePath("running.out")).contains("start:"); ++i)
                QThread::msleep(20);
        }
        // Nothing new: the notifier's round ends without a pop-up.
        const RunResult r = run(readmeBlock("## Local mail stores"));
        if (c.notifierRuns) {
            EXPECT_TRUE(running.waitForFinished(10000)) << "the recipe left the running notifier";
            if (running.state() != QProcess::NotRunning) {
                running.kill();
                running.waitForFinished(5000);
            }
        }
        ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
        for (const char *sub : {"cur", "new", "tmp"})
            EXPECT_TRUE(QFileInfo(c.made + '/' + sub).isDir()) << sub;
        EXPECT_EQ(value(mailProfile, "Store1"), c.made);
        EXPECT_TRUE(r.out.contains("result: profile 0: 0")) << r.out.constData() << r.err.constData();
        EXPECT_FALSE(r.out.contains("popup:")) << r.out.constData();
    }
}

TEST_P(ReadmeRegistryTest, Pop3RecipeInstallsWritesTheProfileAndStartsTheNotifier)
{
    const RunResult r = run(readmeBlock("### Scripted set-ups: pwdemo-setup"), "s3cret\n");
    // startgate started the installed notifier, which runs on: ended here by its pid.
    const QString notifier = home() + "/.local/bin/pwnotify";
    QList<qint64> running;
    for (int i = 0; i < 250 && running.isEmpty(); ++i) {
        running = processesOf(notifier);
        if (running.isEmpty())
            QThread::msleep(20);
    }
    for (qint64 pid : running)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_EQ(running.size(), 1);
    const QString profiles = "HKCU\\Software\\Kestrelby\\Postwarden\\Profiles";
    EXPECT_EQ(value("HKCU\\Software\\Kestrelby\\Postwarden", "ConfNumber"), "1");
    EXPECT_EQ(value(profiles, "ConfName0"), "Work mail");
    EXPECT_EQ(value(profiles, "INetServer0"), "pop.example.org");
    EXPECT_EQ(value(profiles, "INetPort0"), "110");
    EXPECT_EQ(value(profiles, "UserName0"), "jdoe");
    const QString password = value(profiles, "UserPassword0");
    EXPECT_FALSE(password.isEmpty());
    EXPECT_FALSE(password.contains("s3cret"));
    EXPECT_EQ(value("HKLM\\Software\\Kestrelby\\Postwarden", "NotifyPrg"), notifier);

    const RunResult change = run(readmeBlock("### Scripted set-ups: pwdemo-setup", 1));
    ASSERT_EQ(change.exitCode, 0) << change.err.constData();
    EXPECT_EQ(value(profiles, "WhTime0"), "60");
    EXPECT_EQ(value("HKCU\\Software\\Kestrelby\\Postwarden", "CheckAtStartup"), "1");
}

TEST_F(ReadmeTest, AccountRecipeWritesAMailAccountAndItsDefault)
{
    const RunResult r = run(readmeBlock("### Profiles of your own: setupdesk"));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString manager = "HKCU\\Software\\Microsoft\\Internet Account Manager";
    const QString account = manager + "\\Accounts\\00000001";
    EXPECT_EQ(value(account, "Account Name"), "Work mail");
    EXPECT_EQ(value(account, "POP3 Server"), "pop.example.org");
    EXPECT_EQ(value(account, "POP3 User Name"), "jdoe");
    EXPECT_EQ(value(account, "Connection Type"), "3");
    EXPECT_EQ(value(manager, "Default Mail Account"), "00000001");
}

// The pictures each name of the screenshot script writes.
struct PictureRow {
    const char *name;
    QStringList pictures;
};
const PictureRow kPictureRows[] = {
    {"popup", {"newmailpane.png", "newmailpane-pair.png"}},
    {"setupdesk", {"setupdesk.png"}},
    {"shunbook", {"shunbook.png"}},
    {"wizard", {"wizard-page1.png", "wizard-page7.png"}},
    {"boxglance", {"boxglance.png"}},
};

void PrintTo(const PictureRow &row, std::ostream *os)
{
    *os << row.name;
}

// The screenshot script as the README shows it, and the names it lists for NAME.
const QRegularExpression kScreenshotCommand(
    "`(scripts/screenshot\\.sh) NAME \\[FOLDER\\]` grabs[^.]*NAME\\s+being one of ([^(]*)");

TEST_F(ReadmeTest, ScreenshotScriptNamesAreTheOnesItKnows)
{
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(PW_SOURCE_DIR "/README.md")));
    const QRegularExpressionMatch m = kScreenshotCommand.match(readme);
    ASSERT_TRUE(m.hasMatch());
    QStringList listed;
    for (const QRegularExpressionMatch &name : QRegularExpression("`([a-z]+)`").globalMatch(m.captured(2)))
        listed << name.captured(1);
    QStringList known;
    for (const PictureRow &row : kPictureRows)
        known << QString::fromLatin1(row.name);
    EXPECT_EQ(listed, known);
    // The wizard's section points at the same script for its two pages.
    EXPECT_TRUE(readme.contains("`" + m.captured(1) + " wizard` grabs these two pages again."));
}

class ScreenshotScriptTest : public ReadmeTest, public ::testing::WithParamInterface<PictureRow> { };

TEST_P(ScreenshotScriptTest, WritesTheNamedPictures)
{
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(PW_SOURCE_DIR "/README.md")));
    const QRegularExpressionMatch m = kScreenshotCommand.match(readme);
    ASSERT_TRUE(m.hasMatch());
    // The build at hand has the tests that grab them: a stand-in cmake leaves it as it is
    // (building there would race the other tests). The pictures go to a folder of ours.
    const QString fakeBin = dir.filePath("fakebin");
    writeFile(fakeBin + "/cmake", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(fakeBin + "/cmake", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("PATH", fakeBin + ':' + env.value("PATH"));
    const QString out = dir.filePath("pictures");
    const RunResult r = run("./" + m.captured(1) + ' ' + QString::fromLatin1(GetParam().name) + " \"" + out + "\"\n");
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    for (const QString &picture : GetParam().pictures) {
        const QByteArray png = readFile(out + '/' + picture);
        EXPECT_TRUE(png.startsWith("\x89PNG")) << picture.toStdString();
    }
    // Those pictures and nothing else.
    QStringList written = QDir(out).entryList(QDir::Files);
    QStringList expected = GetParam().pictures;
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected) << r.out.constData();
}

INSTANTIATE_TEST_SUITE_P(Names, ScreenshotScriptTest, ::testing::ValuesIn(kPictureRows),
    [](const ::testing::TestParamInfo<PictureRow> &test) { return std::string(test.param.name); });

TEST_F(ReadmeTest, QueryExampleGivesTheBareValue)
{
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(PW_SOURCE_DIR "/README.md")));
    const QRegularExpressionMatch m = QRegularExpression("`(pwreg query [^`]*\\| cut -f3)`").match(readme);
    ASSERT_TRUE(m.hasMatch());
    ASSERT_EQ(run("pwreg add 'HKCU\\Software\\Kestrelby\\Postwarden' /v ConfNumber /d 2 /f >/dev/null\n").exitCode, 0);
    const RunResult r = run(m.captured(1) + '\n');
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, "2\n");
}

TEST_F(ReadmeTest, UninstallRecipeLeavesNothingOfTheInstallation)
{
    // Both install commands as shown, the second into a throwaway prefix for /opt.
    const QStringList installs = readmeBlock("## Installing").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(installs.size(), 2);
    ASSERT_TRUE(installs[0].startsWith("./scripts/install.sh ")) << installs[0].toStdString();
    ASSERT_TRUE(installs[1].contains(" /opt/postwarden ")) << installs[1].toStdString();
    const QString opt = dir.filePath("opt");
    for (const QString &line : {installs[0], QString(installs[1]).replace("/opt/postwarden", opt)}) {
        const RunResult install = run(line + '\n');
        ASSERT_EQ(install.exitCode, 0) << line.toStdString() << install.err.constData();
    }
    EXPECT_TRUE(QFileInfo(opt + "/bin/startgate").isExecutable());
    const QString prefix = home() + "/.local";
    ASSERT_TRUE(QFile::exists(prefix + "/lib/postwarden/libpwboxes.so"));
    ASSERT_TRUE(QFile::exists(home() + "/.config/autostart/postwarden-startgate.desktop"));
    const QStringList menu{prefix + "/share/applications/postwarden-setupdesk.desktop",
        prefix + "/share/applications/postwarden-boxglance.desktop",
        prefix + "/share/applications/postwarden-shunbook.desktop",
        prefix + "/share/icons/hicolor/scalable/apps/postwarden.svg"};
    for (const QString &file : menu)
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    // With no registry folder of its own, the program alone.
    EXPECT_TRUE(readFile(menu[0]).contains("\nExec=\"" + prefix.toUtf8() + "/bin/setupdesk\"\n"))
        << readFile(menu[0]).constData();
    // The user's notifier, and another registry's, which the recipe must leave alone.
    QProcess notifier;
    notifier.setProcessEnvironment(env);
    notifier.start(prefix + "/bin/pwnotify", {});
    QProcess otherNotifier;
    QProcessEnvironment otherEnv = env;
    otherEnv.insert("POSTWARDEN_REGISTRY", dir.filePath("other registry"));
    otherNotifier.setProcessEnvironment(otherEnv);
    otherNotifier.start(prefix + "/bin/pwnotify", {});
    ASSERT_TRUE(notifier.waitForStarted(10000) && otherNotifier.waitForStarted(10000));
    ASSERT_TRUE(nextLine(notifier, 15000).contains("start:"));
    ASSERT_TRUE(nextLine(otherNotifier, 15000).contains("start:"));

    const QString recipe = readmeBlock("## Installing", 1);
    ASSERT_TRUE(recipe.contains("delete")) << recipe.toStdString();
    const RunResult r = run(recipe);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(notifier.waitForFinished(5000)) << "the notifier runs on";
    EXPECT_EQ(otherNotifier.state(), QProcess::Running);
    signalProgram(otherNotifier, SIGTERM);
    otherNotifier.waitForFinished(5000);
    EXPECT_EQ(QDir(prefix + "/bin").entryList(QDir::Files), QStringList());
    EXPECT_FALSE(QFileInfo::exists(prefix + "/lib/postwarden"));
    EXPECT_FALSE(QFileInfo::exists(prefix + "/share/postwarden"));
    EXPECT_FALSE(QFileInfo::exists(home() + "/.config/autostart/postwarden-startgate.desktop"));
    for (const QString &file : menu)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(keyExists("HKLM\\Software\\Kestrelby"));
    EXPECT_TRUE(keyExists("HKLM\\Software"));
}

} // namespace
