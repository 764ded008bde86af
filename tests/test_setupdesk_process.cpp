// The setupdesk program itself: its first start on an empty registry, a second start
// that ends at once, and the end signals, which close the window as its close box does.
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/SingleInstance.h"
#include "platform/registry/Registry.h"
#include "support/HiveWriteLock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace modRegistryAccess;
using testing_support::programPath;

namespace {

class SetupdeskProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("POSTWARDEN_REGISTRY", registry.folder());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("TMPDIR", runtime.path());
    }

    void start(QProcess &p)
    {
        p.setProcessEnvironment(env);
        p.start(programPath("setupdesk"), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Whether an instance holds the program's lock (it has passed its start).
    bool lockHeld()
    {
        const QString file = lockPathOf();
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
    QString lockPathOf() { return pw::SingleInstance::lockFilePath("setupdesk"); }
    bool waitForLock()
    {
        return testing_support::waitFor([this] { return lockHeld(); }, 15000);
    }

    testing_support::TempRegistry registry;
    QTemporaryDir runtime;
    QProcessEnvironment env;
};

TEST_F(SetupdeskProgram, FirstStartSecondStartAndTheEndSignal)
{
    QProcess first;
    start(first);
    ASSERT_TRUE(waitForLock());

    // A second start ends at once, without a window or a message.
    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().contains("wizard"), false);

    ASSERT_TRUE(testing_support::signalProgram(first, SIGTERM));
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // Without a display the new-profile question took the ended answer: neither the
    // wizard nor a blank profile; the signal then closed the window.
    EXPECT_TRUE(first.readAllStandardError().contains("Do you want to use profile creating wizard?"));
    // Closed without a profile.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "Configured").toText(), "-1");
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "RunAtStartup").toText(), "1");
    EXPECT_FALSE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "LastID").isText());
    EXPECT_FALSE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "ConfNumber").isText());
}

// A lock that can be neither taken nor tested is never taken for free: setupdesk ends
// at once and says why. Before, it ran as if it were alone (two windows saved over each
// other's profiles). Cases: a FIFO at the lock's name, and a second user on a registry
// folder that others can write into (owned by root, mode 0777).
TEST_F(SetupdeskProgram, ALockThatCannotBeUsedEndsItSayingWhy)
{
    const QByteArray why = "cannot make sure that it is the only one running";
    {
        ASSERT_TRUE(QDir().mkpath(registry.folder()));
        ASSERT_EQ(mkfifo(QFile::encodeName(lockPathOf()).constData(), 0600), 0);
        QProcess p;
        start(p);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains(why)) << err.constData();
        EXPECT_TRUE(err.contains("not a plain file")) << err.constData();
        ::unlink(QFile::encodeName(lockPathOf()).constData());
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to start it";
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = testing_support::registryFolderOthersMayWrite(shared.path());
    ASSERT_FALSE(folder.isEmpty());
    QProcessEnvironment other = env;
    other.insert("POSTWARDEN_REGISTRY", folder);
    other.insert("HOME", shared.path());
    other.insert("XDG_RUNTIME_DIR", shared.path());
    other.insert("TMPDIR", shared.path());
    QProcess p;
    p.setProcessEnvironment(other);
    p.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", programPath("setupdesk")});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.contains(why)) << err.constData();
    EXPECT_TRUE(err.contains("owned by another user")) << err.constData();
}

TEST_F(SetupdeskProgram, EndSignalsSaveTheShownProfile)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, "ConfNumber", "1", REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "ConfName0", "Home", REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "ProfileEnabled0", "-1", REG_SZ);
        // An interval a hand edit left too short: the save on closing mends it.
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "WhTime0", "5", REG_SZ);
        vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "INetPort0");
        QProcess p;
        start(p);
        ASSERT_TRUE(waitForLock());
        ASSERT_TRUE(testing_support::signalProgram(p, sig));
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vntProfileValue("WhTime", 0).toText(), "30");
        EXPECT_EQ(vntProfileValue("ConfName", 0).toText(), "Home");
        EXPECT_TRUE(vntProfileValue("INetPort", 0).isText()); // written back, empty
        EXPECT_EQ(vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, "Version").toText(), "");
    }
}

