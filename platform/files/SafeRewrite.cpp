#include "platform/files/SafeRewrite.h"

#include "platform/core/Ending.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/FileError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

const QByteArray kJournalMagic = QByteArrayLiteral("Postwarden journal 1 ");
// Two reads that disagree mean a rewrite passed by; that many in a row is no file.
constexpr int kReadAttempts = 8;

QByteArray digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

struct Journal {
    quint64 inode = 0;
    qint64 formerSize = 0;
    QByteArray formerDigest;
    qint64 newSize = 0;
    QByteArray newDigest;
    QByteArray former;

    bool isFormer(const QByteArray &bytes) const { return bytes.size() == formerSize && bytes == former; }
    bool isNew(const QByteArray &bytes) const { return bytes.size() == newSize && digest(bytes) == newDigest; }
};

// First line: the magic and the checksum of everything after it; then one line of the
// file's inode, the former and the new length and checksum; then the former content.
QByteArray journalBytes(quint64 inode, const QByteArray &former, const QByteArray &next)
{
    const QByteArray rest = "inode=" + QByteArray::number(inode) + " former=" + QByteArray::number(former.size()) + ' '
        + digest(former) + " new=" + QByteArray::number(next.size()) + ' ' + digest(next) + '\n' + former;
    return kJournalMagic + digest(rest) + '\n' + rest;
}

std::optional<Journal> parseJournal(const QByteArray &bytes)
{
    const qsizetype first = bytes.indexOf('\n');
    if (first < 0 || !bytes.startsWith(kJournalMagic))
        return std::nullopt;
    const QByteArrayView rest = QByteArrayView(bytes).sliced(first + 1);
    if (bytes.mid(kJournalMagic.size(), first - kJournalMagic.size()) != digest(rest))
        return std::nullopt;
    const qsizetype headEnd = rest.indexOf('\n');
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = rest.first(headEnd).toByteArray().split(' ');
    if (fields.size() != 5 || !fields[0].startsWith("inode=") || !fields[1].startsWith("former=")
        || !fields[3].startsWith("new="))
        return std::nullopt;
    Journal j;
    bool ok[3] = {};
    j.inode = fields[0].mid(6).toULongLong(&ok[0]);
    j.formerSize = fields[1].mid(7).toLongLong(&ok[1]);
    j.formerDigest = fields[2];
    j.newSize = fields[3].mid(4).toLongLong(&ok[2]);
    j.newDigest = fields[4];
    j.former = rest.sliced(headEnd + 1).toByteArray();
    if (!ok[0] || !ok[1] || !ok[2] || j.former.size() != j.formerSize || digest(j.former) != j.formerDigest)
        return std::nullopt;
    return j;
}

// The journal at its name when it is complete; nothing when there is none or it is
// damaged (a reader cannot tell a damaged journal from a stale one: it does not use it).
std::optional<Journal> readJournal(const QString &path, FileOwner owner, qint64 maxBytes)
{
    try {
        // Room for the journal's two header lines.
        const qint64 bound = maxBytes > std::numeric_limits<qint64>::max() - 4096 ? maxBytes : maxBytes + 4096;
        return parseJournal(readNamedFile(journalPath(path), owner, bound));
    } catch (const RuntimeError &) {
        return std::nullopt;
    }
}

void syncFolderOf(const QString &file)
{
    const int fd
        = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some network file systems cannot sync a folder; the rename itself still stands.
    ::fsync(fd);
    ::close(fd);
}

void writeAll(int fd, const char *data, qsizetype left, const QString &path)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR && !stopRequested())
                continue;
            throw fileError(errno, false, path);
        }
        data += n;
        left -= n;
    }
}

void syncFile(int fd, const QString &path)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw fileError(errno, false, path);
}

// A new file in the folder of target, named after it, holding the bytes, synced, with
// target's permission bits (other workstations' users read a shared file's journal).
// Gives its name; raises after removing what was made.
QString writeTemporary(const QString &target, const char *suffix, const QByteArray &bytes, mode_t mode)
{
    QByteArray name = QFile::encodeName(target) + suffix + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw fileError(errno, true, target);
    const QString tempName = QFile::decodeName(name);
    try {
        if (::fchmod(fd, mode & 0666) != 0)
            throw fileError(errno, true, tempName);
        writeAll(fd, bytes.constData(), bytes.size(), tempName);
        syncFile(fd, tempName);
        if (::close(fd) != 0)
            throw fileError(errno, false, tempName);
    } catch (...) {
        ::close(fd);
        ::unlink(name.constData());
        throw;
    }
    return tempName;
}

void renameOver(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(from).constData());
        throw fileError(err, true, to);
    }
    syncFolderOf(to);
}

