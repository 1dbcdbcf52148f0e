#pragma once

#include "dsp/MathConstants.h"

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace crv
{
// 2^y evaluated the way every rate-dependent coefficient of the effect is:
// the integer part of y + 127 goes straight into a float's exponent field
// and the fractional part into a fifth-order polynomial. Coefficients
// exp(-K / N) are computed as fastPow2(-K / (N ln 2)). The relative error
// stays below 1e-5; the result is exactly what
// the algorithm was tuned with, so it is used instead of std::exp2 on
// purpose.
inline float fastPow2 (float y) noexcept
{
    // Outside the normal range the integer part would wrap around in the
    // exponent field and give garbage; a coefficient of a vanishing time
    // (a rate of 0, say) must come out as 0 instead.
    if (! (y >= -126.0f))
        return 0.0f;
    if (y >= 128.0f)
        return std::numeric_limits<float>::infinity();

    const float shifted = y + 127.0f;
    const auto i = static_cast<std::int32_t> (shifted); // truncates toward zero
    const float f = shifted - static_cast<float> (i);

    const std::uint32_t bits = static_cast<std::uint32_t> (i) << 23;
    float exponentPart;
    std::memcpy (&exponentPart, &bits, sizeof (float));

    const float poly = 1.0f + f * (0.6931517f + f * (0.2401596f + f * (0.05581791f + f * (0.008991698f + f * 0.0018791007f))));
    return exponentPart * poly;
}

// 1 / ln 2, and 2.2 / ln 2 for the rise-time coefficients exp(-2.2 / N).
inline constexpr float invLn2 = 1.4426950f;
inline constexpr float riseTimeLog2 = 3.1739292f;

// exp(-2.2 / frames) through the fast power of two.
inline float riseTimeCoefficient (float frames) noexcept
{
    return fastPow2 (-riseTimeLog2 / frames);
}

// The processor's approximate reciprocal (12 bits) refined by one
// Newton-Raphson step, which brings it to about 23 bits.
inline float approxReciprocal (float x) noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    const float r = _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (x)));
#else
    const float r = 1.0f / x;
#endif
    return r * (2.0f - x * r);
}

// exp(x) through the fast power of two, for the one-pole and first-order
// filter coefficients exp(-ln 10 / N) and exp(-pi f / fs).
inline float fastExp (float x) noexcept
{
    return fastPow2 (x * invLn2);
}

// The step 1 - exp(-ln 10 / (seconds * rate)) of a one-pole glide that
// covers 90 % of a change in the given time.
inline float onePoleCoefficient (float seconds, float rate) noexcept
{
    return 1.0f - fastExp (-ln10Float / (seconds * rate));
}

// The follower coefficient exp(-2.2 / max(seconds * rate, minFrames)) as the
// modules compute it: the quotient 2.2 / (ln 2 * frames) is formed with the
// approximate reciprocal instead of a division.
inline float followerCoefficient (float seconds, float rate, float minFrames) noexcept
{
    const float frames = seconds * rate;
    return fastPow2 (-riseTimeLog2 * approxReciprocal (frames > minFrames ? frames : minFrames));
}
} // namespace crv
