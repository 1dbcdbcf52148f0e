#include "dsp/RealFft.h"

#include "dsp/Float4.h"
#include "dsp/MathConstants.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace
{
using crv::Float4;

// Four complex values in split form, one per SIMD lane.
struct Complex4
{
    Float4 re, im;
};

inline Complex4 operator+ (Complex4 a, Complex4 b) noexcept { return { a.re + b.re, a.im + b.im }; }
inline Complex4 operator- (Complex4 a, Complex4 b) noexcept { return { a.re - b.re, a.im - b.im }; }
inline Complex4 scale (Complex4 a, Float4 k) noexcept { return { a.re * k, a.im * k }; }

inline Complex4 multiply (Complex4 a, Complex4 w) noexcept
{
    return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re };
}

inline Complex4 multiplyConjugate (Complex4 a, Complex4 w) noexcept
{
    return { a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im };
}

// Multiplies by -i for the forward transform and by +i for the backward one:
// the only difference between the two directions besides conjugated twiddles.
template <bool Forward>
inline Complex4 rotate (Complex4 a) noexcept
{
    if constexpr (Forward)
        return { a.im, -a.re };
    else
        return { -a.im, a.re };
}

template <bool Forward>
inline Complex4 twiddle (Complex4 a, const float* w) noexcept
{
    const Complex4 t { Float4::load (w), Float4::load (w + 4) };
    return Forward ? multiply (a, t) : multiplyConjugate (a, t);
}

// Element i of a lane buffer is four complex values, its real parts at
// re + 4i and its imaginary parts at im + 4i.
struct SplitLanes
{
    float* re;
    float* im;

    Complex4 get (int i) const noexcept { return { Float4::load (re + 4 * i), Float4::load (im + 4 * i) }; }
    void put (int i, Complex4 c) const noexcept
    {
        c.re.store (re + 4 * i);
        c.im.store (im + 4 * i);
    }
};

// The real signal itself: element i is z[4i] to z[4i + 3], with
// z[m] = x[2m] + i x[2m + 1], so the eight floats at 8i.
struct InterleavedLanes
{
    float* data;

    Complex4 get (int i) const noexcept
    {
        const Float4 a = Float4::load (data + 8 * i);
        const Float4 b = Float4::load (data + 8 * i + 4);
        return { Float4::evenLanes (a, b), Float4::oddLanes (a, b) };
    }
    void put (int i, Complex4 c) const noexcept
    {
        Float4::interleaveLow (c.re, c.im).store (data + 8 * i);
        Float4::interleaveHigh (c.re, c.im).store (data + 8 * i + 4);
    }
};

// Butterflies: x[0 .. R-1] in, the R-point DFT (sign by direction) out.
template <int Radix, bool Forward>
struct Butterfly;

template <bool Forward>
struct Butterfly<2, Forward>
{
    static void run (Complex4* x) noexcept
    {
        const Complex4 a = x[0], b = x[1];
        x[0] = a + b;
        x[1] = a - b;
    }
};

template <bool Forward>
struct Butterfly<4, Forward>
{
    static void run (Complex4* x) noexcept
    {
        const Complex4 apc = x[0] + x[2], amc = x[0] - x[2];
        const Complex4 bpd = x[1] + x[3], bmd = rotate<Forward> (x[1] - x[3]);
        x[0] = apc + bpd;
        x[1] = amc + bmd;
        x[2] = apc - bpd;
        x[3] = amc - bmd;
    }
};

template <bool Forward>
struct Butterfly<3, Forward>
{
    static void run (Complex4* x) noexcept
    {
        const Float4 half = Float4::broadcast (0.5f);
        const Float4 sin60 = Float4::broadcast (0.86602540378443864676f);
        const Complex4 t1 = x[1] + x[2];
        const Complex4 t2 = x[0] - scale (t1, half);
        const Complex4 t3 = rotate<Forward> (scale (x[1] - x[2], sin60));
        x[0] = x[0] + t1;
        x[1] = t2 + t3;
        x[2] = t2 - t3;
    }
};

