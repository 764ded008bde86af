// The browser's start: one instance per user, silently; then the main window's load.
#pragma once

#include <QString>

namespace boxglance {

namespace modMain {

// Returns whether the main window stayed open (the program then runs its event loop).
bool Main(const QString &strCommandLine);

} // namespace modMain

} // namespace boxglance
