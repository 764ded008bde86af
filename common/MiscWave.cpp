#include "common/Misc.h"

#include "platform/Sound.h"

namespace Misc {

void vPlayWaveFile(const QString &strFileName)
{
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (pw::sound::playWaveFile(strFileName))
            return;
        vPauseSeconds(1);
    }
}

} // namespace Misc
