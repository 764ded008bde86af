/*
 * Lets one instance of a program per user claim a lock file with flock. The constructor picks a
 * private folder, opens the file there and tries the lock without waiting; the outcome is the lock
 * held, the lock found taken, or an error text. The claim lasts as long as the descriptor, so the
 * object must live as long as the instance should count as running.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

// Reads errno, so it must run before another call can change it.
QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The folder must be a real folder of ours that nobody else can write into.
bool isPrivateFolder(const QByteArray &path, QString *why)
{
    struct stat st { };
    // lstat looks at the entry itself, so a symbolic link is refused as not being a folder.
    if (lstat(path.constData(), &st) != 0) {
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

QString lockFolder(QString *error)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString why;
    // An unset, relative or unsuitable runtime folder is no error: its reason is dropped and the
    // temporary folder is tried.
    if (runtime.startsWith('/') && isPrivateFolder(runtime, &why))
        return QFile::decodeName(runtime);

    const QString folder = QDir::tempPath() + QStringLiteral("/postwarden-") + QString::number(geteuid());
    const QByteArray encoded = QFile::encodeName(folder);
    // An existing folder is fine, as earlier runs leave it behind, but another user may have made
    // it, hence the check that follows.
    if (mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = folder + QStringLiteral(": ") + systemError();
        return {};
    }
    if (!isPrivateFolder(encoded, &why)) {
        if (error)
            *error = folder + QStringLiteral(": ") + why;
        return {};
    }
    return folder;
}

// Makes the name a single path component: "a/b" becomes "a_b", ".x" becomes "_.x" and an empty
// name "_".
QString safeName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}

} // namespace

QString SingleInstance::lockFilePath(const QString &programName, QString *error)
{
    const QString folder = lockFolder(error);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/postwarden-") + safeName(programName) + QStringLiteral(".lock");
}

SingleInstance::SingleInstance(const QString &programName)
{
    const QString path = lockFilePath(programName, &m_error);
    if (path.isEmpty())
        return;
    // Close-on-exec matters: a started program that inherited the descriptor would keep the lock
    // after this one ends.
    const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = path + QStringLiteral(": ") + systemError();
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return;
    }
    if (errno == EWOULDBLOCK)
        m_another = true;
    else
        m_error = path + QStringLiteral(": ") + systemError();
    close(fd);
}

SingleInstance::~SingleInstance()
{
    // Closing the only descriptor of the open file drops the lock; the file stays, so
    // a starting instance never locks a file that is being removed.
    if (m_fd >= 0)
        close(m_fd);
}

// The name counts in the first call alone, since the static object is built once.
bool isAnotherInstanceRunning(const QString &programName)
{
    // Held until the program ends.
    static const SingleInstance instance(programName);
    return instance.isAnotherInstanceRunning();
}

} // namespace pw
