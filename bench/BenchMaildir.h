// The mail folder the mail-store benchmarks walk: half the messages unread, a quarter
// of them still in new/, every tenth with two attachments (a PDF and an .exe named in
// RFC 2231 form).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <functional>
#include <utime.h>

namespace bench {

// The text part of a message that has attachments, then the two attachments.
inline QByteArray withAttachments(const QByteArray &text)
{
    QByteArray m
        = "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain; charset=utf-8\n\n" + text;
    const QByteArray blob = QByteArray(15000, 'x').toBase64();
    QByteArray wrapped;
    for (qsizetype k = 0; k < blob.size(); k += 76)
        wrapped += blob.mid(k, 76) + "\n";
    m += "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"report.pdf\"\n"
         "Content-Transfer-Encoding: base64\n\n"
        + wrapped;
    m += "--b\nContent-Type: application/octet-stream; name*=UTF-8''setup%C3%A9.exe\n"
         "Content-Transfer-Encoding: base64\n\n"
        + wrapped + "--b--\n";
    return m;
}

// Writes count messages into the Maildir root, delivered a second apart.
inline void buildMaildir(const QString &root, int count, const std::function<QByteArray(int)> &message)
{
    for (const char *sub : {"cur", "new", "tmp"})
        QDir().mkpath(root + "/" + sub);
    const qint64 start = 1773475200; // 2026-03-14
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("%1.M%2P1.bench").arg(start + i).arg(i);
        const bool unread = i % 2 == 0;
        const QString path = root + (unread && i % 4 == 0 ? "/new/" + id : "/cur/" + id + (unread ? ":2," : ":2,S"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(message(i)) < 0)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        f.close();
        utimbuf t{};
        t.actime = t.modtime = static_cast<time_t>(start + i);
        utime(QFile::encodeName(path).constData(), &t);
    }
}

} // namespace bench