template <bool Forward>
struct Butterfly<5, Forward>
{
    static void run (Complex4* x) noexcept
    {
        const Float4 c1 = Float4::broadcast (0.30901699437494742410f);  // cos 72
        const Float4 c2 = Float4::broadcast (-0.80901699437494742410f); // cos 144
        const Float4 s1 = Float4::broadcast (0.95105651629515357212f);  // sin 72
        const Float4 s2 = Float4::broadcast (0.58778525229247312917f);  // sin 144
        const Complex4 a = x[0];
        const Complex4 t1 = x[1] + x[4], t2 = x[2] + x[3];
        const Complex4 t3 = x[1] - x[4], t4 = x[2] - x[3];
        const Complex4 a1 = a + scale (t1, c1) + scale (t2, c2);
        const Complex4 a2 = a + scale (t1, c2) + scale (t2, c1);
        const Complex4 b1 = rotate<Forward> (scale (t3, s1) + scale (t4, s2));
        const Complex4 b2 = rotate<Forward> (scale (t3, s2) - scale (t4, s1));
        x[0] = a + t1 + t2;
        x[1] = a1 + b1;
        x[4] = a1 - b1;
        x[2] = a2 + b2;
        x[3] = a2 - b2;
    }
};

// Radix 8 as two radix-2 halves around the eighth-root twiddles, then two
// radix-4 butterflies: the even outputs from the sums, the odd ones from the
// differences.
template <bool Forward>
struct Butterfly<8, Forward>
{
    // Multiplies by w8 = e^(-i pi / 4) forward, its conjugate backward.
    static Complex4 eighthRoot (Complex4 a) noexcept
    {
        const Float4 r = Float4::broadcast (0.70710678118654752440f);
        if constexpr (Forward)
            return { (a.re + a.im) * r, (a.im - a.re) * r };
        else
            return { (a.re - a.im) * r, (a.im + a.re) * r };
    }

    static void run (Complex4* x) noexcept
    {
        Complex4 e[4], o[4];
        for (int t = 0; t < 4; ++t)
        {
            e[t] = x[t] + x[t + 4];
            o[t] = x[t] - x[t + 4];
        }
        o[1] = eighthRoot (o[1]);
        o[2] = rotate<Forward> (o[2]);
        o[3] = rotate<Forward> (eighthRoot (o[3]));
        Butterfly<4, Forward>::run (e);
        Butterfly<4, Forward>::run (o);
        for (int r = 0; r < 4; ++r)
        {
            x[2 * r] = e[r];
            x[2 * r + 1] = o[r];
        }
    }
};

// One self-sorting (Stockham) pass of a decimation-in-frequency transform
// over all four lanes at once: length n, stride s, twiddles w_n^(t p) for
// p >= 1 in `tw` as (re x4, im x4) per (p, t).
template <int Radix, bool Forward, class Source, class Sink>
[[gnu::always_inline]] inline void radixPass (Source src, Sink dst, int n, int s, const float* tw) noexcept
{
    const int m = n / Radix;
    Complex4 x[Radix];

    for (int q = 0; q < s; ++q)
    {
        for (int t = 0; t < Radix; ++t)
            x[t] = src.get (q + s * t * m);
        Butterfly<Radix, Forward>::run (x);
        for (int t = 0; t < Radix; ++t)
            dst.put (q + s * t, x[t]);
    }

    for (int p = 1; p < m; ++p)
    {
        const float* w = tw + (p - 1) * (Radix - 1) * 8;
        for (int q = 0; q < s; ++q)
        {
            for (int t = 0; t < Radix; ++t)
                x[t] = src.get (q + s * (p + t * m));
            Butterfly<Radix, Forward>::run (x);
            dst.put (q + s * Radix * p, x[0]);
            for (int t = 1; t < Radix; ++t)
                dst.put (q + s * (Radix * p + t), twiddle<Forward> (x[t], w + (t - 1) * 8));
        }
    }
}

template <bool Forward, class Source, class Sink>
void runPass (int radix, Source src, Sink dst, int n, int s, const float* tw) noexcept
{
    switch (radix)
    {
        case 8: radixPass<8, Forward> (src, dst, n, s, tw); break;
        case 4: radixPass<4, Forward> (src, dst, n, s, tw); break;
        case 2: radixPass<2, Forward> (src, dst, n, s, tw); break;
        case 3: radixPass<3, Forward> (src, dst, n, s, tw); break;
        case 5: radixPass<5, Forward> (src, dst, n, s, tw); break;
        default: break;
    }
}

int passTwiddleFloats (int radix, int n)
{
    return (n / radix - 1) * (radix - 1) * 8;
}

