// scripts/install.sh on the build at hand: the installed files and the installation
// values it writes, into a throwaway registry and a prefix with a blank in its name.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// Runs the install script as a child process and then reads back what it left: files under the
// prefix, and registry values through the suite's own access functions. Registry, folders and
// prefix are new for each test. install() sets no registry folder itself, so the script has to
// take it from the inherited environment.
class InstallTest : public ::testing::Test {
protected:
    // The prefix is only named, not created: the script has to make it, and the refusal test
    // relies on its absence.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefix = dir.filePath("pre fix");
    }

    // Installs from the existing build with the desktop folders redirected into the temporary
    // directory, so neither the machine's mail handler nor the user's autostart folder plays a
    // part. If the script does not start or end in time, the result is returned without output.
    RunResult install(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_DATA_DIRS", dir.filePath("nodata"));
        // Applied between the two groups of settings: a caller can replace the data folders above,
        // but not the skip switches, build folder or configuration folder set below.
        for (const QString &name : extra.keys())
            env.insert(name, extra.value(name));
        env.insert("SKIP_DEPS", "1");
        env.insert("SKIP_BUILD", "1");
        // The build folder is the parent of the program folder: absolutePath() drops the last
        // part, so "/b/bin" gives "/b".
        env.insert("BUILD_DIR", QFileInfo(QStringLiteral(PW_BIN_DIR)).absolutePath());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PW_SOURCE_DIR "/scripts/install.sh"), arguments);
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
            return r;
        // A crash is reported as -1, which cannot be confused with the codes 0, 1 and 2 that the
        // tests expect.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Reads a machine-wide installation value as text. An absent one becomes "<missing>", so tests
    // can compare for absence like any other value and a failure message shows it plainly.
    static QString machine(const char *name)
    {
        const RegValue v = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, name);
        return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
    }

    // Lies below the XDG_CONFIG_HOME that install() hands to the script; the two paths must stay
    // in step.
    QString autostartFile() const { return dir.filePath("config/autostart/postwarden-startgate.desktop"); }

    TempRegistry registry;
    QTemporaryDir dir;
    QString prefix;
};

TEST_F(InstallTest, InstallsTheProgramsAndWritesTheInstallationValues)
{
    const RunResult r = install({prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();

    // These six are required of any build, unlike the four in the next loop, which must be
    // installed exactly when the build has them.
    for (const char *program : {"startgate", "pwnotify", "popsentry", "newmailpane", "pwreg", "setupdesk"}) {
        SCOPED_TRACE(program);
        const QFileInfo installed(prefix + "/bin/" + program);
        EXPECT_TRUE(installed.isFile() && installed.isExecutable());
    }
    for (const char *program : {"cdosentry", "xchgsentry", "boxglance", "shunbook"}) { // when this build has them
        SCOPED_TRACE(program);
        EXPECT_EQ(QFileInfo::exists(prefix + "/bin/" + program), QFileInfo::exists(programPath(program)));
    }
    const QString home = prefix + "/share/postwarden/";
    EXPECT_EQ(machine(Settings::HomeDir), home); // the separator at the end: names are appended
    EXPECT_TRUE(QFileInfo(home).isDir());
    EXPECT_EQ(machine(Settings::NotifyPrg), prefix + "/bin/pwnotify");
    EXPECT_EQ(machine(Settings::ConfigPrg), prefix + "/bin/setupdesk");
    EXPECT_EQ(machine(Settings::HelpFile), home + "Postwarden.html");
    EXPECT_TRUE(QFileInfo(home + "Postwarden.html").isFile());
    EXPECT_TRUE(QFileInfo(home + "English.html").isFile()); // setupdesk's help page
    // The default sound of a new profile: a PCM wave file, mono, 16 bits at 22050 Hz.
    const QByteArray chime = readFile(home + "media/chimes.wav");
    // 44 bytes is the size of a plain RIFF header with its format chunk and data chunk header, so
    // the file must hold some sound after it. Fatal, because the checks below read at fixed
    // offsets.
    ASSERT_GT(chime.size(), 44);
    EXPECT_EQ(chime.left(4), "RIFF");
    EXPECT_EQ(chime.mid(8, 8), "WAVEfmt ");
    // The length is passed because the literal contains zero bytes, at which a QByteArray made
    // from the bare literal would end.
    EXPECT_EQ(chime.mid(20, 4), QByteArray("\x01\x00\x01\x00", 4)); // PCM, one channel
    // Little-endian: 22 56 00 00 is 0x5622, which is 22050.
    EXPECT_EQ(chime.mid(24, 4), QByteArray("\x22\x56\x00\x00", 4)); // 22050
    EXPECT_EQ(chime.mid(34, 2), QByteArray("\x10\x00", 2));
    EXPECT_EQ(machine(Settings::ExtWarning), "1");
    EXPECT_EQ(machine(Settings::Version), "<missing>"); // the configuration program's to write

    // Both checks on this set are needed. A single absent mode would still leave four different
    // entries, one of them "<missing>", while two absent ones would fall together and leave three.
    QSet<QString> modes;
    for (int n = 0; n < 4; ++n)
        modes.insert(machine(Settings::numbered(Settings::WorkMode, n).toLatin1().constData()));
    EXPECT_EQ(modes.size(), 4);
    EXPECT_FALSE(modes.contains("<missing>"));
    EXPECT_TRUE(machine("WorkMode3").contains("POP3"));

    // Entries are bare lower-case extensions. A semicolon at either end, or two in a row, would
    // give an empty entry and fail.
    const QStringList extensions = machine(Settings::ExtList).split(';');
    for (const QString &e : extensions)
        EXPECT_TRUE(!e.isEmpty() && !e.contains('.') && e == e.toLower()) << e.toStdString();
    for (const char *dangerous : {"exe", "scr", "js", "vbs", "lnk"})
        EXPECT_TRUE(extensions.contains(dangerous)) << dangerous;

    // The user's own settings stay as they were: none.
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).isEmpty());
    // This run did not pass --autostart, so no entry may appear.
    EXPECT_FALSE(QFileInfo::exists(autostartFile())); // only on request
}

