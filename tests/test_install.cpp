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
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefix = dir.filePath("pre fix");
    }

    RunResult install(const QStringList &arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKIP_DEPS", "1");
        env.insert("SKIP_BUILD", "1");
        env.insert("BUILD_DIR", QFileInfo(QStringLiteral(PW_BIN_DIR)).absolutePath());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PW_SOURCE_DIR "/scripts/install.sh"), arguments);
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    static QString machine(const char *name)
    {
        const RegValue v = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, name);
        return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
    }

    QString autostartFile() const { return dir.filePath("config/autostart/postwarden-startgate.desktop"); }

    TempRegistry registry;
    QTemporaryDir dir;
    QString prefix;
};

TEST_F(InstallTest, InstallsTheProgramsAndWritesTheInstallationValues)
{
    const RunResult r = install({prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();

    for (const char *program : {"startgate", "pwnotify", "popsentry", "newmailpane", "pwreg"}) {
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
    EXPECT_EQ(machine(Settings::ExtWarning), "1");
    EXPECT_EQ(machine(Settings::Version), "<missing>"); // the configuration program's to write

    QSet<QString> modes;
    for (int n = 0; n < 4; ++n)
        modes.insert(machine(Settings::numbered(Settings::WorkMode, n).toLatin1().constData()));
    EXPECT_EQ(modes.size(), 4);
    EXPECT_FALSE(modes.contains("<missing>"));
    EXPECT_TRUE(machine("WorkMode3").contains("POP3"));

    const QStringList extensions = machine(Settings::ExtList).split(';');
    for (const QString &e : extensions)
        EXPECT_TRUE(!e.isEmpty() && !e.contains('.') && e == e.toLower()) << e.toStdString();
    for (const char *dangerous : {"exe", "scr", "js", "vbs", "lnk"})
        EXPECT_TRUE(extensions.contains(dangerous)) << dangerous;

    // The user's own settings stay as they were: none.
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(autostartFile())); // only on request
}

TEST_F(InstallTest, AutostartEntryRunsTheInstalledStartgateWithTheSameRegistry)
{
    const RunResult r = install({"--autostart", prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();
    const QString entry = QString::fromUtf8(readFile(autostartFile()));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nType=Application\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains(
        QStringLiteral("\nExec=env \"POSTWARDEN_REGISTRY=%1\" \"%2/bin/startgate\"\n").arg(registry.folder(), prefix)))
        << entry.toStdString();

    // A second run over the first changes nothing but what it writes.
    ASSERT_EQ(install({prefix}).exitCode, 0);
    EXPECT_EQ(machine(Settings::NotifyPrg), prefix + "/bin/pwnotify");
    EXPECT_TRUE(QFileInfo::exists(autostartFile()));
}

TEST_F(InstallTest, ValuesOnlyWritesTheValuesAndSaysItInstalledNothing)
{
    ASSERT_EQ(install({prefix}).exitCode, 0);
    const QString help = prefix + "/share/postwarden/Postwarden.html";
    const QDateTime installed = QFileInfo(help).lastModified();
    vRegDeleteValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::NotifyPrg);
    const RunResult r = install({"--values-only", prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(machine(Settings::NotifyPrg), prefix + "/bin/pwnotify");
    EXPECT_EQ(QFileInfo(help).lastModified(), installed);
    EXPECT_TRUE(r.out.contains("nothing installed: the values name the suite in " + prefix.toUtf8()))
        << r.out.constData();
    EXPECT_FALSE(r.out.contains("installed into")) << r.out.constData();
}

TEST_F(InstallTest, RefusalsWriteNothing)
{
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
        EXPECT_FALSE(QFileInfo::exists(prefix));
        EXPECT_EQ(machine(Settings::NotifyPrg), "<missing>");
        EXPECT_FALSE(QFileInfo::exists(autostartFile()));
    }
}

} // namespace