// Forward radix-4 combination of the lanes. Lane j of element m holds
// Z_j[m]; bin m + Q r of the N / 2 point transform is
// sum_j (-i)^(j r) w^(j m) Z_j[m].
[[gnu::always_inline]] inline void combineLanes (SplitLanes src, float* zr, float* zi, int laneLength, const float* tw) noexcept
{
    for (int m0 = 0; m0 < laneLength; m0 += 4, tw += 24)
    {
        Complex4 y[4];
        for (int j = 0; j < 4; ++j)
            y[j] = src.get (m0 + j);
        Float4::transpose (y[0].re, y[1].re, y[2].re, y[3].re);
        Float4::transpose (y[0].im, y[1].im, y[2].im, y[3].im);
        for (int j = 1; j < 4; ++j)
            y[j] = twiddle<true> (y[j], tw + (j - 1) * 8);
        Butterfly<4, true>::run (y);
        for (int r = 0; r < 4; ++r)
        {
            y[r].re.store (zr + m0 + laneLength * r);
            y[r].im.store (zi + m0 + laneLength * r);
        }
    }
}

[[gnu::always_inline]] inline void separateLanes (const float* zr, const float* zi, SplitLanes dst, int laneLength, const float* tw) noexcept
{
    for (int m0 = 0; m0 < laneLength; m0 += 4, tw += 24)
    {
        Complex4 y[4];
        for (int r = 0; r < 4; ++r)
            y[r] = { Float4::load (zr + m0 + laneLength * r), Float4::load (zi + m0 + laneLength * r) };
        Butterfly<4, false>::run (y);
        for (int j = 1; j < 4; ++j)
            y[j] = twiddle<false> (y[j], tw + (j - 1) * 8);
        Float4::transpose (y[0].re, y[1].re, y[2].re, y[3].re);
        Float4::transpose (y[0].im, y[1].im, y[2].im, y[3].im);
        for (int j = 0; j < 4; ++j)
            dst.put (m0 + j, y[j]);
    }
}

// Z, the transform of z[m] = x[2m] + i x[2m + 1], holds the even samples'
// spectrum E and the odd samples' O: 2E[k] = Z[k] + conj Z[M - k] and
// 2iO[k] = Z[k] - conj Z[M - k]; then X[k] = E[k] + w^k O[k] and
// X[M - k] = conj (E[k] - w^k O[k]). Z[M] is Z[0].
[[gnu::always_inline]] inline void splitSpectrum (const float* zr, const float* zi, float* out, int M, const float* tw) noexcept
{
    const Float4 half = Float4::broadcast (0.5f);
    // The mirrored bins M - k0 - 3 to M - k0 straddle two aligned vectors;
    // the upper one is the lower one of the previous block.
    Float4 upperR = Float4::load (zr), upperI = Float4::load (zi);
    Float4 previousHigh = Float4::zero();

    for (int k0 = 0; k0 < M / 2; k0 += 4, tw += 8)
    {
        const Float4 ar = Float4::load (zr + k0), ai = Float4::load (zi + k0);
        const Float4 lowerR = Float4::load (zr + M - k0 - 4), lowerI = Float4::load (zi + M - k0 - 4);
        const Float4 br = Float4::reverseFromNext (lowerR, upperR);
        const Float4 bi = Float4::reverseFromNext (lowerI, upperI);
        upperR = lowerR;
        upperI = lowerI;
        const Float4 sr = ar + br, dr = ar - br, si = ai + bi, di = ai - bi;
        const Float4 wr = Float4::load (tw), wi = Float4::load (tw + 4); // w^k / 2

        const Float4 t1 = wr * si + wi * dr;
        const Float4 t2 = wi * si - wr * dr;
        const Float4 hs = half * sr, hd = half * di;
        const Float4 xar = hs + t1, xai = hd + t2;
        const Float4 xbr = hs - t1, xbi = t2 - hd; // lane t is bin M - k0 - t

        Float4::interleaveLow (xar, xai).store (out + 2 * k0);
        Float4::interleaveHigh (xar, xai).store (out + 2 * k0 + 4);

        // Bins M - k0 - 3 to M - k0 sit at places 2 (M - k0) - 6 onwards,
        // half a vector off the alignment: bins M - k0 - 2 and M - k0 - 1 make
        // one aligned vector, bin M - k0 shares the next with the last bin of
        // the previous block. Bin M itself (k0 = 0) is the Nyquist value.
        const Float4 low = Float4::interleaveLow (xbr, xbi), high = Float4::interleaveHigh (xbr, xbi);
        Float4::joinHalves (high, low).store (out + 2 * (M - k0) - 4);
        if (k0 == 0)
            out[1] = xbr.lane0(); // replaces DC's zero imaginary part
        else
            Float4::joinHalves (low, previousHigh).store (out + 2 * (M - k0));
        previousHigh = high;
    }

    // Bin M / 2 is its own mirror: X[M / 2] = conj Z[M / 2].
    Float4::joinHalves (Float4::set (zr[M / 2], -zi[M / 2], 0.0f, 0.0f), previousHigh).store (out + M);
}

