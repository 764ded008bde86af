// Starting programs: the file itself, arguments verbatim, no stray descriptors, start
// failures reported at once, and a wait that still delivers events.
#include "platform/process/Process.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pw::process;
using testing_support::programPath;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The probe copied into a folder and under a name with blanks.
        QDir().mkpath(dir.filePath(QStringLiteral("my programs")));
        probe = dir.filePath(QStringLiteral("my programs/probe prog"));
        ASSERT_TRUE(QFile::copy(programPath(QStringLiteral("process_probe")), probe));
        report = dir.filePath(QStringLiteral("report"));
    }
    void TearDown() override
    {
        qunsetenv("PROBE_SLEEP_MS");
        qunsetenv("PROBE_EXIT_CODE");
    }

    // Fds and arguments the probe received.
    struct Report {
        QSet<int> fds;
        QList<QByteArray> arguments;
    };
    Report readReport() const
    {
        const QByteArray bytes = readFile(report);
        Report r;
        const qsizetype nl = bytes.indexOf('\n');
        for (const QByteArray &fd : bytes.left(nl).split(' ').mid(1))
            r.fds.insert(fd.toInt());
        QByteArray rest = bytes.mid(nl + 1);
        while (!rest.isEmpty()) {
            const qsizetype end = rest.indexOf('\0');
            r.arguments << rest.left(end);
            rest = rest.mid(end + 1);
        }
        return r;
    }

    QTemporaryDir dir;
    QString probe;
    QString report;
};

