// Opening ALSA's playback device for a synchronous play.
#pragma once

#include <alsa/asoundlib.h>

namespace pw::sound {

// The ALSA calls the open makes; ALSA's own unless a test gives others.
struct PcmCalls {
    int (*open)(snd_pcm_t **pcm, const char *name, snd_pcm_stream_t stream, int mode) = snd_pcm_open;
    int (*nonblock)(snd_pcm_t *pcm, int nonblock) = snd_pcm_nonblock;
    int (*close)(snd_pcm_t *pcm) = snd_pcm_close;
};

// Opens the named playback device without waiting for it: a device another program
// holds fails at once (a negative error code) instead of blocking the caller. The open
// device is then made blocking, so that the play itself waits as it writes and drains.
int openPlaybackDevice(snd_pcm_t **pcm, const char *name, const PcmCalls &calls = {});

} // namespace pw::sound
