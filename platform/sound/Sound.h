// Sound output: wave files played synchronously on the default ALSA device, and the
// beep. Programs and tests may bind another output (a widget program binds one that
// beeps through Qt; tests bind one that counts).
#pragma once

#include <QString>
#include <memory>

namespace pw::sound {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Plays the file to the end; false when it cannot be read or played.
    virtual bool playWaveFile(const QString &path) = 0;
    virtual void beep() = 0;
};

// Plays through ALSA's default device with libsndfile reading the file. Its beep
// does nothing: beeping needs the window system (see widgets/QtSound.h).
class AlsaSoundOutput : public SoundOutput {
public:
    bool playWaveFile(const QString &path) override;
    void beep() override { }
};

// Through the program-wide output (ALSA until another is bound).
bool playWaveFile(const QString &path);
void beep();

// Binds the program-wide output (null: the ALSA one); returns the one bound before.
std::unique_ptr<SoundOutput> setSoundOutput(std::unique_ptr<SoundOutput> output);

// The ALSA player itself.
bool alsaPlayWaveFile(const QString &path);

} // namespace pw::sound
