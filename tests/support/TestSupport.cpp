/*
 * Gives the tests a private registry folder, child processes they can run, watch and signal, and
 * small file helpers. The waiting helpers poll a condition up to a bound, so a stuck program gives
 * false, 0 or an empty result instead of a hang. Stopped state, signal handlers and held locks are
 * observed from outside, through /proc or by trying the lock. TempRegistry and LockWaitFor change
 * process-wide settings and restore them in their destructors, so instances must be nested.
 */
#include "support/TestSupport.h"

#include "platform/files/FileLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// Whether the variable was set is kept beside its value, since qgetenv returns an empty array for
// an unset variable as well as for an empty one.
TempRegistry::TempRegistry()
    : m_previous(qgetenv("POSTWARDEN_REGISTRY")), m_hadPrevious(qEnvironmentVariableIsSet("POSTWARDEN_REGISTRY"))
{
    // Checked before the variable changes, because no destructor runs to restore it when the
    // constructor throws.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(folder()));
}

TempRegistry::~TempRegistry()
{
    if (m_hadPrevious)
        qputenv("POSTWARDEN_REGISTRY", m_previous);
    else
        qunsetenv("POSTWARDEN_REGISTRY");
}

QString programPath(const QString &name)
{
    return QStringLiteral(PW_BIN_DIR) + QLatin1Char('/') + name;
}

QString registryFolderOthersMayWrite(const QString &base)
{
    const QString folder = base + QStringLiteral("/registry");
    // chmod sets the modes because, unlike those of a newly made folder, they are not cut by the
    // umask. Others may pass through base (0755) and write in the folder (0777). A failure returns
    // an empty string.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(base).constData(), 0755) != 0
        || ::chmod(QFile::encodeName(folder).constData(), 0777) != 0)
        return {};
    return folder;
}

RunResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.start(program, arguments);
    RunResult r;
    if (!p.waitForStarted(timeoutMs))
        return r;
    // A program that reads its standard input sees the end of it instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // After a crash QProcess has no meaningful exit code, so -1 stands in for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The condition is tested before the clock, so one that already holds succeeds even with a bound
// of 0. No event loop runs meanwhile, so a condition must not count on a QProcess updating its
// state by itself.
bool waitFor(const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray nextLine(QProcess &program, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    // Waits in slices of 200 ms; a quiet slice ends the loop only when the program has ended too.
    // A last line without a newline is not returned.
    while (!program.canReadLine() && clock.elapsed() < boundMs)
        if (!program.waitForReadyRead(200) && program.state() == QProcess::NotRunning)
            break;
    return program.canReadLine() ? program.readLine().trimmed() : QByteArray();
}

bool pollWhileRunning(QProcess &program, const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    // done is not asked again once the program has ended, so a condition met just before the end
    // can still give false.
    while (clock.elapsed() < boundMs && program.state() == QProcess::Running) {
        if (done())
            return true;
        program.waitForFinished(50); // also notices a program that has ended
    }
    return false;
}

bool signalProgram(const QProcess &program, int signalNumber)
{
    const qint64 pid = program.processId();
    // The pid must be above 0: kill with 0 would signal the test's own process group.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signalNumber) == 0;
}

void addSanitizerOption(QProcessEnvironment &env, const QString &option)
{
    const QString options = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), options.isEmpty() ? option : options + QLatin1Char(':') + option);
}

QProcessEnvironment killedAtAnyMoment(QProcessEnvironment env)
{
    addSanitizerOption(env, QStringLiteral("detect_leaks=0"));
    return env;
}

bool isStopped(const QProcess &program)
{
    const qint64 pid = program.processId();
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    // Searched from the end because the name may hold a parenthesis itself: in "42 (a)b) T 1" the
    // state is two places past the last one.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "T";
}

bool waitUntilStopped(const QProcess &program, int boundMs)
{
    return waitFor([&] { return isStopped(program); }, boundMs);
}

// A signal sent before its handler is installed would take its default action, so tests can wait
// here first.
bool waitUntilCatching(const QProcess &program, int signalNumber, int boundMs)
{
    return waitFor(
        [&] {
            const qint64 pid = program.processId();
            if (pid <= 0)
                return false;
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly))
                return false;
            // SigCgt: the signals with a handler, bit n - 1 for signal n, in hex.
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("SigCgt:")) {
                    bool ok = false;
                    const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
                    // For SIGTERM, 15, the mask is shifted by 14: 4000 in hex gives 1, so the
                    // handler is there.
                    return ok && (mask >> (signalNumber - 1) & 1) != 0;
                }
            }
            return false;
        },
        boundMs);
}

void limitFileSize(QProcess &program, qint64 maxBytes)
{
    // Runs in the child before the program is executed, so the test process keeps its own limit;
    // call this before starting the program.
    program.setChildProcessModifier([maxBytes] {
        const struct rlimit limit {
            static_cast<rlim_t>(maxBytes), static_cast<rlim_t>(maxBytes)
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

bool waitUntilLocked(const QString &path, int boundMs)
{
    return waitFor(
        [&] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            // A free lock is taken by this probe and released again by the close. errno is read
            // before that close, which could change it.
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(fd);
            return held;
        },
        boundMs);
}

LockWaitFor::LockWaitFor(int waitMs) : m_previous(pw::lockWaitMs())
{
    pw::setLockWaitMs(waitMs);
}

LockWaitFor::~LockWaitFor()
{
    pw::setLockWaitMs(m_previous);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

qint64 waitForPopupStart(QProcess &program, int profile, QByteArray &log, int timeoutMs)
{
    const QRegularExpression started(QStringLiteral("popup: start newmailpane %1, pid (\\d+)").arg(profile));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs && program.state() == QProcess::Running) {
        program.waitForReadyRead(50);
        log += program.readAllStandardOutput();
        // The whole log is searched, so a line split over two reads is still found. The first
        // match wins: a start already in log counts.
        const QRegularExpressionMatch m = started.match(QString::fromUtf8(log));
        if (m.hasMatch())
            return m.captured(1).toLongLong();
    }
    return 0;
}

} // namespace testing_support
