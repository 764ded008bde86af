// An error that no procedure traps ends the program with its text on standard error
// instead of an abort without a word. Nothing else runs on the way out: no registry
// value and no file is written, so a checker ended this way leaves its request set for
// the next run, and the program's exit status is not 0.
#pragma once

namespace pw {

// The exit status of a program ended by an untrapped error.
inline constexpr int kUntrappedErrorExit = 70;

// Call first thing in main().
void installTerminateHandler();

} // namespace pw
