// Running the configuration program and waiting for it while the window system
// still delivers events.
#pragma once

#include <QString>
#include <functional>

namespace startgate {

namespace modShell {

// Runs the program file itself (no shell, no arguments) and waits for it to end, or
// until bStop gives true (the program then runs on). Returns its exit code; -1 when it
// could not be started, at once, or the wait was stopped.
long lShellAndWait(const QString &strProgram, const std::function<bool()> &bStop = {});

} // namespace modShell

} // namespace startgate
