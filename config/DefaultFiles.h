// Files a new profile starts with.
#pragma once

#include <QString>

namespace setupdesk {

namespace DefaultFiles {

// The chime shipped with the suite: HomeDir followed by "media/chimes.wav".
QString strDefaultWavFile();

} // namespace DefaultFiles

} // namespace setupdesk
