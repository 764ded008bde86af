#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace pw::process {

namespace {

// The argument vector of one start, built before anything is started.
class ArgumentVector {
public:
    ArgumentVector(const QString &program, const QStringList &arguments)
    {
        m_storage.reserve(static_cast<size_t>(arguments.size()) + 1);
        m_storage.push_back(QFile::encodeName(program));
        for (const QString &a : arguments)
            m_storage.push_back(a.toLocal8Bit());
        for (QByteArray &s : m_storage)
            m_pointers.push_back(s.data());
        m_pointers.push_back(nullptr);
    }
    const char *file() const { return m_storage.front().constData(); }
    char *const *argv() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char *> m_pointers;
};

// Spawn settings: descriptors above 2 closed, default signal handling, empty mask.
class SpawnSettings {
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
        posix_spawnattr_init(&m_attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&m_attributes, &all);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSettings(const SpawnSettings &) = delete;
    SpawnSettings &operator=(const SpawnSettings &) = delete;

    // Returns 0 and the pid, or the errno of a failed start (exec failures included).
    int spawn(pid_t &pid, ArgumentVector &args)
    {
        return posix_spawn(&pid, args.file(), &m_actions, &m_attributes, args.argv(), environ);
    }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// How a process ended, from its waitpid status: "exit status N" or "signal N (name)".
QString endTextOf(int status)
{
    if (WIFEXITED(status))
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char *name = strsignal(signal);
        return QStringLiteral("signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(name ? name : "unknown"));
    }
    return QStringLiteral("end not known");
}

// Waits for the child, also across interrupting signals.
int waitBlocking(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return exitCodeOf(status);
}

// A descriptor that becomes readable when the process ends, or -1 on old kernels.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

bool startDetached(const QString &program, const QStringList &arguments, int *error)
{
    ArgumentVector args(program, arguments);
    SpawnSettings settings;
    // An intermediate child starts the program and ends at once, so the program is
    // adopted by init and reaped there. The intermediate reports the start's errno as
    // its exit code; it only makes system calls, which is safe after fork.
    const pid_t middle = fork();
    if (middle < 0) {
        if (error)
            *error = errno;
        return false;
    }
    if (middle == 0) {
        pid_t pid = 0;
        _exit(settings.spawn(pid, args));
    }
    const int code = waitBlocking(middle);
    if (error)
        *error = code;
    return code == 0;
}

namespace {

// Starts the program as run() and runDeliveringEvents() do; pid is the child's.
RunResult spawnChild(const QString &program, const QStringList &arguments, pid_t &pid)
{
    ArgumentVector args(program, arguments);
    SpawnSettings settings;
    RunResult result;
    result.error = settings.spawn(pid, args);
    result.started = result.error == 0;
    return result;
}

} // namespace

RunResult run(const QString &program, const QStringList &arguments)
{
    pid_t pid = 0;
    RunResult result = spawnChild(program, arguments, pid);
    if (result.started)
        result.exitCode = waitBlocking(pid);
    return result;
}

RunResult runDeliveringEvents(
    const QString &program, const QStringList &arguments, int passMs, const std::function<bool()> &stop)
{
    pid_t pid = 0;
    RunResult result = spawnChild(program, arguments, pid);
    if (!result.started)
        return result;

    const int pidFd = openPidFd(pid);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.exitCode = exitCodeOf(status);
            break;
        }
        if (done < 0 && errno != EINTR) {
            result.exitCode = -1;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (stop && stop()) {
            result.exitCode = -1;
            break;
        }
        if (pidFd >= 0) {
            pollfd p{pidFd, POLLIN, 0};
            poll(&p, 1, passMs);
        } else {
            usleep(static_cast<useconds_t>(passMs) * 1000);
        }
    }
    if (pidFd >= 0)
        close(pidFd);
    return result;
}

Child *Child::start(const QString &program, const QStringList &arguments, QObject *parent, int *error)
{
    pid_t pid = 0;
    const RunResult result = spawnChild(program, arguments, pid);
    if (error)
        *error = result.error;
    if (!result.started)
        return nullptr;
    return new Child(pid, parent);
}

Child::Child(qint64 pid, QObject *parent) : QObject(parent), m_pid(pid)
{
    m_pidFd = openPidFd(static_cast<pid_t>(pid));
    if (m_pidFd >= 0) {
        m_endNotifier = std::make_unique<QSocketNotifier>(m_pidFd, QSocketNotifier::Read);
        connect(m_endNotifier.get(), &QSocketNotifier::activated, this, &Child::reap);
    } else {
        connect(&m_poll, &QTimer::timeout, this, &Child::reap);
        m_poll.start(50);
    }
}

Child::~Child()
{
    m_endNotifier.reset();
    if (m_pidFd >= 0)
        close(m_pidFd);
}

void Child::reap()
{
    if (!m_running)
        return;
    int status = 0;
    const pid_t done = waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR))
        return;
    m_running = false;
    // The descriptor stays readable: nothing more to watch.
    if (m_endNotifier)
        m_endNotifier->setEnabled(false);
    m_poll.stop();
    m_endText = done == m_pid ? endTextOf(status) : QStringLiteral("end not known");
    Q_EMIT ended(done == m_pid ? exitCodeOf(status) : -1);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace pw::process
