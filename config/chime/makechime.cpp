// Writes the suite's default new-mail sound: a short two-note chime, 16-bit mono PCM
// at 22050 Hz, made from decaying sine partials. Usage: makechime OUTPUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void put16(std::ofstream &out, std::uint16_t v)
{
    // The low byte goes first because RIFF files are little-endian. The shift and mask make this
    // independent of the host's own byte order.
    out.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8));
}

void put32(std::ofstream &out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A bell-like note: a fundamental and two inharmonic partials, struck and decaying.
void addNote(std::vector<double> &samples, double start, double frequency, double length)
{
    // Each row holds a frequency ratio, an amplitude and a decay rate per second. For the 1318.51
    // Hz note the second partial sounds at about 3639 Hz and the third at about 7120 Hz, both
    // below the 11025 Hz limit of this rate.
    const double partials[][3] = {{1.0, 1.0, 3.0}, {2.76, 0.35, 5.0}, {5.40, 0.12, 8.0}};
    const auto first = static_cast<std::size_t>(start * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The level ramps up over the first 4 ms, about 88 samples, which softens the strike.
        const double attack = std::min(1.0, t / 0.004);
        double v = 0;
        for (const auto &p : partials)
            v += p[1] * std::exp(-p[2] * t) * std::sin(2 * kPi * frequency * p[0] * t);
        samples[first + i] += 0.45 * attack * v;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makechime OUTPUT.wav\n");
        return 2;
    }
    // 1.2 s gives 26460 samples. The second note starts at sample 3969 and overlaps the first, so
    // addNote adds to the buffer instead of overwriting it.
    std::vector<double> samples(static_cast<std::size_t>(1.2 * kRate), 0.0);
    addNote(samples, 0.00, 1318.51, 1.2); // E6
    addNote(samples, 0.18, 1046.50, 1.0); // C6
    const auto frames = static_cast<std::uint32_t>(samples.size());

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 36 header bytes plus 52920 data bytes give
    // 52956.
    put32(out, 36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 2);
    for (double s : samples) {
        // Overlapping notes may add up beyond full scale, and clipping first keeps the scaled
        // value within 32000, inside the 16-bit range.
        const double clipped = std::max(-1.0, std::min(1.0, s));
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32000))));
    }
    return out ? 0 : 1;
}
