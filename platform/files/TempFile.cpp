/*
 * Makes empty temporary files with unique names. The overload without a folder looks up
 * tempFolder() and passes it to the other, which creates the file, closes it and hands back just
 * the name. The caller opens the file again by that name and has to remove it when done.
 */
#include "platform/files/TempFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

constexpr int kTries = 3;
const QByteArray kSuffix = QByteArrayLiteral(".tmp");

} // namespace

QString tempFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    // The names are stored and used by programs started elsewhere.
    if (!folder.startsWith(QLatin1Char('/')))
        folder = QDir::currentPath() + QLatin1Char('/') + folder;
    // The size test keeps the root folder: "/tmp//" becomes "/tmp", while "/" stays as it is.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

std::optional<QString> createTempFile(const QString &folder, const QString &prefix, QString *error)
{
    QByteArray base = QFile::encodeName(folder);
    if (!base.endsWith('/'))
        base += '/';
    base += QFile::encodeName(prefix);
    int lastErrno = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Built anew for each try, because mkostemps writes over the six X's in place.
        QByteArray name = base + QByteArrayLiteral("XXXXXX") + kSuffix;
        const int fd = ::mkostemps(name.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
        if (fd >= 0) {
            // mkstemp already asks for 0600; a strange umask must not leave less.
            ::fchmod(fd, S_IRUSR | S_IWUSR);
            ::close(fd);
            return QFile::decodeName(name);
        }
        // Kept here because the message is built after the loop, and later calls may change errno.
        lastErrno = errno;
        // Only a name clash or an interruption is worth another try.
        if (lastErrno != EEXIST && lastErrno != EINTR)
            break;
    }
    if (error)
        *error = QStringLiteral("cannot create a temporary file in %1: %2")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(lastErrno)));
    return std::nullopt;
}

std::optional<QString> createTempFile(const QString &prefix, QString *error)
{
    return createTempFile(tempFolder(), prefix, error);
}

} // namespace pw
