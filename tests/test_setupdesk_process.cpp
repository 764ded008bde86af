// The setupdesk program itself: its first start on an empty registry, a second start
// that ends at once, and the end signals, which close the window as its close box does.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/SingleInstance.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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
    QString lockPathOf()
    {
        return pw::SingleInstance::lockFilePath("setupdesk");
    }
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

} // namespace
