#include "platform/files/SafeRewrite.h"

#include "platform/core/Ending.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/FileError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pw {

namespace {

const QByteArray kJournalMagic = QByteArrayLiteral("Postwarden journal 2 ");
// Two reads that disagree mean a rewrite passed by; that many in a row is no file.
constexpr int kReadAttempts = 8;

QByteArray digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

qsizetype commonPrefix(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Of two contents of one length: how many last bytes they share.
qsizetype commonSuffix(QByteArrayView a, QByteArrayView b)
{
    qsizetype i = 0;
    while (i < a.size() && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

struct JournalHead {
    quint64 inode = 0;
    qint64 formerSize = 0;
    QByteArray formerDigest;
    qint64 newSize = 0;
    QByteArray newDigest;
    qint64 from = 0; // where the former and the new content begin to differ

    bool isWholeBy(const QByteArray &bytes) const
    {
        return (bytes.size() == formerSize && digest(bytes) == formerDigest)
            || (bytes.size() == newSize && digest(bytes) == newDigest);
    }
};

struct Journal {
    JournalHead head;
    QByteArray former;
    QByteArray next; // the new content
};

// A journal as read: its head when that can be read, all of it when the checksums hold.
struct ParsedJournal {
    std::optional<JournalHead> head;
    std::optional<Journal> whole;
};

// First line: the magic and the checksum of everything after it; then one line of the
// file's inode, the former and the new length and checksum and where they differ; then
// the former content and the new one from there.
QByteArray journalBytes(quint64 inode, const QByteArray &former, const QByteArray &next, qsizetype from)
{
    const QByteArray rest = "inode=" + QByteArray::number(inode) + " former=" + QByteArray::number(former.size()) + ' '
        + digest(former) + " new=" + QByteArray::number(next.size()) + ' ' + digest(next)
        + " from=" + QByteArray::number(from) + '\n' + former + next.mid(from);
    return kJournalMagic + digest(rest) + '\n' + rest;
}

ParsedJournal parseJournal(const QByteArray &bytes)
{
    ParsedJournal parsed;
    const qsizetype first = bytes.indexOf('\n');
    if (first < 0 || !bytes.startsWith(kJournalMagic))
        return parsed;
    const QByteArrayView rest = QByteArrayView(bytes).sliced(first + 1);
    const qsizetype headEnd = rest.indexOf('\n');
    if (headEnd < 0)
        return parsed;
    const QList<QByteArray> fields = rest.first(headEnd).toByteArray().split(' ');
    if (fields.size() != 6 || !fields[0].startsWith("inode=") || !fields[1].startsWith("former=")
        || !fields[3].startsWith("new=") || !fields[5].startsWith("from="))
        return parsed;
    JournalHead h;
    bool ok[4] = {};
    h.inode = fields[0].mid(6).toULongLong(&ok[0]);
    h.formerSize = fields[1].mid(7).toLongLong(&ok[1]);
    h.formerDigest = fields[2];
    h.newSize = fields[3].mid(4).toLongLong(&ok[2]);
    h.newDigest = fields[4];
    h.from = fields[5].mid(5).toLongLong(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || h.formerSize < 0 || h.newSize < 0 || h.from < 0
        || h.from > std::min(h.formerSize, h.newSize))
        return parsed;
    parsed.head = h;
    const QByteArrayView body = rest.sliced(headEnd + 1);
    if (bytes.mid(kJournalMagic.size(), first - kJournalMagic.size()) != digest(rest)
        || body.size() != h.formerSize + h.newSize - h.from)
        return parsed;
    Journal j{h, body.first(h.formerSize).toByteArray(), {}};
    j.next = j.former.left(h.from) + body.sliced(h.formerSize).toByteArray();
    if (digest(j.former) != h.formerDigest || digest(j.next) != h.newDigest)
        return parsed;
    parsed.whole = std::move(j);
    return parsed;
}

enum class Fit {
    Whole, // the former or the new content
    Torn, // what the journal's rewrite (or the putting back of the former) leaves part-way
    Other, // changed since: not that rewrite's doing
};

// The rewrite writes the new content over the former from where they differ, then cuts
// the file to the new length; putting the former back after a failure writes it over
// that the same way. So a file it left holds the former's first bytes, then the new
// content's, then the former's rest (or the new content's, up to its end, beyond the
// former's length).
Fit fitOf(const QByteArray &now, const Journal &j)
{
    if (now == j.former || now == j.next)
        return Fit::Whole;
    const qsizetype a = commonPrefix(now, j.former);
    const qsizetype b
        = a + (a < j.next.size() ? commonPrefix(QByteArrayView(now).sliced(a), QByteArrayView(j.next).sliced(a)) : 0);
    if (now.size() == j.former.size())
        return j.former.size() - commonSuffix(now, j.former) <= b ? Fit::Torn : Fit::Other;
    if (now.size() > j.former.size())
        return b == now.size() ? Fit::Torn : Fit::Other;
    return Fit::Other;
}

// A journal counts only when written by the file's owner, this user or root, and
// nobody else may change it (one planted by another user would set the rules).
bool isTrusted(const struct stat &st, unsigned fileOwner)
{
    const bool owner = st.st_uid == fileOwner || st.st_uid == ::geteuid() || st.st_uid == 0;
    return S_ISREG(st.st_mode) && owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_nlink == 1;
}

// What sits at a journal's name.
struct JournalLook {
    enum class State { Absent, Foreign, TooLarge, Read } state = State::Absent;
    QByteArray bytes;
};

JournalLook lookAtJournal(const QString &journal, unsigned fileOwner)
{
    JournalLook look;
    const int fd = openNamedFile(journal, O_RDONLY | O_NOFOLLOW, FileOwner::Anyone);
    if (fd < 0) {
        // A link, a FIFO, or a file we may not read: nothing we could trust.
        if (errno != ENOENT && errno != ENOTDIR)
            look.state = JournalLook::State::Foreign;
        return look;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !isTrusted(st, fileOwner)) {
        look.state = JournalLook::State::Foreign;
        return look;
    }
    if (st.st_size > kMaxJournalBytes) {
        look.state = JournalLook::State::TooLarge;
        return look;
    }
    try {
        look.bytes = readOpenFile(fd, journal, kMaxJournalBytes);
    } catch (const RuntimeError &e) {
        // Grown past the bound while read; any other failure reads as a damaged journal.
        if (e.number() == 7) {
            look.state = JournalLook::State::TooLarge;
            return look;
        }
    }
    look.state = JournalLook::State::Read;
    return look;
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

void writeAllAt(int fd, const char *data, qsizetype left, qsizetype at, const QString &path)
{
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(left), static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR && !stopRequested())
                continue;
            throw fileError(errno, false, path);
        }
        data += n;
        left -= n;
        at += n;
    }
}

void syncFile(int fd, const QString &path)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw fileError(errno, false, path);
}

// A new file in the folder of target, named after it, holding the bytes, synced, with
// the given permission bits. Gives its name, or "" with errno set when it cannot be
// made; a failure after that raises, the file removed.
QString tryWriteTemporary(const QString &target, const char *suffix, const QByteArray &bytes, mode_t mode)
{
    QByteArray name = QFile::encodeName(target) + suffix + ".XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    const QString tempName = QFile::decodeName(name);
    try {
        if (::fchmod(fd, mode) != 0)
            throw fileError(errno, true, tempName);
        writeAllAt(fd, bytes.constData(), bytes.size(), 0, tempName);
        syncFile(fd, tempName);
        const int closed = ::close(std::exchange(fd, -1));
        if (closed != 0)
            throw fileError(errno, false, tempName);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(name.constData());
        throw;
    }
    return tempName;
}

// As above; raises when the file cannot be made.
QString writeTemporary(const QString &target, const char *suffix, const QByteArray &bytes, mode_t mode)
{
    const QString name = tryWriteTemporary(target, suffix, bytes, mode);
    if (name.isEmpty())
        throw fileError(errno, true, target);
    return name;
}

// Renames over to; false with errno set when the rename fails, the file at from removed.
bool tryRenameOver(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(from).constData());
        errno = err;
        return false;
    }
    syncFolderOf(to);
    return true;
}

