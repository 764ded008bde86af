// Wave files played through ALSA. The machine has no sound card, so ALSA is pointed at
// its null device (a real ALSA device that discards the samples) or at a card that
// does not exist.
#include "common/Misc.h"
#include "platform/sound/AlsaPlayback.h"
#include "platform/boxes/MessageBox.h"
#include "platform/sound/Sound.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

using testing_support::readFile;
using testing_support::writeFile;

namespace {

const QByteArray kNullDevice = "pcm.!default { type null }\n";
// A default device whose slave does not exist (libasound complains on stderr).
const QByteArray kNoDevice = "pcm.!default { type plug slave.pcm \"nosuch\" }\n";

// Counts the plays that reach the real ALSA player.
class CountingOutput : public pw::sound::AlsaSoundOutput {
public:
    bool playWaveFile(const QString &path) override
    {
        ++plays;
        const bool ok = AlsaSoundOutput::playWaveFile(path);
        successes += ok ? 1 : 0;
        return ok;
    }
    int plays = 0;
    int successes = 0;
};

// Fails to show any box: a failed play is silent.
class NoBoxes : public pw::MessageBoxPresenter {
public:
    int show(const QString &prompt, int, const QString &) override
    {
        ADD_FAILURE() << "unexpected box: " << prompt.toStdString();
        return pw::vbOK;
    }
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        m_hadConfig = qEnvironmentVariableIsSet("ALSA_CONFIG_PATH");
        m_config = qgetenv("ALSA_CONFIG_PATH");
        useDevice(kNullDevice);
        m_boxes = pw::setMessageBoxPresenter(std::make_unique<NoBoxes>());
        auto counting = std::make_unique<CountingOutput>();
        output = counting.get();
        m_output = pw::sound::setSoundOutput(std::move(counting));
    }
    void TearDown() override
    {
        pw::sound::setSoundOutput(std::move(m_output));
        pw::setMessageBoxPresenter(std::move(m_boxes));
        if (m_hadConfig)
            qputenv("ALSA_CONFIG_PATH", m_config);
        else
            qunsetenv("ALSA_CONFIG_PATH");
    }

    // Replaces ALSA's whole configuration with the given text.
    void useDevice(const QByteArray &config)
    {
        const QString path = dir.path() + QStringLiteral("/asound-%1.conf").arg(++m_configs);
        writeFile(path, config);
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(path));
    }

    // A short sine tone in the given libsndfile format.
    QString writeTone(const QString &name, int format, int channels, int rate)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file)
            return path;
        const int frames = rate / 10;
        std::vector<float> samples(static_cast<size_t>(frames * channels));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[static_cast<size_t>(i * channels + c)]
                    = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / rate));
        EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
        sf_close(file);
        return path;
    }

    QTemporaryDir dir;
    CountingOutput *output = nullptr;

private:
    bool m_hadConfig = false;
    QByteArray m_config;
    int m_configs = 0;
    std::unique_ptr<pw::sound::SoundOutput> m_output;
    std::unique_ptr<pw::MessageBoxPresenter> m_boxes;
};