// Inverse of splitSpectrum, scaled by 2 so the whole backward transform
// comes out as N times the signal: 2Z[k] = P + D and 2Z[M - k] = conj (P - D)
// with P = X[k] + conj X[M - k] and D = i conj(w^k) (X[k] - conj X[M - k]).
[[gnu::always_inline]] inline void mergeSpectrum (const float* in, float* zr, float* zi, int M, const float* tw) noexcept
{
    Float4 previousR = Float4::zero(), previousI = Float4::zero();
    for (int k0 = 0; k0 < M / 2; k0 += 4, tw += 8)
    {
        const Float4 a0 = Float4::load (in + 2 * k0), a1 = Float4::load (in + 2 * k0 + 4);
        const Float4 ar = Float4::evenLanes (a0, a1);
        Float4 ai = Float4::oddLanes (a0, a1);
        const Float4 b0 = Float4::loadUnaligned (in + 2 * (M - k0 - 3));
        Float4 b1;
        if (k0 == 0)
        {
            ai = Float4::replaceLane0 (ai, Float4::zero()); // place 1 is the Nyquist value, not DC's imaginary part
            b1 = Float4::set (in[2 * M - 2], in[2 * M - 1], in[1], 0.0f);
        }
        else
        {
            b1 = Float4::loadUnaligned (in + 2 * (M - k0 - 1));
        }
        const Float4 br = Float4::evenLanesReversed (b0, b1), bi = Float4::oddLanesReversed (b0, b1);

        const Float4 pr = ar + br, pi = ai - bi, dr = ar - br, si = ai + bi;
        const Float4 wr = Float4::load (tw), wi = Float4::load (tw + 4);
        const Float4 qr = wi * dr - wr * si;
        const Float4 qi = wr * dr + wi * si;

        (pr + qr).store (zr + k0);
        (pi + qi).store (zi + k0);

        // Lane t is bin M - k0 - t. Bins M - k0 to M - k0 + 3 are complete
        // now (lane 0 here, lanes 3 to 1 of the previous block); lane 0 of the
        // first block is bin M, which does not exist.
        const Float4 mirrorR = pr - qr, mirrorI = qi - pi;
        if (k0 > 0)
        {
            Float4::reverseFromNext (previousR, mirrorR).store (zr + M - k0);
            Float4::reverseFromNext (previousI, mirrorI).store (zi + M - k0);
        }
        previousR = mirrorR;
        previousI = mirrorI;
    }

    // Bin M / 2 is its own mirror: 2Z[M / 2] = 2 conj X[M / 2].
    Float4::reverseFromNext (previousR, Float4::broadcast (2.0f * in[M])).store (zr + M / 2);
    Float4::reverseFromNext (previousI, Float4::broadcast (-2.0f * in[M + 1])).store (zi + M / 2);
}

// The lane passes for the common lengths, written out so that every stride
// and count is a constant the compiler can unroll. They use the radices that
// createRealFftSetup picks for these lengths.
template <int LaneLength, bool Forward, class Source, class Sink>
[[gnu::always_inline]] inline void fixedLanePasses (Source src, Sink dst, SplitLanes spare, const float* tw) noexcept
{
    if constexpr (LaneLength == 8)
    {
        radixPass<8, Forward> (src, dst, 8, 1, tw);
    }
    else if constexpr (LaneLength == 16)
    {
        radixPass<4, Forward> (src, spare, 16, 1, tw);
        radixPass<4, Forward> (spare, dst, 4, 4, tw + passTwiddleFloats (4, 16));
    }
    else
    {
        static_assert (LaneLength == 32);
        radixPass<8, Forward> (src, spare, 32, 1, tw);
        radixPass<4, Forward> (spare, dst, 4, 8, tw + passTwiddleFloats (8, 32));
    }
}