void renameOver(const QString &from, const QString &to)
{
    if (!tryRenameOver(from, to))
        throw fileError(errno, true, to);
}

// The folder's rights, not a fault of the disk: no file may be made (or moved) there.
bool isRefusedByRights(int err)
{
    return err == EACCES || err == EPERM;
}

// Writes bytes over the file from offset from (the bytes before it are there already),
// cuts it to their length and syncs; stops at rewrite-half when asked. The descriptor
// must not append.
void writeOver(int fd, const QByteArray &bytes, qsizetype from, const QString &path)
{
    const qsizetype left = bytes.size() - from;
    const qsizetype half = left / 2;
    writeAllAt(fd, bytes.constData() + from, half, from, path);
    faultPoint("rewrite-half");
    writeAllAt(fd, bytes.constData() + from + half, left - half, from + half, path);
    if (::ftruncate(fd, bytes.size()) != 0)
        throw fileError(errno, false, path);
    syncFile(fd, path);
}

// Writes go where they are aimed while this lives, also through a descriptor opened for
// appending (positioned writes would append on it).
class PositionedWrites {
public:
    explicit PositionedWrites(int fd) : m_fd(fd), m_flags(::fcntl(fd, F_GETFL))
    {
        if (m_flags >= 0 && (m_flags & O_APPEND))
            ::fcntl(m_fd, F_SETFL, m_flags & ~O_APPEND);
    }
    ~PositionedWrites()
    {
        if (m_flags >= 0 && (m_flags & O_APPEND))
            ::fcntl(m_fd, F_SETFL, m_flags);
    }
    PositionedWrites(const PositionedWrites &) = delete;
    PositionedWrites &operator=(const PositionedWrites &) = delete;

private:
    int m_fd;
    int m_flags;
};