TEST_F(InstallTest, TheMailtoHandlerBecomesTheMessageOpenCommandWhenNoneIsSet)
{
    const QString key = "msgfile\\shell\\open\\command";
    // A mail program in a folder with a blank, named by a desktop entry that is the
    // default mailto handler.
    const QString program = dir.filePath("my mail/mailer");
    writeFile(program, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The program path is quoted because of its blank. The second group has an Exec line of its
    // own, which must not be taken for the main one.
    writeFile(dir.filePath("data/applications/my-mailer.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Mailer\nExec=\"%1\" %u\n"
                       "[Desktop Action compose]\nExec=other %u\n")
            .arg(program)
            .toUtf8());
    // Makes the entry the default mailto handler, in the configuration folder that install()
    // passes on.
    writeFile(
        dir.filePath("config/mimeapps.list"), "[Default Applications]\nx-scheme-handler/mailto=my-mailer.desktop;\n");
    const RunResult r = install({prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();
    // The quotes around the path are kept, and the desktop entry's %u has become %1, the form of
    // the registry command.
    EXPECT_EQ(vntRegQueryValue(HKEY_CLASSES_ROOT, key, "").toText(), "\"" + program + "\" %1");

    // A command already there stays.
    vRegSetKeyValue(HKEY_CLASSES_ROOT, key, "", "\"/usr/bin/kept\" %1", REG_SZ);
    // The same handler is still set up, so an installer that overwrote existing commands would put
    // the mailer back here.
    ASSERT_EQ(install({prefix}).exitCode, 0);
    EXPECT_EQ(vntRegQueryValue(HKEY_CLASSES_ROOT, key, "").toText(), "\"/usr/bin/kept\" %1");
}

// The fixture's data folders hold no desktop entries and its configuration names no default, so a
// mail program installed on the machine cannot be found and the key has to stay empty.
TEST_F(InstallTest, WithoutAMailtoHandlerNoCommandIsWritten)
{
    const RunResult r = install({prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();
    EXPECT_TRUE(vntRegQueryValue(HKEY_CLASSES_ROOT, "msgfile\\shell\\open\\command", "").isEmpty());
}

TEST_F(InstallTest, AutostartEntryRunsTheInstalledStartgateWithTheSameRegistry)
{
    const RunResult r = install({"--autostart", prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();
    const QString entry = QString::fromUtf8(readFile(autostartFile()));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nType=Application\n")) << entry.toStdString();
    // The registry folder is written into the command itself, so the started program uses this
    // registry whatever environment the session gives it. Both parts are quoted, as the prefix
    // contains a blank.
    EXPECT_TRUE(entry.contains(
        QStringLiteral("\nExec=env \"POSTWARDEN_REGISTRY=%1\" \"%2/bin/startgate\"\n").arg(registry.folder(), prefix)))
        << entry.toStdString();

    // A second run over the first changes nothing but what it writes.
    ASSERT_EQ(install({prefix}).exitCode, 0);
    EXPECT_EQ(machine(Settings::NotifyPrg), prefix + "/bin/pwnotify");
    // The second run went without --autostart, which must not remove an entry made earlier.
    EXPECT_TRUE(QFileInfo::exists(autostartFile()));
}

TEST_F(InstallTest, MenuEntriesNameTheInstalledProgramsAndPassTheValidator)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // A missing validator fails the test instead of skipping it, so the tool is a requirement for
    // running these tests.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is missing";
    const RunResult r = install({prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();

    const QString icon = prefix + "/share/icons/hicolor/scalable/apps/postwarden.svg";
    QFile svg(icon);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.attributes().value("viewBox"), QStringLiteral("0 0 64 64"));
    // The reader finds errors only as far as it has read, so the whole file is consumed before
    // hasError() is asked. An error also ends the loop, because atEnd() is then true.
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    int entries = 0;
    for (const char *program : {"setupdesk", "boxglance", "shunbook"}) {
        SCOPED_TRACE(program);
        const QString file = prefix + "/share/applications/postwarden-" + program + ".desktop";
        // Only the programs this build has get an entry.
        ASSERT_EQ(QFileInfo::exists(file), QFileInfo::exists(programPath(program)));
        if (!QFileInfo::exists(file))
            continue;
        ++entries;
        const RunResult check = runProgram(validator, {file});
        EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData();
        // Hints and warnings need not change the exit code, so the validator must also print
        // nothing.
        EXPECT_EQ(check.out + check.err, "") << "hints or warnings";
        const QStringList lines = QString::fromUtf8(readFile(file)).split('\n');
        EXPECT_EQ(lines.value(0), "[Desktop Entry]");
        // The installed program by its absolute path (the prefix has a blank in its name),
        // with this install's registry folder.
        const QString exec = QStringLiteral("Exec=env \"POSTWARDEN_REGISTRY=%1\" \"%2/bin/%3\"")
                                 .arg(registry.folder(), prefix, program);
        // Compared as a whole line, so anything added after the program path would fail too.
        EXPECT_TRUE(lines.contains(exec)) << readFile(file).constData();
        EXPECT_TRUE(QFileInfo(prefix + "/bin/" + program).isExecutable());
        EXPECT_TRUE(lines.contains("Icon=" + icon)) << readFile(file).constData();
        EXPECT_TRUE(lines.contains("Type=Application"));
        EXPECT_TRUE(lines.contains("Terminal=false"));
        // The script also has to report the entry in its output, by full path.
        EXPECT_TRUE(r.out.contains("menu entry: " + file.toUtf8())) << r.out.constData();
    }
    // The loop passes over programs that this build lacks; this makes sure that at least one entry
    // was really checked.
    EXPECT_GE(entries, 1);
}

TEST_F(InstallTest, ValuesOnlyWritesTheValuesAndSaysItInstalledNothing)
{
    // A full installation has to come first, since --values-only refuses a prefix with nothing in
    // it.
    ASSERT_EQ(install({prefix}).exitCode, 0);
    const QString help = prefix + "/share/postwarden/Postwarden.html";
    const QDateTime installed = QFileInfo(help).lastModified();
    // Removing one value shows that the second run writes it again, rather than the first run's
    // value still being there.
    vRegDeleteValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::NotifyPrg);
    const RunResult r = install({"--values-only", prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(machine(Settings::NotifyPrg), prefix + "/bin/pwnotify");
    // The modification time noted before the second run must still be the same on the help page.
    EXPECT_EQ(QFileInfo(help).lastModified(), installed);
    // The two output checks belong together: this message has to appear, and the one that reports
    // a real installation must not.
    EXPECT_TRUE(r.out.contains("nothing installed: the values name the suite in " + prefix.toUtf8()))
        << r.out.constData();
    EXPECT_FALSE(r.out.contains("installed into")) << r.out.constData();
}

TEST_F(InstallTest, RefusalsWriteNothing)
{
    // Code 2 goes with a wrong command line, code 1 with a correct one that cannot be carried out.
    // The misspelled option is intended.
    const struct {
        QStringList arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"--autostrat", prefix}, 2, "unknown option --autostrat"},
        {{prefix, dir.filePath("other")}, 2, "one prefix only"},
        {{"--values-only", prefix}, 1, "nothing is installed in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult r = install(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        // The cases share one fixture, so this also confirms that the next one starts with no
        // prefix.
        EXPECT_FALSE(QFileInfo::exists(prefix));
        EXPECT_EQ(machine(Settings::NotifyPrg), "<missing>");
        EXPECT_FALSE(QFileInfo::exists(autostartFile()));
    }
}

} // namespace

namespace {

TEST(ScriptsHelp, EveryScriptAnswersHelpWithItsUsageAndDoesNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the path is made up here; the folder does not exist, so its appearance would show that
    // a script had begun to build.
    const QString build = dir.filePath(QStringLiteral("build"));
    for (const char *script : {"build", "demo", "install", "test"}) {
        for (const char *help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(script) + " " + help);
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("BUILD_DIR"), build);
            env.insert(QStringLiteral("SKIP_DEPS"), QStringLiteral("1"));
            run.setProcessEnvironment(env);
            // Started through bash, so the scripts' execute permission plays no part in this test.
            run.start(QStringLiteral("bash"),
                {QStringLiteral(PW_SOURCE_DIR "/scripts/") + QString::fromLatin1(script) + QStringLiteral(".sh"),
                    QString::fromLatin1(help)});
            ASSERT_TRUE(run.waitForFinished(30000));
            EXPECT_EQ(run.exitCode(), 0);
            const QByteArray out = run.readAllStandardOutput();
            EXPECT_TRUE(out.contains(QByteArray("scripts/") + script + ".sh")) << out.constData();
            // The usage text may contain no "#", so shell comment lines printed with their signs
            // would fail.
            EXPECT_FALSE(out.contains("#")) << out.constData();
            // Nothing configured or built.
            EXPECT_FALSE(QFileInfo::exists(build));
        }
    }
}

} // namespace
