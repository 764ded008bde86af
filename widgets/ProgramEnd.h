// The end of a window program, once its event loop has returned and its windows are gone.
#pragma once

namespace pw {

// Gives exitCode back, or on Wayland ends the process with it at once: Qt's Wayland
// client can deadlock while it tears its display connection down (its event thread
// waits for a read the main thread never finishes), and the program would hang after
// its work was done. Everything the program keeps is saved before this point, so
// nothing is lost by not tearing Qt down.
int endWindowProgram(int exitCode);

} // namespace pw