// Truncates and writes the bytes through the lock, then syncs; stops at rewrite-half
// when asked.
void writeContent(int fd, const QByteArray &bytes, qsizetype keep, const QString &path)
{
    if (::ftruncate(fd, keep) != 0 || ::lseek(fd, keep, SEEK_SET) < 0)
        throw fileError(errno, false, path);
    const qsizetype left = bytes.size() - keep;
    const qsizetype half = left / 2;
    writeAll(fd, bytes.constData() + keep, half, path);
    faultPoint("rewrite-half");
    writeAll(fd, bytes.constData() + keep + half, left - half, path);
    syncFile(fd, path);
}

// Files named after target that a holder of its lock did not finish (it had the lock,
// now we have it).
void removeUnfinished(const QString &target)
{
    const QFileInfo info(target);
    const QStringList names = QDir(info.absolutePath())
                                  .entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        ::unlink(QFile::encodeName(info.absolutePath() + QLatin1Char('/') + name).constData());
}

void removeJournals(const QString &path)
{
    const QString journal = journalPath(path);
    ::unlink(QFile::encodeName(journal).constData());
    removeUnfinished(journal);
    syncFolderOf(journal);
}

} // namespace

QString journalPath(const QString &path)
{
    // Every workstation names the same folder and file, whatever link led it there.
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return (real.isEmpty() ? info.absoluteFilePath() : real) + QStringLiteral("-journal");
}

QByteArray readSettled(const QString &path, FileOwner owner, qint64 maxBytes)
{
    std::optional<QByteArray> previous;
    for (int attempt = 0;; ++attempt) {
        NamedFileContent now = readNamedFileAndIdentity(path, owner, maxBytes);
        if (const auto journal = readJournal(path, owner, maxBytes); journal && journal->inode == now.inode) {
            // A rewrite is under way or was cut off: the file counts only when whole.
            if (journal->isNew(now.bytes) || journal->isFormer(now.bytes))
                return now.bytes;
            return journal->former;
        }
        // No journal now: a rewrite that began and ended during the read changed it.
        if (previous && *previous == now.bytes)
            return now.bytes;
        if (attempt + 1 >= kReadAttempts)
            throw RuntimeError(57, QStringLiteral("Device I/O error"), path);
        previous = std::move(now.bytes);
    }
}

void recoverFromJournal(LockedFile &file)
{
    const QString &path = file.path();
    const int fd = file.descriptor();
    if (fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    const QString journal = journalPath(path);
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw fileError(errno, false, path);
    const QFileInfo info(journal);
    if (info.exists() || info.isSymLink()) {
        const auto j = readJournal(path, FileOwner::Anyone, std::numeric_limits<qint64>::max() / 2);
        if (j && j->inode == static_cast<quint64>(st.st_ino)) {
            const QByteArray now = readOpenFile(fd, path, std::numeric_limits<qint64>::max() / 2);
            if (!j->isNew(now) && !j->isFormer(now))
                writeContent(fd, j->former, 0, path);
        }
    }
    removeJournals(path);
}

void rewriteInPlace(LockedFile &file, const QByteArray &bytes)
{
    const QString &path = file.path();
    const int fd = file.descriptor();
    if (fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    const QByteArray former = file.readAll();
    if (former == bytes)
        return;
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw fileError(errno, false, path);
    const QString journal = journalPath(path);
    const QString temp
        = writeTemporary(journal, "", journalBytes(static_cast<quint64>(st.st_ino), former, bytes), st.st_mode);
    faultPoint("journal-temp");
    renameOver(temp, journal);
    faultPoint("journal");
    // Readers now take the former content from the journal until the file is whole.
    const qsizetype keep = bytes.startsWith(former) ? former.size() : 0;
    try {
        writeContent(fd, bytes, keep, path);
    } catch (const RuntimeError &) {
        // A full disk or a file-size limit: the former content goes back in, and the
        // journal stays for the next holder when even that fails.
        try {
            writeContent(fd, former, bytes.startsWith(former) ? former.size() : 0, path);
            ::unlink(QFile::encodeName(journal).constData());
            syncFolderOf(journal);
        } catch (const RuntimeError &) {
        }
        throw;
    }
    faultPoint("rewritten");
    ::unlink(QFile::encodeName(journal).constData());
    syncFolderOf(journal);
}

void replaceByRename(LockedFile &file, const QByteArray &bytes)
{
    const QString &path = file.path();
    struct stat st { };
    if (file.descriptor() < 0 || ::fstat(file.descriptor(), &st) != 0)
        throw RuntimeError::badFileNameOrNumber();
    removeUnfinished(path + QStringLiteral("-new"));
    const QString temp = writeTemporary(path, "-new", bytes, st.st_mode);
    faultPoint("replace-temp");
    renameOver(temp, path);
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void faultPoint(const char *step)
{
    const char *wanted = std::getenv("PW_FAULT_AT");
    if (!wanted)
        return;
    const std::size_t n = std::strlen(step);
    if (std::strncmp(wanted, step, n) != 0)
        return;
    if (wanted[n] == '\0')
        ::raise(SIGKILL);
    else if (std::strcmp(wanted + n, ":STOP") == 0)
        ::raise(SIGSTOP);
}

} // namespace pw
