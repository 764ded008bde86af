#include "platform/core/RegistryFolderLock.h"

#include "platform/core/RegistryFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pw {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// Makes the folder and its missing parents, as the registry does for its hives.
bool makeFolder(const QByteArray &path)
{
    struct stat st { };
    if (stat(path.constData(), &st) == 0)
        return true;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeFolder(path.left(slash)))
        return false;
    return mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// The folder must be a folder of ours that nobody else can write into: a lock file that
// others could replace would let them keep a program from running.
bool isPrivateFolder(const QByteArray &path, QString *why)
{
    struct stat st { };
    if (stat(path.constData(), &st) != 0) {
        *why = systemError();
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("not a folder");
        return false;
    }
    if (st.st_uid != geteuid()) {
        *why = QStringLiteral("owned by another user");
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = QStringLiteral("writable by others");
        return false;
    }
    return true;
}

QString safeName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

// Opens the lock file itself: no link is followed and a FIFO never blocks the open. What
// is there must be a plain file of ours, else the lock it would give means nothing.
int openLockFile(const QString &path, int flags, QString *why = nullptr)
{
    const int fd = open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (why)
            *why = errno == ELOOP ? QStringLiteral("a symbolic link, not a lock file") : systemError();
        return -1;
    }
    struct stat st { };
    QString problem;
    if (fstat(fd, &st) != 0)
        problem = systemError();
    else if (!S_ISREG(st.st_mode))
        problem = QStringLiteral("not a plain file");
    else if (st.st_uid != geteuid())
        problem = QStringLiteral("owned by another user");
    if (problem.isEmpty())
        return fd;
    close(fd);
    if (why)
        *why = problem;
    errno = EINVAL;
    return -1;
}

} // namespace

QString RegistryFolderLock::pathFor(const QString &name, QString *error)
{
    const QString folder = reg::registryFolder();
    const QByteArray native = QFile::encodeName(folder);
    QString why;
    if (!makeFolder(native)) {
        if (error)
            *error = folder + QStringLiteral(": ") + systemError();
        return {};
    }
    if (!isPrivateFolder(native, &why)) {
        if (error)
            *error = folder + QStringLiteral(": ") + why;
        return {};
    }
    return folder + QLatin1Char('/') + safeName(name) + QStringLiteral(".lock");
}

RegistryFolderLock::RegistryFolderLock(const QString &name)
{
    const QString path = pathFor(name, &m_error);
    if (path.isEmpty())
        return;
    QString why;
    const int fd = openLockFile(path, O_RDWR | O_CREAT, &why);
    if (fd < 0) {
        m_error = path + QStringLiteral(": ") + why;
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        // What an earlier holder wrote names a process that holds nothing now.
        if (ftruncate(fd, 0) != 0) { }
        return;
    }
    if (errno == EWOULDBLOCK)
        m_elsewhere = true;
    else
        m_error = path + QStringLiteral(": ") + systemError();
    close(fd);
}

RegistryFolderLock::~RegistryFolderLock()
{
    release();
}

RegistryFolderLock::RegistryFolderLock(RegistryFolderLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_elsewhere(other.m_elsewhere), m_error(std::move(other.m_error))
{
}

RegistryFolderLock &RegistryFolderLock::operator=(RegistryFolderLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_elsewhere = other.m_elsewhere;
        m_error = std::move(other.m_error);
    }
    return *this;
}

void RegistryFolderLock::release()
{
    if (m_fd < 0)
        return;
    // The id goes before the lock does, so that no reader takes it for a later holder's.
    // The file itself stays: a starting holder never locks a file that is being removed.
    if (ftruncate(m_fd, 0) != 0) { }
    close(m_fd);
    m_fd = -1;
}

bool RegistryFolderLock::writeProcessId()
{
    if (m_fd < 0)
        return false;
    const QByteArray text = QByteArray::number(static_cast<qlonglong>(getpid())) + '\n';
    return ftruncate(m_fd, 0) == 0 && pwrite(m_fd, text.constData(), static_cast<size_t>(text.size()), 0) == text.size()
        && fsync(m_fd) == 0;
}

pid_t RegistryFolderLock::holderProcessId(const QString &name)
{
    const QString path = pathFor(name);
    if (path.isEmpty())
        return 0;
    const int fd = openLockFile(path, O_RDONLY);
    if (fd < 0)
        return 0;
    pid_t pid = 0;
    // A shared lock is refused only while a holder has the exclusive one.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char buffer[32] = {};
        const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
        bool ok = false;
        const qlonglong value = n > 0 ? QByteArray(buffer, static_cast<int>(n)).trimmed().toLongLong(&ok) : 0;
        // Still held after the read: the id is the holder's, not one left by a holder
        // that let go in between.
        if (ok && value > 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            pid = static_cast<pid_t>(value);
    }
    close(fd);
    return pid;
}

} // namespace pw