// Two profiles named "Home" and "Work", DefaultExClient "client".
void twoProfiles()
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, "ConfNumber", "2", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, "DefaultExClient", "client", REG_SZ);
    int n = 0;
    for (const char *name : {"Home", "Work"}) {
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered("ProfileID", n),
            QString::number(n + 1), REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered("ConfName", n), name, REG_SZ);
        vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered("ProfileEnabled", n), "-1", REG_SZ);
        ++n;
    }
}

QString product(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, name).toText();
}

// The window's save while another process keeps the hive busy, released a while after
// the save began: nothing of the save is written (neither the global option nor the
// profile), one box says so, and the same save goes through once the hive is free.
// Before, every value was its own write: the ones after the release were saved without
// the ones before.
TEST_F(SetupdeskProgram, SaveRefusedWhileAnotherProcessHoldsTheHiveWritesNothingAndSaysSoOnce)
{
    twoProfiles();
    env.insert("SETUPDESK_SAVER_BUSY_MS", "200");
    QByteArray said;
    {
        testing_support::HiveHeldByAnotherProcess other;
        ASSERT_TRUE(other.held());
        QProcess saver;
        saver.setProcessEnvironment(env);
        saver.start(programPath("setupdesk_saver"), {"once", "Renamed"});
        ASSERT_EQ(testing_support::nextLine(saver, 15000), "saving");
        // Long past one busy wait, well before the end of a wait for each value.
        QThread::msleep(3000);
        EXPECT_TRUE(other.release());
        ASSERT_TRUE(saver.waitForFinished(20000));
        said = saver.readAllStandardOutput();
    }
    EXPECT_EQ(said.count("box "), 1) << said.constData();
    EXPECT_TRUE(said.contains("could not be saved")) << said.constData();
    EXPECT_TRUE(said.contains(Misc::strRegErrorText(pw::reg::ERROR_BUSY).toUtf8())) << said.constData();
    EXPECT_TRUE(said.trimmed().endsWith("saved"));
    EXPECT_EQ(vntProfileValue("ConfName", 0).toText(), "Home");
    EXPECT_EQ(product("DefaultExClient"), "client");
    // Values a save writes that the profile did not have: none was written.
    for (const char *name : {"EServType", "WhTime", "Alarm", "PopupWin", "RunEClient"})
        EXPECT_FALSE(vntProfileValue(name, 0).isText()) << name;

    QProcess saver;
    saver.setProcessEnvironment(env);
    saver.start(programPath("setupdesk_saver"), {"once", "Renamed"});
    ASSERT_TRUE(saver.waitForFinished(20000));
    EXPECT_EQ(saver.readAllStandardOutput(), "saving\nsaved\n");
    EXPECT_EQ(vntProfileValue("ConfName", 0).toText(), "Renamed");
    EXPECT_EQ(product("DefaultExClient"), "Renamed");
    EXPECT_EQ(product("ConfNumber"), "2");
}

// The window saving again and again, killed at random moments: every save writes the
// global option and a profile's name with one text "N<i>", so after any kill the option
// holds the newest text of the two profiles' names (both were saved together or not at
// all). Before, the save was several transactions and a kill could leave the option
// saved without its profile.
TEST_F(SetupdeskProgram, SaveKilledAtRandomMomentsLeavesTheOptionsAndTheProfileTogether)
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 60000);
    const auto round = [](const QString &text) { return text.startsWith('N') ? text.mid(1).toLong() : -1L; };
    int kills = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        twoProfiles();
        QProcess saver;
        saver.setProcessEnvironment(env);
        saver.start(programPath("setupdesk_saver"), {"loop"});
        ASSERT_EQ(testing_support::nextLine(saver, 15000), "saving");
        const int delay = delayUs(random);
        SCOPED_TRACE(delay);
        QThread::usleep(static_cast<unsigned long>(delay));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10000));
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(saver.readAllStandardOutput().contains("box ")) << "a save was refused";
        const QString option = product("DefaultExClient");
        const long newest
            = std::max(round(vntProfileValue("ConfName", 0).toText()), round(vntProfileValue("ConfName", 1).toText()));
        if (newest < 0)
            EXPECT_EQ(option, "client");
        else
            EXPECT_EQ(option, QStringLiteral("N%1").arg(newest));
        if (newest >= 0)
            ++kills;
    }
    // Kills landed while saves were under way, not only before the first.
    EXPECT_GT(kills, 0);
}

} // namespace
