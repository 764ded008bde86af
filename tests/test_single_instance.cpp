// One instance per user and program, through a lock the kernel drops when its holder
// ends.
#include "platform/core/SingleInstance.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using pw::SingleInstance;
using testing_support::programPath;

namespace {

// A holder process; killed at the end of the test whatever happens.
class Holder {
public:
    // The helper gets the program's name as its only argument and tries to take that lock. A
    // failed start is not reported here but shows as an empty first line, which matches neither
    // "held" nor "another".
    explicit Holder(const QString &program, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(env);
        m_process.start(programPath(QStringLiteral("instance_holder")), {program});
        m_process.waitForStarted(10000);
    }
    // The wait after the kill matters: the kernel drops the lock only once the process has ended,
    // and the next holder or test may want the same name.
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Waits until a whole line is there, as output can arrive in pieces. It gives up when the
    // helper ends or sends nothing for 10 seconds. Once "held" has been read the lock is in place,
    // so callers also use this to wait for it.
    QByteArray firstLine()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) { }
        return m_process.readLine().trimmed();
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

TEST(SingleInstanceTest, SecondInstanceSeesTheFirst)
{
    SingleInstance first(QStringLiteral("popsentry"));
    ASSERT_TRUE(first.holdsLock()) << first.error().toStdString();
    EXPECT_FALSE(first.isAnotherInstanceRunning());

    // Another open of the file in this process, and another process.
    SingleInstance second(QStringLiteral("popsentry"));
    // The lock has to count for each open of the file. A POSIX record lock taken with fcntl
    // belongs to the process and would let this second object in as well.
    EXPECT_TRUE(second.isAnotherInstanceRunning());
    EXPECT_FALSE(second.holdsLock());
    Holder other(QStringLiteral("popsentry"));
    EXPECT_EQ(other.firstLine(), "another");

    // Other programs have locks of their own.
    SingleInstance otherProgram(QStringLiteral("cdosentry"));
    EXPECT_TRUE(otherProgram.holdsLock());
}

TEST(SingleInstanceTest, LockIsFreeAfterTheHolderEnds)
{
    {
        // The inner block ends the first object's life, and its destructor gives the lock back.
        // Without the block the later object would still find it taken.
        SingleInstance first(QStringLiteral("xchgsentry"));
        ASSERT_TRUE(first.holdsLock());
    }
    SingleInstance afterClose(QStringLiteral("xchgsentry"));
    EXPECT_TRUE(afterClose.holdsLock());
}

TEST(SingleInstanceTest, NoStaleLockAfterACrash)
{
    Holder holder(QStringLiteral("newmailpane"));
    // Reading the answer first makes sure that the helper has the lock before this process looks
    // for it.
    ASSERT_EQ(holder.firstLine(), "held");
    EXPECT_TRUE(SingleInstance(QStringLiteral("newmailpane")).isAnotherInstanceRunning());

    holder.process().kill(); // SIGKILL: no clean-up of its own
    // A kill signal is only a request to the kernel. Looking before the process is gone could
    // still find the lock held.
    ASSERT_TRUE(holder.process().waitForFinished(10000));
    // The file outlives its holder, so its existence says nothing about a running instance; only
    // the kernel's lock on it does.
    EXPECT_TRUE(QFile::exists(SingleInstance::lockFilePath(QStringLiteral("newmailpane"))));

    SingleInstance next(QStringLiteral("newmailpane"));
    EXPECT_FALSE(next.isAnotherInstanceRunning());
    EXPECT_TRUE(next.holdsLock());
}

TEST(SingleInstanceTest, KeyedOnTheRegistryFolderAlone)
{
    // Has to come before the first use of the lock, as the lock file lies in the registry folder,
    // here /setupdesk.lock below the test's own folder.
    testing_support::TempRegistry registry;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    EXPECT_EQ(SingleInstance::lockFilePath(QStringLiteral("setupdesk")),
        registry.folder() + QStringLiteral("/setupdesk.lock"));

    SingleInstance first(QStringLiteral("setupdesk"));
    ASSERT_TRUE(first.holdsLock()) << first.error().toStdString();

    // What the runtime and temporary folders hold does not matter; the registry does.
    struct {
        const char *what;
        bool withRuntime;
        bool otherRegistry;
        // The first line expected from the helper: "another" if it meets the lock held by this
        // test, "held" if it found one of its own.
        const char *expected;
    } const cases[] = {
        {"same registry, no XDG_RUNTIME_DIR", false, false, "another"},
        {"same registry, another XDG_RUNTIME_DIR", true, false, "another"},
        {"another registry", true, true, "held"},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy of this process's environment, so a variable set for
        // one case does not leak into the next. TMPDIR points elsewhere in every case and must
        // make no difference.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), elsewhere.path());
        if (c.withRuntime)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), elsewhere.path());
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (c.otherRegistry)
            env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), elsewhere.filePath(QStringLiteral("registry")));
        // Ends with each turn of the loop, so a helper that got its own lock does not live on into
        // the next case.
        Holder other(QStringLiteral("setupdesk"), env);
        EXPECT_EQ(other.firstLine(), c.expected) << c.what;
    }
}

