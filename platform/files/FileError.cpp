/*
 * Translates errno values into the numbered run-time errors that callers trap, with the file as
 * source. Several causes share one number, and a value not listed becomes 57.
 */
#include "platform/files/FileError.h"

#include <cerrno>

namespace pw {

RuntimeError fileError(int errnum, bool creating, const QString &source)
{
    switch (errnum) {
    case ENOENT:
        if (creating)
            return {76, QStringLiteral("Path not found"), source};
        return {53, QStringLiteral("File not found"), source};
    case ENOTDIR:
        return {76, QStringLiteral("Path not found"), source};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return {75, QStringLiteral("Path/File access error"), source};
    // EAGAIN is what a non-blocking flock gives for a lock held elsewhere, so it reports 70 rather
    // than the 75 of refused access.
    case EAGAIN:
        return fileLockedError(source);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return {61, QStringLiteral("Disk full"), source};
    case EMFILE:
    case ENFILE:
        return {67, QStringLiteral("Too many files"), source};
    case ENAMETOOLONG:
        return {52, QStringLiteral("Bad file name or number"), source};
    default:
        return {57, QStringLiteral("Device I/O error"), source};
    }
}

RuntimeError fileLockedError(const QString &source)
{
    return {70, QStringLiteral("Permission denied"), source};
}

} // namespace pw
