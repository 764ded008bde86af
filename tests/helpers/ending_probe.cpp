// Started by test_ending, so that each case begins with a flag no earlier signal set:
// catches the end signals, prints the flag, raises the signal named by its argument (if
// any), prints the flag again and ends normally.
#include "platform/core/Ending.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (!pw::catchEndSignals())
        return 2;
    std::printf("%d\n", pw::stopRequested() ? 1 : 0);
    if (argc > 1) {
        std::raise(std::atoi(argv[1]));
        std::printf("%d\n", pw::stopRequested() ? 1 : 0);
    }
    return 0;
}
