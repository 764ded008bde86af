// Whether a dial-up connection is up: the checkers' dial-up gate.
#pragma once

namespace modRASDetect95 {

// True when the first listed dial-up connection is connected. A failing enumeration
// shows the "ERROR" box and gives false.
bool bIsRASConnected();

} // namespace modRASDetect95
