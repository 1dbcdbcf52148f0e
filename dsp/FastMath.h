#pragma once

#include <cstdint>
#include <cstring>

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
} // namespace crv
