#include "platform/files/FileLock.h"

#include "platform/core/Ending.h"
#include "platform/files/FileError.h"
#include "platform/files/NamedFile.h"
#include "platform/files/SafeRewrite.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace pw {

namespace {

std::atomic<int> writersWaitMs{kLockWaitMs};

// Takes the exclusive lock, polling until waitMs have passed. Returns 0 or an errno.
int lockExclusive(int fd, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int err = errno;
        if (err == EINTR && !stopRequested())
            continue;
        if (err != EWOULDBLOCK)
            return err;
        const auto now = Clock::now();
        if (now >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

// A file replaced by a rename, or removed, while its lock was awaited is no longer the
// file at its name: whoever writes through the lock must hold the file readers find.
bool stillAtName(int fd, const QString &path, FileOwner owner)
{
    struct stat held { };
    struct stat named { };
    const QByteArray name = QFile::encodeName(path);
    const int rc = owner == FileOwner::User ? ::lstat(name.constData(), &named) : ::stat(name.constData(), &named);
    return ::fstat(fd, &held) == 0 && rc == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Opens the file now at the name and takes its lock. Raises as LockedFile does.
int openLocked(const QString &path, int flags, FileOwner owner, unsigned createMode, int waitMs)
{
    constexpr int kReopens = 20;
    for (int attempt = 0;; ++attempt) {
        const int fd = openNamedFile(path, flags, owner, createMode);
        if (fd < 0)
            throw fileError(errno, true, path);
        const int err = lockExclusive(fd, waitMs);
        if (err != 0) {
            ::close(fd);
            if (err == EWOULDBLOCK)
                throw fileLockedError(path);
            throw fileError(err, true, path);
        }
        if (stillAtName(fd, path, owner))
            return fd;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        if (attempt >= kReopens)
            throw fileLockedError(path);
    }
}

} // namespace

int lockWaitMs()
{
    return writersWaitMs.load();
}

void setLockWaitMs(int waitMs)
{
    writersWaitMs = waitMs;
}

LockedFile::LockedFile(const QString &path, Mode mode, int waitMs, unsigned createMode) : m_path(path)
{
    int flags = O_CREAT;
    if (mode == Mode::Append)
        flags |= O_APPEND;
    // A file only we may read must also be ours: never a link or FIFO planted at its name.
    const FileOwner owner = createMode == kPrivateFileMode ? FileOwner::User : FileOwner::Anyone;
    // Readable too where we may, so that the holder can put a rewrite right (SafeRewrite.h).
    try {
        m_fd = openLocked(path, flags | O_RDWR, owner, createMode, waitMs);
    } catch (const RuntimeError &) {
        if (::access(QFile::encodeName(path).constData(), R_OK) == 0 || errno != EACCES)
            throw;
        m_fd = openLocked(path, flags | O_WRONLY, owner, createMode, waitMs);
    }
    // Only the holder of the lock may empty the file.
    if (mode == Mode::Truncate && ::ftruncate(m_fd, 0) != 0) {
        const int truncErr = errno;
        release();
        throw fileError(truncErr, true, path);
    }
}

LockedFile::~LockedFile()
{
    release();
}

LockedFile::LockedFile(LockedFile &&other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(other.m_fd),
      m_buffer(std::move(other.m_buffer)),
      m_bufferLimit(other.m_bufferLimit)
{
    other.m_fd = -1;
    other.m_buffer.clear();
}

LockedFile &LockedFile::operator=(LockedFile &&other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_fd = other.m_fd;
        m_buffer = std::move(other.m_buffer);
        m_bufferLimit = other.m_bufferLimit;
        other.m_fd = -1;
        other.m_buffer.clear();
    }
    return *this;
}

void LockedFile::setBuffered(qsizetype limit)
{
    m_bufferLimit = limit > 0 ? limit : 0;
    if (m_bufferLimit == 0)
        flushBuffer();
    else
        m_buffer.reserve(std::min<qsizetype>(m_bufferLimit, 64 * 1024));
}

void LockedFile::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    if (m_bufferLimit == 0) {
        writeThrough(bytes.constData(), bytes.size());
        return;
    }
    m_buffer += bytes;
    if (m_buffer.size() >= m_bufferLimit)
        flushBuffer();
}

void LockedFile::flushBuffer()
{
    if (m_buffer.isEmpty() || m_fd < 0)
        return;
    // Gone from the buffer before the write: a failure is raised once, not again at close.
    const QByteArray bytes = std::exchange(m_buffer, QByteArray());
    writeThrough(bytes.constData(), bytes.size());
}

void LockedFile::writeThrough(const char *data, qsizetype left)
{
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR && !stopRequested())
                continue;
            throw fileError(errno, false, m_path);
        }
        data += n;
        left -= n;
    }
}

void LockedFile::writeLine(const QByteArray &bytes)
{
    if (m_bufferLimit > 0 && m_fd >= 0) {
        m_buffer += bytes;
        m_buffer += "\r\n";
        if (m_buffer.size() >= m_bufferLimit)
            flushBuffer();
        return;
    }
    write(bytes + QByteArrayLiteral("\r\n"));
}

void LockedFile::writeLine(const QString &text)
{
    writeLine(text.toUtf8());
}

bool LockedFile::replaceContent(const QByteArray &bytes)
{
    if (m_fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    m_buffer.clear();
    return rewriteInPlace(*this, bytes) == RewriteSafety::CrashSafe;
}

void LockedFile::close()
{
    if (m_fd < 0)
        return;
    try {
        flushBuffer();
    } catch (...) {
        release();
        throw;
    }
    const int fd = m_fd;
    m_fd = -1;
    // Unlock first: a child forked meanwhile shares the description until it execs.
    ::flock(fd, LOCK_UN);
    if (::close(fd) != 0 && errno != EINTR)
        throw fileError(errno, false, m_path);
}

void LockedFile::release() noexcept
{
    if (m_fd < 0)
        return;
    try {
        // What was gathered before a failure stays, as if written through.
        flushBuffer();
    } catch (...) {
    }
    m_buffer.clear();
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

void appendUnderLock(const QString &path, const QByteArray &bytes, int waitMs, unsigned createMode)
{
    LockedFile file(path, LockedFile::Mode::Append, waitMs, createMode);
    file.write(bytes);
    file.close();
}

LockedFile openForUpdate(const QString &path, int waitMs)
{
    // The shared file: a regular file of anyone's, never created here.
    return LockedFile(path, openLocked(path, O_RDWR | O_APPEND, FileOwner::Anyone, 0, waitMs));
}

LockedFile openForRewrite(const QString &path, int waitMs, unsigned createMode)
{
    const FileOwner owner = createMode == kPrivateFileMode ? FileOwner::User : FileOwner::Anyone;
    return LockedFile(path, openLocked(path, O_RDWR | O_CREAT, owner, createMode, waitMs));
}

QByteArray LockedFile::readAll() const
{
    if (m_fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    return readOpenFile(m_fd, m_path, kMaxNamedFileBytes);
}

void LockedFile::sync()
{
    if (m_fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    flushBuffer();
    if (::fdatasync(m_fd) != 0 && errno != EINVAL)
        throw fileError(errno, false, m_path);
}

bool LockedFile::isFileAt(const QString &path) const
{
    if (m_fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    return stillAtName(m_fd, path, FileOwner::Anyone);
}

} // namespace pw