TEST(SingleInstanceTest, RefusesARegistryFolderOthersCanWriteInto)
{
    testing_support::TempRegistry registry;
    ASSERT_TRUE(QDir().mkpath(registry.folder()));
    // The mode given when a folder is made is cut down by the umask, so the write permission for
    // others is set explicitly.
    chmod(QFile::encodeName(registry.folder()).constData(), 0777);

    QString error;
    EXPECT_TRUE(SingleInstance::lockFilePath(QStringLiteral("startgate"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    SingleInstance instance(QStringLiteral("startgate"));
    // A third outcome besides held and taken: both answers are false and error() says why. A
    // caller that asks only isAnotherInstanceRunning() would mistake this for a free lock.
    EXPECT_FALSE(instance.holdsLock());
    EXPECT_FALSE(instance.isAnotherInstanceRunning());
    EXPECT_FALSE(instance.error().isEmpty());
    EXPECT_TRUE(QDir(registry.folder()).isEmpty()) << "nothing written there";
}

// Something other than a plain lock file at the lock's name: the lock can be neither
// taken nor tested, which is never the same as free. Before, a FIFO gave a lock that
// every instance took (and a reader of the holder's id hung on its open).
TEST(RegistryFolderLockTest, ALockFileThatIsNoPlainFileIsNeverTakenForFree)
{
    testing_support::TempRegistry registry;
    ASSERT_TRUE(QDir().mkpath(registry.folder()));
    const QString path = pw::RegistryFolderLock::pathFor(QStringLiteral("setupdesk"));
    ASSERT_FALSE(path.isEmpty());
    // The lambdas below capture this by reference, so it has to live as long as the table of
    // cases.
    const QByteArray native = QFile::encodeName(path);
    // Each entry puts one kind of object at the lock's name and returns whether that worked. The
    // link leads to /dev/null, which could be opened without trouble if links were followed.
    const struct {
        const char *what;
        std::function<bool()> make;
    } cases[] = {
        {"symbolic link", [&] { return symlink("/dev/null", native.constData()) == 0; }},
        {"folder", [&] { return mkdir(native.constData(), 0700) == 0; }},
        {"FIFO", [&] { return mkfifo(native.constData(), 0600) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        SingleInstance instance(QStringLiteral("setupdesk"));
        EXPECT_FALSE(instance.holdsLock());
        EXPECT_FALSE(instance.isAnotherInstanceRunning());
        EXPECT_FALSE(instance.error().isEmpty());
        EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(QStringLiteral("setupdesk")), 0);
        // unlink() removes the link and the FIFO but fails on a folder, which then goes to
        // rmdir(). The name must be free again before the next case can make its own object.
        if (unlink(native.constData()) != 0)
            rmdir(native.constData());
    }
}

TEST(RegistryFolderLockTest, HolderProcessIdOnlyWhileHeld)
{
    testing_support::TempRegistry registry;
    EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(QStringLiteral("pwnotify")), 0) << "no lock file yet";
    {
        pw::RegistryFolderLock lock(QStringLiteral("pwnotify"));
        ASSERT_TRUE(lock.held()) << lock.error().toStdString();
        // Holding the lock and writing the id are two steps. Between them a reader gets 0, the
        // same answer as for no holder, so 0 does not prove that the lock is free.
        EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(QStringLiteral("pwnotify")), 0) << "held, no id written yet";
        ASSERT_TRUE(lock.writeProcessId());
        EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(QStringLiteral("pwnotify")), getpid());

        // The first object is still alive, so this one is refused. heldElsewhere() tells that
        // apart from a lock that cannot be used at all.
        pw::RegistryFolderLock second(QStringLiteral("pwnotify"));
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.heldElsewhere());
    }
    EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(QStringLiteral("pwnotify")), 0) << "released";

    // A move hands the lock and its id on; a release takes the id away before the lock.
    pw::RegistryFolderLock lock(QStringLiteral("pwnotify"));
    ASSERT_TRUE(lock.held());
    ASSERT_TRUE(lock.writeProcessId());
    // The lock has one owner at a time. The source is left without it, so its destructor at the
    // end of the test takes nothing from the new owner.
    pw::RegistryFolderLock moved = std::move(lock);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(moved.held());
    // Reads the file itself rather than asking holderProcessId(), which shows that the id is
    // stored as decimal text and that the move left it in place.
    QFile file(pw::RegistryFolderLock::pathFor(QStringLiteral("pwnotify")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed().toLongLong(), getpid());
    moved.release();
    EXPECT_EQ(pw::RegistryFolderLock::holderProcessId(QStringLiteral("pwnotify")), 0);
}

