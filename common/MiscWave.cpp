/*
 * Tries to play a wave file, pausing through vPauseSeconds after each failure, the last one
 * included, before giving up silently.
 */
#include "common/Misc.h"

#include "platform/sound/Sound.h"

namespace Misc {

void vPlayWaveFile(const QString &strFileName, std::chrono::milliseconds pause)
{
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (pw::sound::playWaveFile(strFileName))
            return;
        vPauseSeconds(static_cast<double>(pause.count()) / 1000.0);
    }
}

} // namespace Misc
