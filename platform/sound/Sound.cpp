/*
 * Plays a wave file block by block from libsndfile into ALSA, and routes the general play and beep
 * calls to one process-wide output object. The caller's thread does the whole play: open the file,
 * open the device, set its parameters, write the blocks, drain. A step that fails returns false at
 * once, and the unique_ptr deleters close whatever was open by then. The bound output is shared
 * state kept in one slot that is never null.
 */
#include "platform/sound/Sound.h"

#include "platform/sound/AlsaPlayback.h"

#include <QFile>
#include <alsa/asoundlib.h>
#include <cstdarg>
#include <mutex>
#include <sndfile.h>
#include <vector>

namespace pw::sound {

namespace {

std::mutex outputMutex;

// Built on first use, so a call made during another file's static initialisation still finds an
// output.
std::unique_ptr<SoundOutput> &outputSlot()
{
    static std::unique_ptr<SoundOutput> slot = std::make_unique<AlsaSoundOutput>();
    return slot;
}

SoundOutput &output()
{
    std::lock_guard lock(outputMutex);
    return *outputSlot();
}

// libasound writes its own diagnostics to stderr; a failed play is reported by the
// result alone.
void silentAlsaErrors(const char *, int, const char *, int, const char *, ...) { }

void silenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(silentAlsaErrors); });
}

struct SndFileCloser {
    void operator()(SNDFILE *f) const { sf_close(f); }
};
struct PcmCloser {
    void operator()(snd_pcm_t *p) const { snd_pcm_close(p); }
};

// Writes frames, recovering from underruns; false on a lasting failure.
bool writeFrames(snd_pcm_t *pcm, const short *data, sf_count_t frames, int channels)
{
    while (frames > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, static_cast<snd_pcm_uframes_t>(frames));
        if (written < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0)
                return false;
            // Nothing was advanced, so the same frames are written again after the recovery.
            continue;
        }
        // Counts are in frames but the pointer moves in samples: 1000 stereo frames written move
        // it by 2000 shorts.
        data += written * channels;
        frames -= written;
    }
    return true;
}

} // namespace

int openPlaybackDevice(snd_pcm_t **pcm, const char *name, const PcmCalls &calls)
{
    *pcm = nullptr;
    snd_pcm_t *opened = nullptr;
    int rc = calls.open(&opened, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0)
        return rc;
    rc = calls.nonblock(opened, 0);
    if (rc < 0) {
        calls.close(opened);
        return rc;
    }
    *pcm = opened;
    return 0;
}

bool alsaPlayWaveFile(const QString &path)
{
    silenceAlsa();
    SF_INFO info{};
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(name.constData(), SFM_READ, &info));
    if (!file || info.channels <= 0 || info.samplerate <= 0)
        return false;

    snd_pcm_t *rawPcm = nullptr;
    // Opened only once the file has proved readable, so a bad path never occupies the device.
    if (openPlaybackDevice(&rawPcm, "default") < 0)
        return false;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(rawPcm);
    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
            static_cast<unsigned>(info.channels), static_cast<unsigned>(info.samplerate), 1, 500000)
        < 0)
        return false;

    constexpr sf_count_t kFramesPerBlock = 4096;
    std::vector<short> buffer(static_cast<size_t>(kFramesPerBlock * info.channels));
    for (;;) {
        const sf_count_t frames = sf_readf_short(file.get(), buffer.data(), kFramesPerBlock);
        if (frames <= 0)
            break;
        if (!writeFrames(pcm.get(), buffer.data(), frames, info.channels))
            return false;
    }
    // A read returns 0 both at the end of the file and on an error; only the error state tells
    // them apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return false;
    // Closing drops frames still queued, so without the drain the end of the sound would be cut
    // off.
    return snd_pcm_drain(pcm.get()) >= 0;
}

bool AlsaSoundOutput::playWaveFile(const QString &path)
{
    return alsaPlayWaveFile(path);
}

bool playWaveFile(const QString &path)
{
    return output().playWaveFile(path);
}

void beep()
{
    output().beep();
}

std::unique_ptr<SoundOutput> setSoundOutput(std::unique_ptr<SoundOutput> newOutput)
{
    std::lock_guard lock(outputMutex);
    // Keeps the slot non-null, which output() relies on when it dereferences it.
    if (!newOutput)
        newOutput = std::make_unique<AlsaSoundOutput>();
    // Uses the slot directly because output() would lock the same non-recursive mutex again.
    outputSlot().swap(newOutput);
    return newOutput;
}

} // namespace pw::sound
