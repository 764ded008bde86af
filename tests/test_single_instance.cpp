// One instance per user and program, through a lock the kernel drops when its holder
// ends.
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using pw::SingleInstance;
using testing_support::programPath;

namespace {

// Keeps an environment variable changed for a test's life.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray *value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// A holder process; killed at the end of the test whatever happens.
class Holder {
public:
    explicit Holder(const QString &program)
    {
        m_process.start(programPath(QStringLiteral("instance_holder")), {program});
        m_process.waitForStarted(10000);
    }
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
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
        SingleInstance first(QStringLiteral("xchgsentry"));
        ASSERT_TRUE(first.holdsLock());
    }
    SingleInstance afterClose(QStringLiteral("xchgsentry"));
    EXPECT_TRUE(afterClose.holdsLock());
}

TEST(SingleInstanceTest, NoStaleLockAfterACrash)
{
    Holder holder(QStringLiteral("newmailpane"));
    ASSERT_EQ(holder.firstLine(), "held");
    EXPECT_TRUE(SingleInstance(QStringLiteral("newmailpane")).isAnotherInstanceRunning());

    holder.process().kill(); // SIGKILL: no clean-up of its own
    ASSERT_TRUE(holder.process().waitForFinished(10000));
    EXPECT_TRUE(QFile::exists(SingleInstance::lockFilePath(QStringLiteral("newmailpane"))));

    SingleInstance next(QStringLiteral("newmailpane"));
    EXPECT_FALSE(next.isAnotherInstanceRunning());
    EXPECT_TRUE(next.holdsLock());
}

TEST(SingleInstanceTest, LockFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray tmpDir = QFile::encodeName(tmp.path());
    ScopedEnv tmpdirEnv("TMPDIR", &tmpDir);
    const QString fallback = tmp.path() + QStringLiteral("/postwarden-") + QString::number(geteuid());

    const QString openRuntime = tmp.filePath(QStringLiteral("open"));
    QDir().mkpath(openRuntime);
    chmod(QFile::encodeName(openRuntime).constData(), 0777);
    const QByteArray openRuntimeBytes = QFile::encodeName(openRuntime);
    const QByteArray relative = "relative/run";

    struct {
        const char *what;
        const QByteArray *runtime;
    } const cases[] = {
        {"no XDG_RUNTIME_DIR", nullptr},
        {"a runtime folder others can write into", &openRuntimeBytes},
        {"a relative runtime folder", &relative},
    };
    for (const auto &c : cases) {
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", c.runtime);
        const QString path = SingleInstance::lockFilePath(QStringLiteral("startgate"));
        EXPECT_EQ(path, fallback + QStringLiteral("/postwarden-startgate.lock")) << c.what;
        struct stat st { };
        ASSERT_EQ(lstat(QFile::encodeName(fallback).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;

        SingleInstance instance(QStringLiteral("startgate"));
        EXPECT_TRUE(instance.holdsLock()) << c.what << instance.error().toStdString();
    }
}

TEST(SingleInstanceTest, RefusesAFallbackFolderThatIsASymlink)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray tmpDir = QFile::encodeName(tmp.path());
    ScopedEnv tmpdirEnv("TMPDIR", &tmpDir);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", nullptr);

    // Someone made the name point at a folder of their choice.
    const QString target = tmp.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(target, tmp.path() + QStringLiteral("/postwarden-") + QString::number(geteuid())));

    QString error;
    EXPECT_TRUE(SingleInstance::lockFilePath(QStringLiteral("startgate"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    SingleInstance instance(QStringLiteral("startgate"));
    EXPECT_FALSE(instance.holdsLock());
    EXPECT_FALSE(instance.isAnotherInstanceRunning());
    EXPECT_FALSE(instance.error().isEmpty());
    EXPECT_TRUE(QDir(target).isEmpty()) << "nothing written through the link";
}

TEST(SingleInstanceTest, ProgramWideAnswerStaysTheSame)
{
    Holder holder(QStringLiteral("boxglance"));
    ASSERT_EQ(holder.firstLine(), "held");
    EXPECT_TRUE(pw::isAnotherInstanceRunning(QStringLiteral("boxglance")));
    holder.process().kill();
    holder.process().waitForFinished(10000);
    // The answer of the program's start holds for its whole life.
    EXPECT_TRUE(pw::isAnotherInstanceRunning(QStringLiteral("boxglance")));
}

} // namespace
