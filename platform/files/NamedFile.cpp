/*
 * Opens a file by name, accepts it only if it is a regular file of the wanted owner, and reads it
 * whole up to a size limit. The checks run on the open descriptor, not on the name, so the file
 * examined is the file later read. openNamedFile reports through errno, while the reading
 * functions raise run-time errors.
 */
#include "platform/files/NamedFile.h"

#include "platform/core/Ending.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/FileError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

RuntimeError interrupted(const QString &path)
{
    return {18, QStringLiteral("User interrupt occurred"), path};
}

RuntimeError openFailure(int err, bool creating, const QString &path)
{
    // A planted link or FIFO is refused like a file we may not touch.
    if (err == ELOOP || err == ENXIO)
        err = EACCES;
    return fileError(err, creating, path);
}

} // namespace

int openNamedFile(const QString &path, int flags, FileOwner owner, unsigned createMode)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the type check
    // below could refuse it.
    int extra = O_NONBLOCK | O_CLOEXEC;
    if (owner == FileOwner::User)
        extra |= O_NOFOLLOW;
    int fd;
    do
        fd = ::open(name.constData(), flags | extra, static_cast<mode_t>(createMode));
    while (fd < 0 && errno == EINTR && !stopRequested());
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO)
            errno = EACCES;
        return -1;
    }
    struct stat st { };
    const bool acceptable
        = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (owner == FileOwner::Anyone || st.st_uid == ::geteuid());
    // O_NONBLOCK was needed for the open alone and is taken off before the caller gets the
    // descriptor.
    if (!acceptable || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    return fd;
}

QByteArray readOpenFile(int fd, const QString &path, qint64 maxBytes)
{
    struct stat st { };
    // A file of exactly maxBytes is still read; a larger one is refused before any content is
    // read.
    if (::fstat(fd, &st) == 0 && st.st_size > maxBytes)
        throw RuntimeError(7, QStringLiteral("Out of memory"), path);
    QByteArray content;
    content.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread takes its own offset, so reading starts at byte 0 and leaves the descriptor's
        // position where it was.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno != EINTR)
                throw fileError(errno, false, path);
            if (stopRequested())
                throw interrupted(path);
            continue;
        }
        if (got == 0)
            return content;
        // The file may grow while it is read.
        if (content.size() + got > maxBytes)
            throw RuntimeError(7, QStringLiteral("Out of memory"), path);
        content.append(buffer, got);
        at += got;
    }
}

NamedFileContent readNamedFileAndIdentity(const QString &path, FileOwner owner, qint64 maxBytes)
{
    const int fd = openNamedFile(path, O_RDONLY, owner);
    if (fd < 0)
        throw openFailure(errno, false, path);
    // Closes the descriptor also when the read below throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw fileError(errno, false, path);
    return {readOpenFile(fd, path, maxBytes), static_cast<quint64>(st.st_ino), static_cast<unsigned>(st.st_uid)};
}

QByteArray readNamedFile(const QString &path, FileOwner owner, qint64 maxBytes)
{
    return readNamedFileAndIdentity(path, owner, maxBytes).bytes;
}

} // namespace pw
