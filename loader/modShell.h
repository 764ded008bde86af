// Running the configuration program and waiting for it while the window system
// still delivers events.
#pragma once

#include <QString>

namespace startgate {

namespace modShell {

// Runs the program file itself (no shell, no arguments) and waits for it to end.
// Returns its exit code; -1 when it could not be started, at once.
long lShellAndWait(const QString &strProgram);

} // namespace modShell

} // namespace startgate
