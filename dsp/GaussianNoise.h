#pragma once

#include <cmath>
#include <cstdint>

namespace crv::Zestrel
{
// Gaussian noise for the gain-compensation calibration: the polar method
// over a minimal-standard linear congruential generator (multiplier 48271,
// modulus 2^31 - 1). Deterministic from its seed, so the calibration gives
// the same factor for the same settings every time.
class GaussianNoise
{
public:
    explicit GaussianNoise (std::uint32_t seed = 1, float meanValue = 0.0f, float deviation = 1.0f) noexcept
        : state (seed), mean (meanValue), sd (deviation)
    {
    }

    // 1 .. 2^31 - 2.
    std::uint32_t nextRaw() noexcept
    {
        state = (std::uint32_t) (((std::uint64_t) state * 48271u) % 2147483647u);
        return state;
    }

    float next() noexcept
    {
        if (hasCached)
        {
            hasCached = false;
            return mean + sd * cached;
        }

        float u1, u2, q;
        do
        {
            u1 = toUniform (nextRaw());
            u2 = toUniform (nextRaw());
            q = u1 * u1 + u2 * u2;
        } while (q > 1.0f || q == 0.0f);

        const float f = std::sqrt (-2.0f * std::log (q) / q);
        cached = u2 * f;
        hasCached = true;
        return mean + sd * (u1 * f);
    }

private:
    // [-1, 1) in single precision.
    static float toUniform (std::uint32_t r) noexcept
    {
        return (float) (r - 1u) * 9.31322574615478515625e-10f - 1.0f;
    }

    std::uint32_t state;
    float mean;
    float sd;
    float cached = 0.0f;
    bool hasCached = false;
};
} // namespace crv::Zestrel
