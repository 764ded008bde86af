/*
 * Reads, moves and removes the message files in the new/ and cur/ directories of one folder.
 * scanSub turns directory entries into MessageEntry values for a visitor; the listing, the search
 * by id and the move to cur/ are built on it. Nothing is kept between calls, so an entry may be
 * out of date when it comes back: removal first compares the file's status with it and searches by
 * id when they differ.
 */
#include "platform/mailstore/MailStoreMaildir.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::mailstore {

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool isDir(const QString &path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry's size, delivery time and file identity from its file's status.
void takeStatus(MessageEntry &entry, const struct stat &st)
{
    entry.size = st.st_size;
    entry.mtime = st.st_mtime;
    entry.device = st.st_dev;
    entry.inode = st.st_ino;
    entry.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Without an info a file in cur/ counts as unread. With one, only the flags after the three
// characters of ":2," are searched: "17.a:2,RS" leaves "RS" and is read, "17.a:2,R" is unread.
bool unreadByInfo(bool inNew, const QString &fileName)
{
    if (inNew)
        return true;
    const qsizetype info = fileName.indexOf(QLatin1String(":2,"));
    return info < 0 || !fileName.mid(info + 3).contains(QLatin1Char('S'));
}

// Calls visit(entry) for each message file of sub ("new" or "cur") whose id is wanted
// (every one when wanted is empty); false from visit stops.
template <typename Visit>
void scanSub(const QString &folder, const char *sub, Visit &&visit, const QByteArray &wanted = {})
{
    const QString dirPath = folder + QLatin1Char('/') + QLatin1String(sub);
    DirHandle dir(::opendir(QFile::encodeName(dirPath).constData()));
    if (!dir) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw StoreFailure{Failure::StoreMissing, QStringLiteral("%1 is not a Maildir folder").arg(folder)};
        throw fileFailure(error, QStringLiteral("cannot list"), dirPath);
    }
    const bool inNew = qstrcmp(sub, "new") == 0;
    // Status is looked up through the open directory, so it belongs to the directory being listed
    // even if its path is renamed meanwhile.
    const int fd = ::dirfd(dir.get());
    while (const dirent *d = ::readdir(dir.get())) {
        if (d->d_name[0] == '.')
            continue;
        // Other ids are skipped before the cost of a status call. The id must end where the prefix
        // does: "17.a" takes "17.a" and "17.a:2,S" but not "17.ab". The prefix is compared first,
        // so the index stays within the name.
        if (!wanted.isEmpty()
            && (qstrncmp(d->d_name, wanted.constData(), static_cast<std::size_t>(wanted.size())) != 0
                || (d->d_name[wanted.size()] != '\0' && d->d_name[wanted.size()] != ':')))
            continue;
        struct stat st { };
        if (::fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue; // gone since the listing, or not a message
        const QString name = QFile::decodeName(d->d_name);
        MessageEntry entry;
        entry.id = messageIdOfFileName(name);
        entry.path = dirPath + QLatin1Char('/') + name;
        entry.unread = unreadByInfo(inNew, name);
        takeStatus(entry, st);
        if (!visit(std::move(entry)))
            return;
    }
}

} // namespace

bool isMaildir(const QString &folder)
{
    return isDir(folder + QStringLiteral("/cur")) && isDir(folder + QStringLiteral("/new"));
}

QString messageIdOfFileName(const QString &fileName)
{
    const qsizetype colon = fileName.indexOf(QLatin1Char(':'));
    return colon < 0 ? fileName : fileName.left(colon);
}

bool isValidMessageId(const QString &id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char(':')) && !id.contains(QLatin1Char('/'));
}

std::vector<MessageEntry> listMessages(const QString &folder)
{
    std::vector<MessageEntry> entries;
    const auto add = [&](MessageEntry &&e) {
        entries.push_back(std::move(e));
        return true;
    };
    // new/ goes first: a message that a mail client moves to cur/ between the two scans is still
    // met there, while the other order could miss it.
    scanSub(folder, "new", add);
    scanSub(folder, "cur", add);
    std::sort(entries.begin(), entries.end(), [](const MessageEntry &a, const MessageEntry &b) {
        return a.mtime != b.mtime ? a.mtime < b.mtime : a.id < b.id;
    });
    return entries;
}

