// Opening and reading files whose names come from settings. Such a name may point into
// a folder that others can write to (the temporary folder): whatever sits there is taken
// only when it is a regular file, and a private file only when it is the user's own and
// not reached through a symbolic link. A FIFO or a device never blocks the open.
#pragma once

#include <QByteArray>
#include <QString>

namespace pw {

enum class FileOwner {
    User, // private: no symbolic link at the name, owned by the user
    Anyone, // shared or installed: links followed, any owner
};

// open(2) with flags | O_NOFOLLOW (User) | O_NONBLOCK | O_CLOEXEC; O_NONBLOCK is cleared
// again once the file proved to be acceptable. Gives the descriptor, or -1 with errno
// set: EISDIR for a folder, EACCES for a link or any other file that is not regular or
// not the user's, else the open's.
int openNamedFile(const QString &path, int flags, FileOwner owner, unsigned createMode = 0600);

// A file larger than this is refused by the readers of settings-named files.
inline constexpr qint64 kMaxNamedFileBytes = 64 * 1024 * 1024;

// The whole content of a file opened as above. Raises a pw::RuntimeError when it cannot
// be opened or read, is larger than maxBytes (7, "Out of memory"), or when the program
// was asked to end while a read was interrupted (18, "User interrupt occurred").
QByteArray readNamedFile(const QString &path, FileOwner owner, qint64 maxBytes = kMaxNamedFileBytes);

// The same, with the identity (inode) of the file that was read, for a reader that must
// tell whether the name still leads to that file.
struct NamedFileContent {
    QByteArray bytes;
    quint64 inode = 0;
    unsigned ownerId = 0; // the file owner's user id
};
NamedFileContent readNamedFileAndIdentity(const QString &path, FileOwner owner, qint64 maxBytes);

// The whole content of an open file from its start (the descriptor's offset stays), with
// the errors of readNamedFile; path names the file in them.
QByteArray readOpenFile(int fd, const QString &path, qint64 maxBytes);

} // namespace pw
