// Whole-file write locks between programs. A writer opens the file without truncating
// it, takes an exclusive flock(2) lock on its open file description, makes sure it
// still holds the file at the name (another writer may have renamed a new one over it
// meanwhile, else it opens the name again), and only then truncates or appends; readers take no lock and can read at
// any time. Waiting for a lock is bounded: the lock is polled until the wait has passed, then the open fails.
#pragma once

#include <QByteArray>
#include <QString>

namespace pw {

// How long a writer waits for another writer's lock by default.
inline constexpr int kLockWaitMs = 5000;
// The wait the programs' writers use: kLockWaitMs unless a test shortened it.
int lockWaitMs();
void setLockWaitMs(int waitMs);

// Creation modes for a file that does not exist yet (the umask applies as well).
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kSharedFileMode = 0666;

// A file open for writing under a write lock, held until close() or destruction.
// Lines are written through at once, so what was written before a failure stays; a
// holder that nobody reads before it closes may ask for one buffer instead.
class LockedFile {
public:
    enum class Mode {
        Truncate, // the file is emptied once the lock is held
        Append, // every write goes to the end of the file
    };

    // Opens (creating when missing), locks, then truncates or seeks to the end. Only a
    // regular file is taken; with kPrivateFileMode only the user's own, not reached
    // through a symbolic link. Raises a pw::RuntimeError: the open's error, "Path/File
    // access error" (75) for any other file, or "Permission denied" (70) when another
    // writer still holds the lock after waitMs milliseconds (0: one try).
    LockedFile(const QString &path, Mode mode, int waitMs = lockWaitMs(), unsigned createMode = kSharedFileMode);
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;
    LockedFile(LockedFile &&other) noexcept;
    LockedFile &operator=(LockedFile &&other) noexcept;

    // From now on writes gather in memory and reach the file in one write once limit
    // bytes have gathered, and at close(), sync() and destruction (there without a
    // report). A failed write of the gathered bytes raises where it happens.
    void setBuffered(qsizetype limit);

    // Raise a pw::RuntimeError when the write fails or the file is closed.
    void write(const QByteArray &bytes);
    // The bytes, or the text in UTF-8, followed by CR LF.
    void writeLine(const QByteArray &bytes);
    void writeLine(const QString &text);

    // Replaces the whole content through this lock, never given up on the way; a crash
    // leaves the former or the new content (rewriteInPlace in SafeRewrite.h). Raises as
    // write() does, the former content back in the file. False when no journal could
    // be made, so that this write was not crash-safe.
    bool replaceContent(const QByteArray &bytes);

    // Unlocks and closes; a later close() does nothing. Raises when the close reports
    // an error (data that may not have reached the file).
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    const QString &path() const { return m_path; }

    // The whole file as it is now (a file opened by openForUpdate).
    QByteArray readAll() const;
    // Waits until what was written is on the disk.
    void sync();

    // Whether the file held is the one a path names now: false when the name was
    // removed or another file was put in its place (a save by rename). Raises when the
    // file is closed.
    bool isFileAt(const QString &path) const;

private:
    friend LockedFile openForUpdate(const QString &path, int waitMs);
    friend LockedFile openForRewrite(const QString &path, int waitMs, unsigned createMode);
    LockedFile(QString path, int fd) : m_path(std::move(path)), m_fd(fd) { }

    void release() noexcept;
    void writeThrough(const char *data, qsizetype size);
    void flushBuffer();

    QString m_path;
    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_bufferLimit = 0; // 0: every write goes to the file at once
};

// Opens the file for appending under the lock, writes the bytes in one piece and
// closes it again. Raises as LockedFile does.
void appendUnderLock(
    const QString &path, const QByteArray &bytes, int waitMs = lockWaitMs(), unsigned createMode = kSharedFileMode);

// Opens an existing file for reading and appending, never creating it, and takes the
// write lock, so that what is read and what is appended meet no other writer between
// them. Raises as LockedFile does.
LockedFile openForUpdate(const QString &path, int waitMs = lockWaitMs());

// Opens the file for reading and writing, creating it when missing, under the write
// lock, for a holder that reads it and then replaces it. Raises as LockedFile does.
LockedFile openForRewrite(const QString &path, int waitMs = lockWaitMs(), unsigned createMode = kPrivateFileMode);

} // namespace pw