bool isTrustedName(const QString &name, unsigned fileOwner)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 && isTrusted(st, fileOwner);
}

// Files named after target that a holder of its lock did not finish (it had the lock,
// now we have it); others' files are not touched.
void removeUnfinished(const QString &target, unsigned fileOwner)
{
    const QFileInfo info(target);
    const QStringList names = QDir(info.absolutePath())
                                  .entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString full = info.absolutePath() + QLatin1Char('/') + name;
        if (isTrustedName(full, fileOwner))
            ::unlink(QFile::encodeName(full).constData());
    }
}

const QString kSetAside = QStringLiteral(".set-aside");
const QString kDamaged = QStringLiteral(".damaged");

// Moves the journal to a name of its own beside it (never over another file). Gives
// that name, or "" when it cannot be moved.
QString setAside(const QString &journal, const QString &how)
{
    const QByteArray from = QFile::encodeName(journal);
    for (int n = 1; n < 1000; ++n) {
        const QString to = journal + how + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QByteArray toName = QFile::encodeName(to);
        struct stat st { };
        if (::lstat(toName.constData(), &st) == 0 || errno != ENOENT)
            continue;
        if (::rename(from.constData(), toName.constData()) != 0)
            return {};
        syncFolderOf(journal);
        return to;
    }
    return {};
}