TEST_F(SoundTest, RealFilesPlayToTheNullDevice)
{
    struct {
        const char *name;
        int format;
        int channels;
        int rate;
    } const cases[] = {
        {"pcm16-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
        {"pcm8-mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000},
        {"float-mono.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050},
        {"pcm24-6ch.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 6, 48000},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(pw::sound::alsaPlayWaveFile(writeTone(c.name, c.format, c.channels, c.rate)));
    }
}

TEST_F(SoundTest, WhatCannotBePlayedFails)
{
    const QString wave = writeTone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000);
    const QString text = dir.path() + "/not-audio.wav";
    writeFile(text, "RIFF? no, just text\r\n");
    const QString empty = dir.path() + "/empty.wav";
    writeFile(empty, "");
    EXPECT_FALSE(pw::sound::alsaPlayWaveFile(dir.path() + "/missing.wav"));
    EXPECT_FALSE(pw::sound::alsaPlayWaveFile(text));
    EXPECT_FALSE(pw::sound::alsaPlayWaveFile(empty));
    EXPECT_FALSE(pw::sound::alsaPlayWaveFile(dir.path()));

    // No device.
    useDevice(kNoDevice);
    EXPECT_FALSE(pw::sound::alsaPlayWaveFile(wave));
    // Back to a device: the same file plays.
    useDevice(kNullDevice);
    EXPECT_TRUE(pw::sound::alsaPlayWaveFile(wave));
}

TEST_F(SoundTest, FailingDeviceWritesNothingToStandardError)
{
    const QString wave = writeTone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000);
    useDevice(kNoDevice);
    const QString captured = dir.path() + "/stderr.txt";
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    FILE *sink = fopen(QFile::encodeName(captured).constData(), "w");
    ASSERT_NE(sink, nullptr);
    dup2(fileno(sink), STDERR_FILENO);
    const bool played = pw::sound::alsaPlayWaveFile(wave);
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(sink);
    EXPECT_FALSE(played);
    EXPECT_EQ(QString::fromUtf8(readFile(captured)), QString());
}

TEST_F(SoundTest, PlayWaveFileStopsAtTheFirstSuccess)
{
    Misc::vPlayWaveFile(writeTone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100));
    EXPECT_EQ(output->plays, 1);
    EXPECT_EQ(output->successes, 1);
}

TEST_F(SoundTest, PlayWaveFileTriesAMissingFileFourTimesWithPauses)
{
    EXPECT_EQ(Misc::kWavePlayPause, std::chrono::milliseconds(1000));
    QElapsedTimer clock;
    clock.start();
    Misc::vPlayWaveFile(dir.path() + "/missing.wav", std::chrono::milliseconds(100));
    EXPECT_EQ(output->plays, 4);
    EXPECT_EQ(output->successes, 0);
    // A pause follows every failure, the fourth included.
    EXPECT_GE(clock.elapsed(), 400);
}

TEST_F(SoundTest, PlayWaveFileRetriesUntilTheDeviceIsThere)
{
    const QString wave = writeTone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000);
    useDevice(kNoDevice);
    // The device comes back during the first pause.
    QTimer::singleShot(100, [this] { useDevice(kNullDevice); });
    Misc::vPlayWaveFile(wave, std::chrono::milliseconds(300));
    EXPECT_EQ(output->plays, 2);
    EXPECT_EQ(output->successes, 1);
}

// A device that another program holds must fail the open at once, not block it. No
// sound card is here and ALSA's software devices are never busy, so the ALSA calls are
// faked: open answers as a held hardware device does (EBUSY at once when not blocking;
// a blocking open would wait), and the rest goes to the real null device that the
// test configuration makes the default.
struct FakeAlsa {
    static inline std::vector<std::string> calls;
    static inline bool busy = false;
    static inline int nonblockResult = 0;

    static int open(snd_pcm_t **pcm, const char *name, snd_pcm_stream_t stream, int mode)
    {
        calls.push_back(std::string("open ") + name + (mode & SND_PCM_NONBLOCK ? " nonblock" : " block"));
        if (busy)
            return -EBUSY; // where a blocking open would have waited
        return snd_pcm_open(pcm, name, stream, mode); // the null device here
    }
    static int nonblock(snd_pcm_t *pcm, int value)
    {
        calls.push_back("nonblock " + std::to_string(value));
        return nonblockResult < 0 ? nonblockResult : snd_pcm_nonblock(pcm, value);
    }
    static int close(snd_pcm_t *pcm)
    {
        calls.push_back("close");
        return snd_pcm_close(pcm);
    }
};

TEST_F(SoundTest, TheDeviceIsOpenedWithoutWaitingThenMadeBlocking)
{
    const pw::sound::PcmCalls fake{FakeAlsa::open, FakeAlsa::nonblock, FakeAlsa::close};
    struct Case {
        const char *name;
        bool busy;
        int nonblockResult;
        int expected;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"held by another program", true, 0, -EBUSY, {"open default nonblock"}},
        {"free", false, 0, 0, {"open default nonblock", "nonblock 0"}},
        {"cannot be made blocking", false, -EIO, -EIO, {"open default nonblock", "nonblock 0", "close"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAlsa::calls.clear();
        FakeAlsa::busy = c.busy;
        FakeAlsa::nonblockResult = c.nonblockResult;
        snd_pcm_t *pcm = nullptr;
        EXPECT_EQ(pw::sound::openPlaybackDevice(&pcm, "default", fake), c.expected);
        EXPECT_EQ(FakeAlsa::calls, c.calls);
        EXPECT_EQ(pcm != nullptr, c.expected == 0);
        if (pcm)
            snd_pcm_close(pcm);
    }
}

} // namespace
