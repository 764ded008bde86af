// popsentry's start-up: the run over the POP3 profiles.
#pragma once

namespace popsentry {

namespace modPOP3Check {

// The whole program; stopRequested is looked at between profiles.
void Main(bool (*stopRequested)() = nullptr);

} // namespace modPOP3Check

} // namespace popsentry
