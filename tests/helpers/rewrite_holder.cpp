// Started by test_safe_rewrite: takes the write lock of FILE as the black-list editor
// does (open for appending, then the lock), and either rewrites it in place or replaces
// it by rename with the content of NEW. Says "done" (with " not-crash-safe" when no
// journal could be made) or "error <why>" on a line, after "found <what>" when the lock
// holder found a journal it did not use; beside a damaged one it writes nothing.
//   rewrite_holder inplace|rename FILE NEW
#include "platform/core/RuntimeError.h"
#include "platform/files/FileLock.h"
#include "platform/files/SafeRewrite.h"

#include <QFile>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    pw::ignoreFileSizeSignal();
    if (argc != 4)
        return 2;
    const bool inPlace = std::strcmp(argv[1], "inplace") == 0;
    QFile source(QString::fromLocal8Bit(argv[3]));
    if (!source.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = source.readAll();
    try {
        const QString path = QString::fromLocal8Bit(argv[2]);
        pw::LockedFile file = inPlace ? pw::LockedFile(path, pw::LockedFile::Mode::Append, 0)
                                      : pw::openForRewrite(path, 0, pw::kPrivateFileMode);
        bool safe = true;
        if (inPlace) {
            const pw::JournalReport found = pw::recoverFromJournal(file);
            using Finding = pw::JournalReport::Finding;
            if (found.finding != Finding::None) {
                const char *what[] = {"none", "foreign", "too-large", "set-aside", "damaged"};
                std::printf("found %s\n", what[static_cast<int>(found.finding)]);
            }
            if (found.finding == Finding::Damaged)
                return 3;
            safe = pw::rewriteInPlace(file, bytes) == pw::RewriteSafety::CrashSafe;
        } else {
            pw::replaceByRename(file, bytes);
        }
        file.close();
        if (!safe) {
            std::puts("done not-crash-safe");
            return 0;
        }
    } catch (const pw::RuntimeError &e) {
        std::printf("error %s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    std::puts("done");
    return 0;
}