// Path and flags are left out because a renaming changes them; mtimeNs already covers mtime.
bool isSameFile(const MessageEntry &a, const MessageEntry &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

namespace {

// Whether the file at the entry's path is the entry's file; error gets stat's errno when
// there is none to look at, else 0.
bool holdsItsFile(const MessageEntry &entry, int &error)
{
    struct stat st { };
    if (::stat(QFile::encodeName(entry.path).constData(), &st) != 0) {
        error = errno;
        return false;
    }
    // False with error 0 tells the caller that another file stands at the path; removeMessage
    // takes that as a reason to search, not as a failure.
    error = 0;
    MessageEntry there = entry;
    takeStatus(there, st);
    return isSameFile(there, entry);
}

// Calls visit(entry) for each file of the folder with this id, those of cur/ first; false
// from visit stops.
template <typename Visit> void scanId(const QString &folder, const QString &id, Visit &&visit)
{
    // An empty id must not get further: scanSub takes an empty filter as a wish for every message.
    if (!isValidMessageId(id))
        return;
    bool more = true;
    const auto visitId = [&](MessageEntry &&e) {
        if (e.id == id)
            more = visit(std::move(e));
        return more;
    };
    const QByteArray wanted = QFile::encodeName(id);
    scanSub(folder, "cur", visitId, wanted);
    if (more)
        scanSub(folder, "new", visitId, wanted);
}

} // namespace

bool isAtItsPath(const MessageEntry &entry)
{
    int error = 0;
    return !entry.path.isEmpty() && holdsItsFile(entry, error);
}

std::vector<MessageEntry> messagesWithId(const QString &folder, const QString &id)
{
    std::vector<MessageEntry> found;
    scanId(folder, id, [&](MessageEntry &&e) {
        found.push_back(std::move(e));
        return true;
    });
    return found;
}

std::optional<MessageEntry> findMovedMessage(const QString &folder, const MessageEntry &entry)
{
    std::optional<MessageEntry> found;
    scanId(folder, entry.id, [&](MessageEntry &&e) {
        if (isSameFile(e, entry))
            found = std::move(e);
        // A copy with the same id but another identity is passed over; the first real match ends
        // the search.
        return !found;
    });
    return found;
}

void removeMessage(const QString &folder, const MessageEntry &entry)
{
    int error = 0;
    if (holdsItsFile(entry, error)) {
        if (::unlink(QFile::encodeName(entry.path).constData()) == 0)
            return;
        // ENOENT here means the file was renamed or removed between the check and the unlink, so
        // the search below gets its turn.
        if (errno != ENOENT)
            throw fileFailure(errno, QStringLiteral("cannot remove"), entry.path);
    } else if (error != 0 && error != ENOENT && error != ENOTDIR) {
        throw fileFailure(error, QStringLiteral("cannot remove"), entry.path);
    }
    const auto moved = findMovedMessage(folder, entry);
    if (!moved)
        throw StoreFailure{Failure::Vanished, QStringLiteral("the message %1 no longer exists").arg(entry.id)};
    if (::unlink(QFile::encodeName(moved->path).constData()) != 0)
        throw fileFailure(errno, QStringLiteral("cannot remove"), moved->path);
}

int moveNewToCur(const QString &folder)
{
    // Names are collected before anything moves, since renaming within a directory during readdir
    // leaves open which entries it still returns.
    std::vector<QString> names;
    scanSub(folder, "new", [&](MessageEntry &&e) {
        names.push_back(e.path.mid(e.path.lastIndexOf(QLatin1Char('/')) + 1));
        return true;
    });
    int moved = 0;
    for (const QString &name : names) {
        // A name that has an info keeps its flags: "17.a" becomes "17.a:2,", while "17.a:2,S"
        // stays as it is.
        const QString target = name.contains(QLatin1Char(':')) ? name : name + QStringLiteral(":2,");
        const QByteArray from = QFile::encodeName(folder + QStringLiteral("/new/") + name);
        const QByteArray to = QFile::encodeName(folder + QStringLiteral("/cur/") + target);
        // Never replace a file of cur/: the name is unique, a clash is someone else's file.
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) { // a file system without the flag: link, then unlink
            // linkat fails with EEXIST when the target exists, so this way too leaves the files of
            // cur/ untouched.
            rc = ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0);
            if (rc == 0)
                ::unlink(from.constData());
        }
        // A file gone from new/, or whose name is taken in cur/, is passed over uncounted. Another
        // error throws, and the messages moved before it stay moved.
        if (rc == 0)
            ++moved;
        else if (errno != ENOENT && errno != EEXIST)
            throw fileFailure(errno, QStringLiteral("cannot move"), folder + QStringLiteral("/new/") + name);
    }
    return moved;
}

} // namespace pw::mailstore
