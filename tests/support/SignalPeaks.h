#pragma once

// Where a signal peaks and how high, for tests that send impulses and tones
// through the audio path.

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport
{
// The index of the sample of largest magnitude (the first of equals).
inline int indexOfPeak (const std::vector<float>& samples)
{
    int best = 0;

    for (int i = 1; i < (int) samples.size(); ++i)
        if (std::abs (samples[(size_t) i]) > std::abs (samples[(size_t) best]))
            best = i;

    return best;
}

// Where the energy of samples [from, to) is centred: the mean of the sample
// positions weighted by the squared samples. For an impulse response this
// is the delay the signal sees, fractions of a sample included.
inline double energyCentroid (const std::vector<float>& samples, int from, int to)
{
    double weighted = 0.0, energy = 0.0;

    for (int i = from; i < to; ++i)
    {
        const double e = (double) samples[(size_t) i] * (double) samples[(size_t) i];
        weighted += e * i;
        energy += e;
    }

    return energy > 0.0 ? weighted / energy : -1.0;
}

// The largest magnitude among samples [from, to).
inline float peakOf (const std::vector<float>& samples, int from, int to)
{
    float peak = 0.0f;

    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (samples[(size_t) i]));

    return peak;
}
} // namespace testsupport
