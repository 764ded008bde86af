// The sound output of a widget program: wave files through ALSA, the beep through
// the window system.
#pragma once

#include "platform/sound/Sound.h"

namespace pw {

class QtSoundOutput : public sound::AlsaSoundOutput {
public:
    void beep() override;
};

// Binds QtSoundOutput as the program-wide output. Call after the QApplication exists.
void installSoundOutput();

} // namespace pw
