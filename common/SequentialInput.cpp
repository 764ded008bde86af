#include "common/SequentialInput.h"

#include "platform/FileError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SequentialInput {

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

QList<QByteArray> splitItems(const QByteArray &content)
{
    QList<QByteArray> items;
    const qsizetype n = content.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (content[i] == ' ' || content[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        if (content[i] == '"') {
            const qsizetype close = content.indexOf('"', i + 1);
            if (close < 0) {
                items.append(content.mid(i + 1));
                break;
            }
            items.append(content.mid(i + 1, close - i - 1));
            i = close + 1;
            while (i < n && content[i] != ',' && !isLineEnd(content[i]))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && content[i] != ',' && !isLineEnd(content[i]))
                ++i;
            items.append(content.mid(start, i - start));
        }
        // Step over the delimiter that ended the item.
        if (i < n) {
            if (content[i] == '\r' && i + 1 < n && content[i + 1] == '\n')
                ++i;
            ++i;
        }
    }
    return items;
}

QByteArray readFile(const QString &strFile)
{
    const QByteArray name = QFile::encodeName(strFile);
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw pw::fileError(errno, false, strFile);
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw pw::fileError(err, false, strFile);
        }
        if (got == 0)
            break;
        content.append(buffer, got);
    }
    ::close(fd);
    return content;
}

QList<QByteArray> readItems(const QString &strFile)
{
    return splitItems(readFile(strFile));
}

} // namespace SequentialInput
