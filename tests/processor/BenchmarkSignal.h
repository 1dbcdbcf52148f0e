#pragma once

// The signal the processing cost is measured with, and the processor's
// reference output is kept for: pink noise at -20 dBFS RMS, stereo, the
// two channels independent. Built from integer noise and plain arithmetic
// only (no library random distributions, no transcendental functions), so
// every machine and compiler makes the same samples. No GoogleTest here:
// the benchmarks use it too.

#include <cmath>
#include <cstdint>
#include <vector>

namespace benchsignal
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double rmsLevel = 0.1; // -20 dBFS

// frames x 2 samples, channel by channel: [0, frames) left, [frames, 2 frames) right.
inline std::vector<float> pinkNoise (int frames)
{
    std::vector<float> samples ((std::size_t) frames * 2);
    double sumOfSquares = 0.0;

    for (int channel = 0; channel < 2; ++channel)
    {
        // The minimal-standard generator, one seed per channel.
        std::uint64_t state = channel == 0 ? 12345u : 67890u;
        // Paul Kellett's refined pink filter: seven one-pole sections whose
        // sum falls by 3 dB per octave over the audio band.
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
        auto* out = samples.data() + (std::size_t) channel * (std::size_t) frames;

        for (int i = 0; i < frames; ++i)
        {
            state = (state * 48271u) % 2147483647u;
            const double white = (double) state / 1073741823.5 - 1.0;
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
            b6 = white * 0.115926;
            out[i] = (float) pink;
            sumOfSquares += pink * pink;
        }
    }

    const double scale = rmsLevel / std::sqrt (sumOfSquares / (double) samples.size());
    for (auto& s : samples)
        s = (float) (s * scale);

    return samples;
}
} // namespace benchsignal
