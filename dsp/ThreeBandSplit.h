#pragma once

#include "dsp/SimdMath.h"

namespace crv::Zestrel
{
// Bands of one split, for any lane type (float, or a vector of floats with
// one channel per lane).
template <typename V>
struct Bands
{
    V low, mid, high;
};

// The state of one three-band split: two sections at the low crossover,
// three at the high one. Each section is a topology-preserving one-pole
// lowpass; the bands are built so that low + mid + high is the input
// through the first-order all-passes of both crossovers, i.e. flat in
// magnitude whatever the two frequencies are.
template <typename V>
struct ThreeBandSplit
{
    V lowState[2] {};
    V highState[3] {};

    void clearLow() noexcept { lowState[0] = lowState[1] = V {}; }
    void clearHigh() noexcept { highState[0] = highState[1] = highState[2] = V {}; }

    // y = G u + s; s += 2 G (u - y).
    static V section (V G, V u, V& s) noexcept
    {
        const V y = G * u + s;
        s = s + 2.0f * G * (u - y);
        return y;
    }

    Bands<V> process (V u, V Glow, V Ghigh) noexcept { return split<section> (u, Glow, Ghigh); }

#if CRV_SIMD_FUSED
    // The same split with each section's two multiply-adds rounded once
    // instead of twice, for simd::Float4: the sections are the
    // recurrences that set the pace of a frame, and a fused multiply-add
    // halves the latency of each. Only for processors with FMA (the
    // kernel's 256-bit path); the results differ from process by rounding.
    static __attribute__ ((target ("avx2,fma"))) V sectionFused (V G, V u, V& s) noexcept
    {
        const V y = simd::fusedMultiplyAdd (G, u, s);
        s = simd::fusedMultiplyAdd (2.0f * G, u - y, s);
        return y;
    }

    __attribute__ ((target ("avx2,fma"))) Bands<V> processFused (V u, V Glow, V Ghigh) noexcept
    {
        return split<sectionFused> (u, Glow, Ghigh);
    }
#endif

private:
    template <V (*Section) (V, V, V&)>
    [[gnu::always_inline]] Bands<V> split (V u, V Glow, V Ghigh) noexcept
    {
        const V y1 = Section (Glow, u, lowState[0]);
        const V y2 = Section (Glow, y1, lowState[1]);
        // The negated second-order highpass at the low crossover.
        const V a = 2.0f * y1 - u - y2;
        const V y3 = Section (Ghigh, a, highState[0]);
        const V y4 = Section (Ghigh, y3, highState[1]);
        const V y5 = Section (Ghigh, y2, highState[2]);
        return { 2.0f * y5 - y2, y4, 2.0f * y3 - a - y4 };
    }
};
} // namespace crv::Zestrel
