// One notifier per registry, on real processes: a second one ends at once saying so,
// "--once" takes the same lock, "--stop" ends the holder of its own registry's lock and
// no other process, and the loader run again and again leaves one notifier.
#include "common/Settings.h"
#include "platform/core/RegistryFolderLock.h"
#include "support/CheckerProfiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

using namespace testing_support;

namespace {

const QString kLock = QStringLiteral("pwnotify");

// A notifier daemon on the current registry, started as the user would.
class Daemon {
public:
    explicit Daemon(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(env);
        m_process.start(programPath("pwnotify"), {});
    }
    ~Daemon()
    {
        if (m_process.state() != QProcess::NotRunning) {
            signalProgram(m_process, SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
    // Its log's first line says it has started (and so holds the lock).
    bool started() { return m_process.waitForStarted(10000) && nextLine(m_process, 15000).contains("start:"); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// The running processes of this build's notifier on the registry folder.
int notifiersOn(const QString &registryFolder)
{
    const QByteArray exe = QFile::encodeName(QFileInfo(programPath("pwnotify")).canonicalFilePath());
    const QByteArray mark = "POSTWARDEN_REGISTRY=" + QFile::encodeName(registryFolder);
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (!pid.toInt())
            continue;
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).toLocal8Bit() != exe)
            continue;
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!status.open(QIODevice::ReadOnly) || status.readAll().contains(") Z "))
            continue; // ended, not reaped yet
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            ++count;
    }
    return count;
}

bool processRuns(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    return status.open(QIODevice::ReadOnly) && !status.readAll().contains(") Z ");
}

// A process this test did not start itself, ended when the test ends.
struct KillAtEnd {
    pid_t pid;
    ~KillAtEnd()
    {
        if (pid > 0 && processRuns(pid))
            ::kill(pid, SIGKILL);
    }
};

TEST(OneNotifier, ASecondNotifierEndsAtOnceSayingSo)
{
    TempRegistry registry;
    Daemon first;
    ASSERT_TRUE(first.started());
    const qint64 holder = first.process().processId();
    EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(kLock), holder);
    for (const QStringList &arguments : {QStringList{}, QStringList{"--once"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const RunResult second = runProgram(programPath("pwnotify"), arguments, 15000);
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_TRUE(second.err.contains("pwnotify: a notifier already runs on the registry "
            + QFile::encodeName(registry.folder()) + " (process " + QByteArray::number(holder) + ")"))
            << second.err.constData();
        EXPECT_EQ(second.out, "") << "the second one did something";
    }
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(OneNotifier, StopEndsTheNotifierOfItsOwnRegistryOnly)
{
    TempRegistry other;
    QProcessEnvironment otherEnv = QProcessEnvironment::systemEnvironment();
    Daemon otherDaemon(otherEnv);
    ASSERT_TRUE(otherDaemon.started());

    TempRegistry registry;
    Daemon daemon;
    ASSERT_TRUE(daemon.started());
    const RunResult stop = runProgram(programPath("pwnotify"), {"--stop"}, 20000);
    EXPECT_EQ(stop.exitCode, 0) << stop.err.constData();
    EXPECT_TRUE(stop.err.contains("has ended")) << stop.err.constData();
    // Ended by the time --stop returned: its lock is free.
    EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(kLock), 0);
    EXPECT_TRUE(daemon.process().waitForFinished(5000));
    // It ended as asked, saying so, not killed by the signal.
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.process().exitCode(), 0);
    const QByteArray log = daemon.process().readAllStandardOutput();
    EXPECT_TRUE(log.trimmed().endsWith(" end")) << log.constData();
    EXPECT_EQ(otherDaemon.process().state(), QProcess::Running);

    // Nothing left to stop on this registry: said, and nothing is signalled.
    const RunResult again = runProgram(programPath("pwnotify"), {"--stop"}, 20000);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains("no notifier runs")) << again.err.constData();
    EXPECT_EQ(otherDaemon.process().state(), QProcess::Running);
}

TEST(OneNotifier, StopSignalsNoProcessWhoseIdWasLeftInAFreeLockFile)
{
    TempRegistry registry;
    QProcess bystander;
    bystander.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(bystander.waitForStarted(5000));
    const QString path = pw::RegistryFolderLock::pathFor(kLock);
    ASSERT_FALSE(path.isEmpty());
    writeFile(path, QByteArray::number(bystander.processId()) + "\n");

    const RunResult stop = runProgram(programPath("pwnotify"), {"--stop"}, 20000);
    EXPECT_EQ(stop.exitCode, 0) << stop.err.constData();
    EXPECT_TRUE(stop.err.contains("no notifier runs")) << stop.err.constData();
    EXPECT_FALSE(bystander.waitForFinished(300)) << "the bystander was signalled";
    signalProgram(bystander, SIGKILL);
    bystander.waitForFinished(5000);
}

TEST(OneNotifier, TheLoaderRunFourTimesLeavesOneNotifier)
{
    TempRegistry registry;
    TestProfile profile;
    profile.request = "";
    writeProfile(profile);
    setGlobal(Settings::RunAtStartup, "1");
    setInstallationValue(Settings::NotifyPrg, programPath("pwnotify"));
    for (int run = 0; run < 4; ++run) {
        const RunResult r = runProgram(programPath("startgate"), {}, 15000);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }
    // Each run has started a notifier by the time it ends; the later ones end at once.
    pid_t holder = 0;
    const bool one = waitFor(
        [&] {
            holder = pw::RegistryFolderLock::holderProcessId(kLock);
            return holder > 0 && notifiersOn(registry.folder()) == 1;
        },
        15000);
    EXPECT_TRUE(one) << notifiersOn(registry.folder()) << " notifiers";
    // Detached from this test: never left running, whatever fails below.
    const KillAtEnd cleanup{holder};
    const RunResult stop = runProgram(programPath("pwnotify"), {"--stop"}, 20000);
    EXPECT_EQ(stop.exitCode, 0) << stop.err.constData();
    EXPECT_TRUE(waitFor([&] { return holder == 0 || !processRuns(holder); }, 5000));
    EXPECT_EQ(notifiersOn(registry.folder()), 0);
}

// A holder that ignores the signal: --stop waits its time and then says so, and no
// more. (flock(1) holds the lock; the shell it runs writes its id and ignores SIGTERM.)
TEST(OneNotifier, StopGivesUpOnAHolderThatDoesNotEnd)
{
    TempRegistry registry;
    const QString path = pw::RegistryFolderLock::pathFor(kLock);
    ASSERT_FALSE(path.isEmpty());
    QProcess holder;
    holder.start(QStringLiteral("flock"),
        {QStringLiteral("-n"), path, QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("trap '' TERM; echo $$ > \"$0\"; exec sleep 60"), path});
    ASSERT_TRUE(holder.waitForStarted(5000));
    pid_t stubborn = 0;
    ASSERT_TRUE(waitFor([&] { return (stubborn = pw::RegistryFolderLock::holderProcessId(kLock)) > 0; }, 10000));
    const KillAtEnd cleanup{stubborn};

    QElapsedTimer clock;
    clock.start();
    const RunResult stop = runProgram(programPath("pwnotify"), {"--stop"}, 25000);
    EXPECT_GE(clock.elapsed(), 9000) << "it did not wait";
    EXPECT_EQ(stop.exitCode, 1);
    EXPECT_TRUE(stop.err.contains("did not end within 10 s")) << stop.err.constData();
    EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(kLock), stubborn);
}

} // namespace
