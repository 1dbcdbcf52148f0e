#pragma once

#include "dsp/MathConstants.h"

#include <cmath>

namespace crv::Zestrel
{
// One crossover frequency of a three-band split at one sample rate, with
// the coefficient G = g / (1 + g), g = tan(pi f / rate), of its one-pole
// sections. A frequency at or above Nyquist would put g past the pole of
// the tangent and make the sections diverge, so the coefficient is taken
// at 0.49 times the rate at most (only rates below 40.8 kHz ever reach
// that with the product's crossover ranges). The stored frequency stays
// the requested one, so changes are still seen as changes.
struct CrossoverBlock
{
    float sampleRate = 48000.0f;
    float frequency = 1000.0f;
    float G = 0.0f;

    static constexpr float maximumFraction = 0.49f;

    static float coefficientFor (float frequencyHz, float rate) noexcept
    {
        const double limit = (double) maximumFraction * (double) rate;
        const double f = (double) frequencyHz < limit ? (double) frequencyHz : limit;
        const double g = std::tan (crv::pi * f / (double) rate);
        return (float) (g / (1.0 + g));
    }

    void set (float frequencyHz, float rate) noexcept
    {
        frequency = frequencyHz;
        sampleRate = rate;
        G = coefficientFor (frequencyHz, rate);
    }
};
} // namespace crv::Zestrel
