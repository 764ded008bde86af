// A checker's answer to --help: it takes no arguments (the notifier's request in the
// registry says what to check), so a user who asks gets that said and no check runs.
#pragma once

#include <cstdio>
#include <cstring>

namespace checkrun {

// True (and the usage printed) when the first argument asks for help.
inline bool bAnswerHelp(int argc, char *argv[], const char *szProgram, const char *szWhat)
{
    if (argc < 2)
        return false;
    const char *arg = argv[1];
    if (std::strcmp(arg, "--help") != 0 && std::strcmp(arg, "-h") != 0 && std::strcmp(arg, "/?") != 0)
        return false;
    std::printf("Usage: %s\n%s\nIt takes no arguments: pwnotify starts it for the profiles of its check "
                "request (pwnotify --once runs one round by hand).\n",
        szProgram, szWhat);
    return true;
}

} // namespace checkrun
