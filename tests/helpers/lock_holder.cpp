// Started by test_blacklist: takes the write lock of a file as an editor does (open for
// appending, then the lock) and says "locked" or "error <why>" on a line of its own.
// It holds the lock until its standard input ends (or it is killed).
#include "platform/files/FileLock.h"
#include "platform/core/RuntimeError.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    try {
        pw::LockedFile file(QString::fromLocal8Bit(argv[1]), pw::LockedFile::Mode::Append, 0);
        std::puts("locked");
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) { }
    } catch (const pw::RuntimeError &e) {
        std::printf("error %s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