// A damaged journal set aside earlier, still there: the user has not decided yet.
QString damagedAside(const QString &journal, unsigned fileOwner)
{
    const QFileInfo info(journal);
    const QStringList names
        = QDir(info.absolutePath())
              .entryList({info.fileName() + kDamaged + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString full = info.absolutePath() + QLatin1Char('/') + name;
        if (isTrustedName(full, fileOwner))
            return full;
    }
    return {};
}

void removeJournal(const QString &journal)
{
    ::unlink(QFile::encodeName(journal).constData());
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

QByteArray readSettled(const QString &path, FileOwner owner, qint64 maxBytes, JournalReport *report)
{
    std::optional<QByteArray> previous;
    for (int attempt = 0;; ++attempt) {
        NamedFileContent now = readNamedFileAndIdentity(path, owner, maxBytes);
        const QString journal = journalPath(path);
        const JournalLook look = lookAtJournal(journal, now.ownerId);
        if (look.state == JournalLook::State::Read) {
            const ParsedJournal parsed = parseJournal(look.bytes);
            if (parsed.whole && parsed.whole->head.inode == now.inode) {
                // A rewrite is under way or was cut off: the file counts only when whole.
                switch (fitOf(now.bytes, *parsed.whole)) {
                case Fit::Whole:
                    return now.bytes;
                case Fit::Torn:
                    if (parsed.whole->former.size() > maxBytes)
                        throw RuntimeError(7, QStringLiteral("Out of memory"), path);
                    return parsed.whole->former;
                case Fit::Other:
                    break; // changed since: the file counts as it is
                }
            }
        } else if (look.state != JournalLook::State::Absent && report) {
            report->finding = look.state == JournalLook::State::Foreign ? JournalReport::Finding::Foreign
                                                                        : JournalReport::Finding::TooLarge;
            report->journal = journal;
        }
        // No journal that counts: a rewrite that began and ended during the read changed it.
        if (previous && *previous == now.bytes)
            return now.bytes;
        if (attempt + 1 >= kReadAttempts)
            throw RuntimeError(57, QStringLiteral("Device I/O error"), path);
        previous = std::move(now.bytes);
    }
}

JournalReport recoverFromJournal(LockedFile &file)
{
    using Finding = JournalReport::Finding;
    const QString &path = file.path();
    const int fd = file.descriptor();
    if (fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw fileError(errno, false, path);
    const auto fileOwner = static_cast<unsigned>(st.st_uid);
    JournalReport report;
    report.journal = journalPath(path);
    const QString &journal = report.journal;
    const JournalLook look = lookAtJournal(journal, fileOwner);
    auto setAsideAs = [&](Finding finding, const QString &how) {
        report.finding = finding;
        report.aside = setAside(journal, how);
    };
    switch (look.state) {
    case JournalLook::State::Absent:
        break;
    case JournalLook::State::Foreign:
        report.finding = Finding::Foreign;
        break;
    case JournalLook::State::TooLarge:
        setAsideAs(Finding::TooLarge, kSetAside);
        break;
    case JournalLook::State::Read: {
        const ParsedJournal parsed = parseJournal(look.bytes);
        if (!parsed.head) {
            setAsideAs(Finding::Damaged, kDamaged);
            break;
        }
        if (parsed.head->inode != static_cast<quint64>(st.st_ino)) {
            // Another file took the name since: the journal was never this file's.
            setAsideAs(Finding::SetAside, kSetAside);
            break;
        }
        const QByteArray now = file.readAll();
        if (!parsed.whole) {
            // Only the head can be read: enough to know a whole file, not to mend one.
            if (parsed.head->isWholeBy(now))
                removeJournal(journal);
            else
                setAsideAs(Finding::Damaged, kDamaged);
            break;
        }
        const Journal &j = *parsed.whole;
        switch (fitOf(now, j)) {
        case Fit::Whole:
            removeJournal(journal);
            break;
        case Fit::Torn: {
            const PositionedWrites positioned(fd);
            writeOver(fd, j.former, commonPrefix(now, j.former), path);
            removeJournal(journal);
            break;
        }
        case Fit::Other:
            // Changed by hand (or copied in) since: the file wins, the journal is kept.
            setAsideAs(Finding::SetAside, kSetAside);
            break;
        }
        break;
    }
    }
    removeUnfinished(journal, fileOwner);
    if (report.finding != Finding::Damaged) {
        if (const QString earlier = damagedAside(journal, fileOwner); !earlier.isEmpty()) {
            report.finding = Finding::Damaged;
            report.aside = earlier;
        }
    }
    syncFolderOf(journal);
    return report;
}

RewriteSafety rewriteInPlace(LockedFile &file, const QByteArray &bytes)
{
    const QString &path = file.path();
    const int fd = file.descriptor();
    if (fd < 0)
        throw RuntimeError::badFileNameOrNumber();
    const QByteArray former = file.readAll();
    if (former == bytes)
        return RewriteSafety::CrashSafe;
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw fileError(errno, false, path);
    const QString journal = journalPath(path);
    const qsizetype from = commonPrefix(former, bytes);

    // The journal: readable where the file is, writable by its maker only. Without the
    // right to make it (or to move another user's journal off its name) the file is
    // written all the same, only not crash-safe.
    bool journaled = false;
    const bool nameFree = lookAtJournal(journal, static_cast<unsigned>(st.st_uid)).state != JournalLook::State::Foreign
        || !setAside(journal, kSetAside).isEmpty();
    if (nameFree) {
        const QString temp = tryWriteTemporary(
            journal, "", journalBytes(static_cast<quint64>(st.st_ino), former, bytes, from), st.st_mode & 0644);
        if (!temp.isEmpty()) {
            faultPoint("journal-temp");
            journaled = tryRenameOver(temp, journal);
        }
        // errno is still the failed call's.
        if (!journaled && !isRefusedByRights(errno))
            throw fileError(errno, true, journal);
    }
    if (journaled)
        faultPoint("journal");
    // Readers now take the former content from the journal until the file is whole.
    const PositionedWrites positioned(fd);
    try {
        writeOver(fd, bytes, from, path);
    } catch (const RuntimeError &) {
        // A full disk or a file-size limit: the former content goes back in, and the
        // journal stays for the next holder when even that fails.
        try {
            writeOver(fd, former, from, path);
            if (journaled)
                removeJournal(journal);
        } catch (const RuntimeError &) {
        }
        throw;
    }
    faultPoint("rewritten");
    if (!journaled)
        return RewriteSafety::NotCrashSafe;
    removeJournal(journal);
    return RewriteSafety::CrashSafe;
}

void replaceByRename(LockedFile &file, const QByteArray &bytes)
{
    const QString &path = file.path();
    struct stat st { };
    if (file.descriptor() < 0 || ::fstat(file.descriptor(), &st) != 0)
        throw RuntimeError::badFileNameOrNumber();
    removeUnfinished(path + QStringLiteral("-new"), static_cast<unsigned>(st.st_uid));
    const QString temp = writeTemporary(path, "-new", bytes, st.st_mode & 0666);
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