const QStringList awkwardArguments = {
    QStringLiteral("two words"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("it's"),
    QString(),
    QStringLiteral("  leading and trailing  "),
    QStringLiteral("$HOME *; ls | cat > x"),
    QStringLiteral("Grüße"),
};

TEST_F(ProcessTest, ArgumentsArriveVerbatimAndOnlyStandardDescriptorsAreInherited)
{
    // Two descriptors a careless start would hand on: one without close-on-exec.
    const int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    const RunResult r = run(probe, QStringList{report} + awkwardArguments);
    close(leaky);
    close(pipeFds[0]);
    close(pipeFds[1]);

    ASSERT_TRUE(r.started) << errorText(r.error).toStdString();
    EXPECT_EQ(r.exitCode, 0);
    const Report got = readReport();
    EXPECT_TRUE(QSet<int>(got.fds).subtract({0, 1, 2}).isEmpty()) << "extra descriptors in the child";
    ASSERT_EQ(got.arguments.size(), awkwardArguments.size());
    for (int i = 0; i < awkwardArguments.size(); ++i)
        EXPECT_EQ(QString::fromUtf8(got.arguments[i]), awkwardArguments[i]);
}

TEST_F(ProcessTest, ExitCodesAndSignals)
{
    qputenv("PROBE_EXIT_CODE", "7");
    EXPECT_EQ(run(probe, {report}).exitCode, 7);
    EXPECT_EQ(runDeliveringEvents(probe, {report}).exitCode, 7);

    // Ended by a signal: 128 + its number, like a shell reports it.
    const RunResult killed = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")});
    ASSERT_TRUE(killed.started);
    EXPECT_EQ(killed.exitCode, 128 + 9);
}

TEST_F(ProcessTest, FilesThatCannotBeStartedFailAtOnce)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(text, "just text\n");
    QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner);

    const QString garbage = dir.filePath(QStringLiteral("bad format"));
    writeFile(garbage, QByteArray("\x01\x02\x03 not a program\n"));
    QFile::setPermissions(garbage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct {
        const char *what;
        QString file;
        int error;
    } const cases[] = {
        {"not executable", text, EACCES},
        {"executable but not a program", garbage, ENOEXEC},
        {"a folder", dir.path(), EACCES},
        {"missing", dir.filePath(QStringLiteral("nothing here")), ENOENT},
        // No search along PATH: a bare name is a file in the current folder.
        {"bare name", QStringLiteral("sh"), ENOENT},
    };
    for (const auto &c : cases) {
        // A pending timer shows whether the failing wait pumped events at all.
        bool fired = false;
        QTimer::singleShot(0, [&] { fired = true; });
        const RunResult r = runDeliveringEvents(c.file);
        EXPECT_FALSE(r.started) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what << ": " << errorText(r.error).toStdString();
        EXPECT_FALSE(fired) << c.what << ": the failed start waited";
        QCoreApplication::processEvents();

        EXPECT_FALSE(run(c.file).started) << c.what;
        int error = 0;
        EXPECT_FALSE(startDetached(c.file, {}, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;

        QObject owner;
        error = 0;
        EXPECT_EQ(Child::start(c.file, {}, &owner, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(owner.children().isEmpty()) << c.what;
    }
}

TEST_F(ProcessTest, EventsAreDeliveredWhileWaiting)
{
    qputenv("PROBE_SLEEP_MS", "600");
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    const RunResult r = runDeliveringEvents(probe, {report}, 50);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    // The probe wrote its report just before it ended: the wait lasted until then.
    EXPECT_TRUE(QFile::exists(report));
    // Nothing else runs the event loop here: every tick came from the wait.
    EXPECT_GE(ticks, 2);
}

TEST_F(ProcessTest, DetachedProgramRunsOnByItself)
{
    qputenv("PROBE_SLEEP_MS", "1000");
    int error = -1;
    ASSERT_TRUE(startDetached(probe, {report, QStringLiteral("a b")}, &error));
    EXPECT_EQ(error, 0);
    // It returned before the program ended; wait for its report (bounded).
    EXPECT_FALSE(QFile::exists(report));
    for (int i = 0; i < 500 && !QFile::exists(report); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(report));
    EXPECT_EQ(readReport().arguments, QList<QByteArray>{"a b"});
    // It is not our child: nothing is left for us to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The start returns at once; the end comes as a notice in the event loop, with the
// exit code as run() gives it and how it ended in words (an exit status of 137 is no
// signal), and the program is reaped.
TEST_F(ProcessTest, StartedChildAnnouncesItsEnd)
{
    const QString shell = QStringLiteral("/bin/sh");
    const struct {
        const char *what;
        QString program;
        QStringList arguments;
        int exitCode;
        QString endText;
    } cases[] = {
        {"probe", probe, {report, QStringLiteral("a b")}, 0, QStringLiteral("exit status 0")},
        {"exit code", shell, {QStringLiteral("-c"), QStringLiteral("sleep 0.3; exit 7")}, 7,
            QStringLiteral("exit status 7")},
        {"exit code of a signal's size", shell, {QStringLiteral("-c"), QStringLiteral("sleep 0.3; exit 137")}, 137,
            QStringLiteral("exit status 137")},
        {"signal", shell, {QStringLiteral("-c"), QStringLiteral("sleep 0.3; kill -9 $$")}, 128 + 9,
            QStringLiteral("signal 9 (Killed)")},
        {"abort", shell, {QStringLiteral("-c"), QStringLiteral("sleep 0.3; kill -ABRT $$")}, 128 + 6,
            QStringLiteral("signal 6 (Aborted)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QObject owner;
        int error = -1;
        Child *child = Child::start(c.program, c.arguments, &owner, &error);
        ASSERT_NE(child, nullptr) << errorText(error).toStdString();
        EXPECT_EQ(error, 0);
        EXPECT_EQ(child->parent(), &owner);
        EXPECT_GT(child->processId(), 0);
        EXPECT_TRUE(child->running());
        int endedWith = -100;
        int notices = 0;
        QObject::connect(child, &Child::ended, [&](int code) {
            endedWith = code;
            ++notices;
        });
        // Only the event loop hears of the end.
        ASSERT_TRUE(testing_support::waitFor(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return notices > 0;
            },
            15000));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(endedWith, c.exitCode);
        EXPECT_EQ(child->endText(), c.endText);
        EXPECT_FALSE(child->running());
        // Reaped: no zombie is left.
        EXPECT_EQ(waitpid(static_cast<pid_t>(child->processId()), nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
    EXPECT_EQ(readReport().arguments, QList<QByteArray>{"a b"});
}

} // namespace
