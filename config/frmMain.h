// The start of setupdesk and its program-wide state.
#pragma once

#include <cstdint>

namespace setupdesk {

class frmConfigWin;

namespace frmMain {

// 1 while the profile wizard has a picker open: the pickers then read from and write
// into the wizard instead of the configuration window.
extern std::int16_t iCalledFromWizard;

// An end signal: once the open question has answered, closes a picker or dialog open
// over the window as Cancel, then the window as its close box does.
void vEndRequested(frmConfigWin &window);

// The program's start: ends at once (0) when another instance runs; else shows the
// configuration window and runs until it closes.
int Main();

} // namespace frmMain

} // namespace setupdesk