TEST(SingleInstanceTest, ProgramWideAnswerStaysTheSame)
{
    Holder holder(QStringLiteral("boxglance"));
    ASSERT_EQ(holder.firstLine(), "held");
    // The first call settles the answer for this process, so the helper has to hold the lock
    // before it.
    EXPECT_TRUE(pw::isAnotherInstanceRunning(QStringLiteral("boxglance")));
    holder.process().kill();
    // Without this wait the helper might still hold the lock, and the second call would be true
    // even if it looked again.
    holder.process().waitForFinished(10000);
    // The answer of the program's start holds for its whole life.
    EXPECT_TRUE(pw::isAnotherInstanceRunning(QStringLiteral("boxglance")));
}

// The mailbox browser's instance lock can be neither taken nor tested: the program ends
// at once and says why (headless, on standard error). Before, it ran as if it were the
// only one. Cases: a FIFO at the lock's name, and a second user on a registry folder
// that others can write into (owned by root, mode 0777).
TEST(ProgramInstanceTest, BoxglanceEndsSayingWhyWhenItsLockCannotBeUsed)
{
    // Stops at the opening bracket because the cause follows there. It differs between the two
    // cases, so each checks it separately.
    const QByteArray why = "The mailbox browser cannot make sure that it is the only one running, so it ends: its "
                           "lock in the registry folder cannot be used (";
    // Runs the program and returns whether it ended by itself without crashing, together with its
    // standard error. As the second user it goes through setpriv, which switches to user and group
    // 65534 and drops the other groups.
    const auto run = [](const QProcessEnvironment &env, bool asSecondUser) {
        QProcess p;
        p.setProcessEnvironment(env);
        if (asSecondUser)
            p.start(QStringLiteral("setpriv"),
                {"--reuid=65534", "--regid=65534", "--clear-groups", programPath(QStringLiteral("boxglance"))});
        else
            p.start(programPath(QStringLiteral("boxglance")), {});
        const bool ended = p.waitForFinished(20000);
        // A program that is still running after 20 seconds is killed so that the test can go on.
        // ended stays false, so the pair still reports a failure.
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        return std::pair{ended && p.exitStatus() == QProcess::NormalExit, p.readAllStandardError()};
    };
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("TMPDIR"), runtime.path());
    {
        SCOPED_TRACE("a FIFO at the lock's name");
        testing_support::TempRegistry registry;
        ASSERT_TRUE(QDir().mkpath(registry.folder()));
        // The child gets the folder by name, so it looks for its lock just where the FIFO is put.
        env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), registry.folder());
        const QByteArray lock = QFile::encodeName(SingleInstance::lockFilePath(QStringLiteral("boxglance")));
        ASSERT_EQ(mkfifo(lock.constData(), 0600), 0);
        const auto [ended, err] = run(env, false);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(err.contains(why)) << err.constData();
        EXPECT_TRUE(err.contains("not a plain file")) << err.constData();
    }
    // Only root may switch to another user. The FIFO case above has already run by then, so just
    // the second case is left out.
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to start it";
    SCOPED_TRACE("a second user on a registry folder others can write into");
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = testing_support::registryFolderOthersMayWrite(shared.path());
    ASSERT_FALSE(folder.isEmpty());
    env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), folder);
    // QTemporaryDir makes folders that only their owner can enter, so the runtime folder of the
    // first case is closed to user 65534. All three variables therefore move to the second case's
    // own folder.
    env.insert(QStringLiteral("HOME"), shared.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared.path());
    env.insert(QStringLiteral("TMPDIR"), shared.path());
    const auto [ended, err] = run(env, true);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(err.contains(why)) << err.constData();
    EXPECT_TRUE(err.contains("owned by another user")) << err.constData();
}

} // namespace