// Lane passes of any supported length: the first reads `src`, the last
// writes `dst`, and pass i in between writes buffer t_i, alternating between
// the two given ones. When `src` is a buffer, t_0 must differ from it
// (anchorLast false: t_0 = first); when `dst` is, the last t must differ
// from it (anchorLast true: the last t = first).
template <bool Forward, class Source, class Sink>
void generalLanePasses (const RealFftSetup& setup, Source src, Sink dst, SplitLanes first, SplitLanes second, bool anchorLast) noexcept
{
    const int passCount = setup.factors[1];
    const int* radices = setup.factors + 2;
    const float* tw = setup.passTwiddles;
    int n = setup.vectorCount, s = 1;

    if (passCount == 1)
    {
        runPass<Forward> (radices[0], src, dst, n, s, tw);
        return;
    }

    auto buffer = [&] (int i) { return ((anchorLast ? passCount - 2 - i : i) % 2 == 0) ? first : second; };

    runPass<Forward> (radices[0], src, buffer (0), n, s, tw);
    for (int i = 1; i < passCount; ++i)
    {
        tw += passTwiddleFloats (radices[i - 1], n);
        n /= radices[i - 1];
        s *= radices[i - 1];
        if (i == passCount - 1)
            runPass<Forward> (radices[i], buffer (i - 1), dst, n, s, tw);
        else
            runPass<Forward> (radices[i], buffer (i - 1), buffer (i), n, s, tw);
    }
}

// FixedLaneLength 0 means any size; 8, 16 and 32 (N = 64, 128, 256) get
// their own unrolled copies.
template <bool Forward, int FixedLaneLength>
void transform (const RealFftSetup& setup, const float* input, float* output, float* scratch) noexcept
{
    const int laneLength = FixedLaneLength != 0 ? FixedLaneLength : setup.vectorCount;
    const int M = 4 * laneLength;

    // Two buffers of M complex values in split form.
    const SplitLanes bufA { scratch, scratch + M };
    const SplitLanes bufB { scratch + 2 * M, scratch + 3 * M };

    if constexpr (Forward)
    {
        const InterleavedLanes in { const_cast<float*> (input) };
        // bufA receives the lane spectra, bufB their combination. Passes
        // in between may use both (the combination has not started).
        if constexpr (FixedLaneLength != 0)
            fixedLanePasses<FixedLaneLength, true> (in, bufA, bufB, setup.passTwiddles);
        else
            generalLanePasses<true> (setup, in, bufA, bufB, bufA, true);

        combineLanes (bufA, bufB.re, bufB.im, laneLength, setup.binTwiddles);
        splitSpectrum (bufB.re, bufB.im, output, M, setup.splitTwiddles);
    }
    else
    {
        mergeSpectrum (input, bufA.re, bufA.im, M, setup.splitTwiddles + M);
        separateLanes (bufA.re, bufA.im, bufB, laneLength, setup.binTwiddles);

        const InterleavedLanes out { output };
        if constexpr (FixedLaneLength != 0)
            fixedLanePasses<FixedLaneLength, false> (bufB, out, bufA, setup.passTwiddles);
        else
            generalLanePasses<false> (setup, bufB, out, bufA, bufB, false);
    }
}

void storeReplicated (float* dst, double value)
{
    for (int i = 0; i < 4; ++i)
        dst[i] = static_cast<float> (value);
}
} // namespace

void* allocateAlignedBlock (std::size_t bytes)
{
    auto* raw = static_cast<unsigned char*> (std::malloc (bytes + 64));
    if (raw == nullptr)
        return nullptr;

    // Rounding down and adding 64 always leaves at least 8 bytes in front of
    // the block for the raw pointer.
    const auto address = reinterpret_cast<std::uintptr_t> (raw);
    auto* block = reinterpret_cast<unsigned char*> ((address & ~static_cast<std::uintptr_t> (63)) + 64);
    reinterpret_cast<void**> (block)[-1] = raw;
    return block;
}

void releaseAlignedBlock (void* block)
{
    if (block != nullptr)
        std::free (reinterpret_cast<void**> (block)[-1]);
}

