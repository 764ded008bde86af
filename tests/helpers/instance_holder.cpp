// Started by test_single_instance: takes a program's instance lock and says "held",
// "another" or "error <why>" on a line of its own. When it holds the lock it keeps it
// until its standard input ends (or it is killed).
#include "platform/core/SingleInstance.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    pw::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.holdsLock())
        std::puts("held");
    else if (instance.isAnotherInstanceRunning())
        std::puts("another");
    else
        std::printf("error %s\n", instance.error().toLocal8Bit().constData());
    std::fflush(stdout);
    if (instance.holdsLock()) {
        char c;
        while (read(0, &c, 1) > 0) { }
    }
    return 0;
}