RealFftSetup* createRealFftSetup (int N)
{
    if (N <= 0 || N % 32 != 0)
        return nullptr;

    const int laneLength = N / 8;

    // Radix 4 passes (one radix 8 when the power of two is odd), then
    // whatever is left.
    int radices[13] = {};
    int count = 0;
    int rest = laneLength;
    int twos = 0;
    while ((rest >> twos) % 2 == 0)
        ++twos;
    if (twos % 2 == 1 && twos >= 3)
    {
        radices[count++] = 8;
        rest /= 8;
    }
    for (const int radix : { 4, 2, 3, 5 })
    {
        while (rest % radix == 0 && count < 13)
        {
            radices[count++] = radix;
            rest /= radix;
        }
    }
    if (rest != 1)
        return nullptr;

    int passFloats = 0;
    {
        int n = laneLength;
        for (int i = 0; i < count; ++i)
        {
            passFloats += passTwiddleFloats (radices[i], n);
            n /= radices[i];
        }
    }

    const int binFloats = 3 * N / 4;
    const int splitFloats = N;
    const std::size_t tableFloats = static_cast<std::size_t> (binFloats + splitFloats + passFloats);

    auto* setup = new (std::nothrow) RealFftSetup();
    if (setup == nullptr)
        return nullptr;
    setup->tableBlock = static_cast<float*> (allocateAlignedBlock (tableFloats * sizeof (float)));
    if (setup->tableBlock == nullptr)
    {
        delete setup;
        return nullptr;
    }

    setup->size = static_cast<std::uint32_t> (N);
    setup->vectorCount = laneLength;
    setup->factors[0] = laneLength;
    setup->factors[1] = count;
    for (int i = 0; i < count; ++i)
        setup->factors[2 + i] = radices[i];
    setup->kind = 0;
    setup->binTwiddles = setup->tableBlock;
    setup->splitTwiddles = setup->binTwiddles + binFloats;
    setup->passTwiddles = setup->splitTwiddles + splitFloats;

    const int M = N / 2;

    // Lane combination: w_M^(j m) for j = 1 to 3, four consecutive m per vector.
    float* bin = setup->binTwiddles;
    for (int m0 = 0; m0 < laneLength; m0 += 4, bin += 24)
        for (int j = 1; j < 4; ++j)
            for (int t = 0; t < 4; ++t)
            {
                const double angle = -crv::twoPi * j * (m0 + t) / M;
                bin[(j - 1) * 8 + t] = static_cast<float> (std::cos (angle));
                bin[(j - 1) * 8 + 4 + t] = static_cast<float> (std::sin (angle));
            }

    // Real split: w_N^k for k below M / 2, halved for the forward direction.
    float* split = setup->splitTwiddles;
    for (int k0 = 0; k0 < M / 2; k0 += 4, split += 8)
        for (int t = 0; t < 4; ++t)
        {
            const double angle = -crv::twoPi * (k0 + t) / N;
            split[t] = static_cast<float> (0.5 * std::cos (angle));
            split[4 + t] = static_cast<float> (0.5 * std::sin (angle));
            split[M + t] = static_cast<float> (std::cos (angle));
            split[M + 4 + t] = static_cast<float> (std::sin (angle));
        }

    // Lane passes: w_n^(t p), each value repeated over the four lanes.
    float* pass = setup->passTwiddles;
    int n = laneLength;
    for (int i = 0; i < count; ++i)
    {
        const int radix = radices[i];
        for (int p = 1; p < n / radix; ++p)
            for (int t = 1; t < radix; ++t, pass += 8)
            {
                const double angle = -crv::twoPi * t * p / n;
                storeReplicated (pass, std::cos (angle));
                storeReplicated (pass + 4, std::sin (angle));
            }
        n /= radix;
    }

    return setup;
}

void realFftTransform (const RealFftSetup* setup, const float* input, float* output, int direction) noexcept
{
    const std::size_t N = setup->size;
    // Scratch on the stack: 2 N floats, 64-byte aligned.
    auto* raw = static_cast<unsigned char*> (__builtin_alloca (2 * N * sizeof (float) + 64));
    auto* scratch = reinterpret_cast<float*> ((reinterpret_cast<std::uintptr_t> (raw) + 63) & ~static_cast<std::uintptr_t> (63));

    const bool forward = direction == realFftForward;
    switch (N)
    {
        case 64: forward ? transform<true, 8> (*setup, input, output, scratch) : transform<false, 8> (*setup, input, output, scratch); break;
        case 128: forward ? transform<true, 16> (*setup, input, output, scratch) : transform<false, 16> (*setup, input, output, scratch); break;
        case 256: forward ? transform<true, 32> (*setup, input, output, scratch) : transform<false, 32> (*setup, input, output, scratch); break;
        default: forward ? transform<true, 0> (*setup, input, output, scratch) : transform<false, 0> (*setup, input, output, scratch); break;
    }
}

void destroyRealFftSetup (RealFftSetup* setup)
{
    if (setup == nullptr)
        return;
    releaseAlignedBlock (setup->tableBlock);
    delete setup;
}
