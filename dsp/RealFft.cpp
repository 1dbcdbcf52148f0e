#include "dsp/RealFft.h"

#include "dsp/Float4.h"
#include "dsp/MathConstants.h"
#include "dsp/SimdDispatch.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace
{
using crv::Float4;

// The same code runs one channel on Float4 and, where the processor has
// AVX2, two channels at once on avx::Float8, channel 0 in the low half and
// channel 1 in the high half of every vector. Every step is the 128-bit one
// done on both halves, so each channel gets exactly the 128-bit result.
template <class V>
inline constexpr int halvesPerVector = static_cast<int> (sizeof (V) / sizeof (Float4));

// The tables hold four values per vector, the same for every channel.
template <class V>
inline V loadTable (const float* p) noexcept
{
    if constexpr (halvesPerVector<V> == 1)
        return V::load (p);
    else
        return V::loadIntoBothHalves (p);
}

// Four complex values per channel in split form, one per SIMD lane.
template <class V>
struct Complex
{
    V re, im;
};

template <class V>
inline Complex<V> operator+ (Complex<V> a, Complex<V> b) noexcept { return { a.re + b.re, a.im + b.im }; }
template <class V>
inline Complex<V> operator- (Complex<V> a, Complex<V> b) noexcept { return { a.re - b.re, a.im - b.im }; }
template <class V>
inline Complex<V> scale (Complex<V> a, V k) noexcept { return { a.re * k, a.im * k }; }

template <class V>
inline Complex<V> multiply (Complex<V> a, Complex<V> w) noexcept
{
    return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re };
}

template <class V>
inline Complex<V> multiplyConjugate (Complex<V> a, Complex<V> w) noexcept
{
    return { a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im };
}

// Multiplies by -i for the forward transform and by +i for the backward one:
// the only difference between the two directions besides conjugated twiddles.
template <bool Forward, class V>
inline Complex<V> rotate (Complex<V> a) noexcept
{
    if constexpr (Forward)
        return { a.im, -a.re };
    else
        return { -a.im, a.re };
}

template <bool Forward, class V>
inline Complex<V> twiddle (Complex<V> a, const float* w) noexcept
{
    const Complex<V> t { loadTable<V> (w), loadTable<V> (w + 4) };
    return Forward ? multiply (a, t) : multiplyConjugate (a, t);
}

// A row of scratch, addressed by the place k (a multiple of 4) that a value
// has in one channel's row; with two channels the halves of place k sit
// side by side, so twice as far in.
template <class V>
struct Row
{
    float* base;

    V get (int k) const noexcept { return V::load (base + halvesPerVector<V> * k); }
    void put (int k, V v) const noexcept { v.store (base + halvesPerVector<V> * k); }
};

// Element i of a lane buffer is four complex values per channel, their
// real parts at place 4i of re and their imaginary parts at place 4i of im.
template <class V>
struct SplitLanes
{
    Row<V> re, im;

    Complex<V> get (int i) const noexcept { return { re.get (4 * i), im.get (4 * i) }; }
    void put (int i, Complex<V> c) const noexcept
    {
        re.put (4 * i, c.re);
        im.put (4 * i, c.im);
    }
};

// The caller's buffers, one per channel: `read` builds a vector from what a
// function reads out of each channel's buffer, `write` hands each channel's
// half to a function that stores it.
struct OneChannel
{
    using Vector = Float4;
    float* data;

    template <class Read>
    Float4 read (Read r) const noexcept { return r (data); }
    template <class Write>
    void write (Float4 v, Write w) const noexcept { w (data, v); }
};

#if CRV_FLOAT8_HAS_AVX
struct TwoChannels
{
    using Vector = crv::avx::Float8;
    float* first;
    float* second;

    template <class Read>
    Vector read (Read r) const noexcept { return Vector::fromHalves (r (first), r (second)); }
    template <class Write>
    void write (Vector v, Write w) const noexcept
    {
        w (first, v.low());
        w (second, v.high());
    }
};
#endif

template <class Channels>
inline typename Channels::Vector loadAt (Channels c, int place) noexcept
{
    return c.read ([place] (const float* p) { return Float4::load (p + place); });
}

template <class Channels>
inline typename Channels::Vector loadUnalignedAt (Channels c, int place) noexcept
{
    return c.read ([place] (const float* p) { return Float4::loadUnaligned (p + place); });
}

template <class Channels>
inline void storeAt (Channels c, int place, typename Channels::Vector v) noexcept
{
    c.write (v, [place] (float* p, Float4 h) { h.store (p + place); });
}

// The real signal itself: element i is z[4i] to z[4i + 3], with
// z[m] = x[2m] + i x[2m + 1], so the eight floats at 8i.
template <class Channels>
struct InterleavedLanes
{
    using V = typename Channels::Vector;
    Channels data;

    Complex<V> get (int i) const noexcept
    {
        const V a = loadAt (data, 8 * i);
        const V b = loadAt (data, 8 * i + 4);
        return { V::evenLanes (a, b), V::oddLanes (a, b) };
    }
    void put (int i, Complex<V> c) const noexcept
    {
        storeAt (data, 8 * i, V::interleaveLow (c.re, c.im));
        storeAt (data, 8 * i + 4, V::interleaveHigh (c.re, c.im));
    }
};

// Butterflies: x[0 .. R-1] in, the R-point DFT (sign by direction) out.
template <int Radix, bool Forward>
struct Butterfly;

template <bool Forward>
struct Butterfly<2, Forward>
{
    template <class V>
    static void run (Complex<V>* x) noexcept
    {
        const Complex<V> a = x[0], b = x[1];
        x[0] = a + b;
        x[1] = a - b;
    }
};

template <bool Forward>
struct Butterfly<4, Forward>
{
    template <class V>
    static void run (Complex<V>* x) noexcept
    {
        const Complex<V> apc = x[0] + x[2], amc = x[0] - x[2];
        const Complex<V> bpd = x[1] + x[3], bmd = rotate<Forward> (x[1] - x[3]);
        x[0] = apc + bpd;
        x[1] = amc + bmd;
        x[2] = apc - bpd;
        x[3] = amc - bmd;
    }
};

template <bool Forward>
struct Butterfly<3, Forward>
{
    template <class V>
    static void run (Complex<V>* x) noexcept
    {
        const V half = V::broadcast (0.5f);
        const V sin60 = V::broadcast (0.86602540378443864676f);
        const Complex<V> t1 = x[1] + x[2];
        const Complex<V> t2 = x[0] - scale (t1, half);
        const Complex<V> t3 = rotate<Forward> (scale (x[1] - x[2], sin60));
        x[0] = x[0] + t1;
        x[1] = t2 + t3;
        x[2] = t2 - t3;
    }
};

template <bool Forward>
struct Butterfly<5, Forward>
{
    template <class V>
    static void run (Complex<V>* x) noexcept
    {
        const V c1 = V::broadcast (0.30901699437494742410f);  // cos 72
        const V c2 = V::broadcast (-0.80901699437494742410f); // cos 144
        const V s1 = V::broadcast (0.95105651629515357212f);  // sin 72
        const V s2 = V::broadcast (0.58778525229247312917f);  // sin 144
        const Complex<V> a = x[0];
        const Complex<V> t1 = x[1] + x[4], t2 = x[2] + x[3];
        const Complex<V> t3 = x[1] - x[4], t4 = x[2] - x[3];
        const Complex<V> a1 = a + scale (t1, c1) + scale (t2, c2);
        const Complex<V> a2 = a + scale (t1, c2) + scale (t2, c1);
        const Complex<V> b1 = rotate<Forward> (scale (t3, s1) + scale (t4, s2));
        const Complex<V> b2 = rotate<Forward> (scale (t3, s2) - scale (t4, s1));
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
    template <class V>
    static Complex<V> eighthRoot (Complex<V> a) noexcept
    {
        const V r = V::broadcast (0.70710678118654752440f);
        if constexpr (Forward)
            return { (a.re + a.im) * r, (a.im - a.re) * r };
        else
            return { (a.re - a.im) * r, (a.im + a.re) * r };
    }

    template <class V>
    static void run (Complex<V>* x) noexcept
    {
        Complex<V> e[4], o[4];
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
template <int Radix, bool Forward, class V, class Source, class Sink>
[[gnu::always_inline]] inline void radixPass (Source src, Sink dst, int n, int s, const float* tw) noexcept
{
    const int m = n / Radix;
    Complex<V> x[Radix];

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

template <bool Forward, class V, class Source, class Sink>
void runPass (int radix, Source src, Sink dst, int n, int s, const float* tw) noexcept
{
    switch (radix)
    {
        case 8: radixPass<8, Forward, V> (src, dst, n, s, tw); break;
        case 4: radixPass<4, Forward, V> (src, dst, n, s, tw); break;
        case 2: radixPass<2, Forward, V> (src, dst, n, s, tw); break;
        case 3: radixPass<3, Forward, V> (src, dst, n, s, tw); break;
        case 5: radixPass<5, Forward, V> (src, dst, n, s, tw); break;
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
template <class V>
[[gnu::always_inline]] inline void combineLanes (SplitLanes<V> src, Row<V> zr, Row<V> zi, int laneLength, const float* tw) noexcept
{
    for (int m0 = 0; m0 < laneLength; m0 += 4, tw += 24)
    {
        Complex<V> y[4];
        for (int j = 0; j < 4; ++j)
            y[j] = src.get (m0 + j);
        V::transpose (y[0].re, y[1].re, y[2].re, y[3].re);
        V::transpose (y[0].im, y[1].im, y[2].im, y[3].im);
        for (int j = 1; j < 4; ++j)
            y[j] = twiddle<true> (y[j], tw + (j - 1) * 8);
        Butterfly<4, true>::run (y);
        for (int r = 0; r < 4; ++r)
        {
            zr.put (m0 + laneLength * r, y[r].re);
            zi.put (m0 + laneLength * r, y[r].im);
        }
    }
}

template <class V>
[[gnu::always_inline]] inline void separateLanes (Row<V> zr, Row<V> zi, SplitLanes<V> dst, int laneLength, const float* tw) noexcept
{
    for (int m0 = 0; m0 < laneLength; m0 += 4, tw += 24)
    {
        Complex<V> y[4];
        for (int r = 0; r < 4; ++r)
            y[r] = { zr.get (m0 + laneLength * r), zi.get (m0 + laneLength * r) };
        Butterfly<4, false>::run (y);
        for (int j = 1; j < 4; ++j)
            y[j] = twiddle<false> (y[j], tw + (j - 1) * 8);
        V::transpose (y[0].re, y[1].re, y[2].re, y[3].re);
        V::transpose (y[0].im, y[1].im, y[2].im, y[3].im);
        for (int j = 0; j < 4; ++j)
            dst.put (m0 + j, y[j]);
    }
}

// Z, the transform of z[m] = x[2m] + i x[2m + 1], holds the even samples'
// spectrum E and the odd samples' O: 2E[k] = Z[k] + conj Z[M - k] and
// 2iO[k] = Z[k] - conj Z[M - k]; then X[k] = E[k] + w^k O[k] and
// X[M - k] = conj (E[k] - w^k O[k]). Z[M] is Z[0].
template <class Channels, class V = typename Channels::Vector>
[[gnu::always_inline]] inline void splitSpectrum (Row<V> zr, Row<V> zi, Channels out, int M, const float* tw) noexcept
{
    const V half = V::broadcast (0.5f);
    // The mirrored bins M - k0 - 3 to M - k0 straddle two aligned vectors;
    // the upper one is the lower one of the previous block.
    V upperR = zr.get (0), upperI = zi.get (0);
    V previousHigh = V::zero();

    for (int k0 = 0; k0 < M / 2; k0 += 4, tw += 8)
    {
        const V ar = zr.get (k0), ai = zi.get (k0);
        const V lowerR = zr.get (M - k0 - 4), lowerI = zi.get (M - k0 - 4);
        const V br = V::reverseFromNext (lowerR, upperR);
        const V bi = V::reverseFromNext (lowerI, upperI);
        upperR = lowerR;
        upperI = lowerI;
        const V sr = ar + br, dr = ar - br, si = ai + bi, di = ai - bi;
        const V wr = loadTable<V> (tw), wi = loadTable<V> (tw + 4); // w^k / 2

        const V t1 = wr * si + wi * dr;
        const V t2 = wi * si - wr * dr;
        const V hs = half * sr, hd = half * di;
        const V xar = hs + t1, xai = hd + t2;
        const V xbr = hs - t1, xbi = t2 - hd; // lane t is bin M - k0 - t

        storeAt (out, 2 * k0, V::interleaveLow (xar, xai));
        storeAt (out, 2 * k0 + 4, V::interleaveHigh (xar, xai));

        // Bins M - k0 - 3 to M - k0 sit at places 2 (M - k0) - 6 onwards,
        // half a vector off the alignment: bins M - k0 - 2 and M - k0 - 1 make
        // one aligned vector, bin M - k0 shares the next with the last bin of
        // the previous block. Bin M itself (k0 = 0) is the Nyquist value.
        const V low = V::interleaveLow (xbr, xbi), high = V::interleaveHigh (xbr, xbi);
        storeAt (out, 2 * (M - k0) - 4, V::joinHalves (high, low));
        if (k0 == 0)
            out.write (xbr, [] (float* p, Float4 h) { p[1] = h.lane0(); }); // replaces DC's zero imaginary part
        else
            storeAt (out, 2 * (M - k0), V::joinHalves (low, previousHigh));
        previousHigh = high;
    }

    // Bin M / 2 is its own mirror: X[M / 2] = conj Z[M / 2].
    storeAt (out, M, V::joinHalves (V::interleaveLow (zr.get (M / 2), -zi.get (M / 2)), previousHigh));
}

// Inverse of splitSpectrum, scaled by 2 so the whole backward transform
// comes out as N times the signal: 2Z[k] = P + D and 2Z[M - k] = conj (P - D)
// with P = X[k] + conj X[M - k] and D = i conj(w^k) (X[k] - conj X[M - k]).
template <class Channels, class V = typename Channels::Vector>
[[gnu::always_inline]] inline void mergeSpectrum (Channels in, Row<V> zr, Row<V> zi, int M, const float* tw) noexcept
{
    V previousR = V::zero(), previousI = V::zero();
    for (int k0 = 0; k0 < M / 2; k0 += 4, tw += 8)
    {
        const V a0 = loadAt (in, 2 * k0), a1 = loadAt (in, 2 * k0 + 4);
        const V ar = V::evenLanes (a0, a1);
        V ai = V::oddLanes (a0, a1);
        const V b0 = loadUnalignedAt (in, 2 * (M - k0 - 3));
        V b1;
        if (k0 == 0)
        {
            ai = V::replaceLane0 (ai, V::zero()); // place 1 is the Nyquist value, not DC's imaginary part
            b1 = in.read ([M] (const float* p) { return Float4::set (p[2 * M - 2], p[2 * M - 1], p[1], 0.0f); });
        }
        else
        {
            b1 = loadUnalignedAt (in, 2 * (M - k0 - 1));
        }
        const V br = V::evenLanesReversed (b0, b1), bi = V::oddLanesReversed (b0, b1);

        const V pr = ar + br, pi = ai - bi, dr = ar - br, si = ai + bi;
        const V wr = loadTable<V> (tw), wi = loadTable<V> (tw + 4);
        const V qr = wi * dr - wr * si;
        const V qi = wr * dr + wi * si;

        zr.put (k0, pr + qr);
        zi.put (k0, pi + qi);

        // Lane t is bin M - k0 - t. Bins M - k0 to M - k0 + 3 are complete
        // now (lane 0 here, lanes 3 to 1 of the previous block); lane 0 of the
        // first block is bin M, which does not exist.
        const V mirrorR = pr - qr, mirrorI = qi - pi;
        if (k0 > 0)
        {
            zr.put (M - k0, V::reverseFromNext (previousR, mirrorR));
            zi.put (M - k0, V::reverseFromNext (previousI, mirrorI));
        }
        previousR = mirrorR;
        previousI = mirrorI;
    }

    // Bin M / 2 is its own mirror: 2Z[M / 2] = 2 conj X[M / 2].
    zr.put (M / 2, V::reverseFromNext (previousR, in.read ([M] (const float* p) { return Float4::broadcast (2.0f * p[M]); })));
    zi.put (M / 2, V::reverseFromNext (previousI, in.read ([M] (const float* p) { return Float4::broadcast (-2.0f * p[M + 1]); })));
}

// The lane passes for the common lengths, written out so that every stride
// and count is a constant the compiler can unroll. They use the radices that
// createRealFftSetup picks for these lengths.
template <int LaneLength, bool Forward, class V, class Source, class Sink>
[[gnu::always_inline]] inline void fixedLanePasses (Source src, Sink dst, SplitLanes<V> spare, const float* tw) noexcept
{
    if constexpr (LaneLength == 8)
    {
        radixPass<8, Forward, V> (src, dst, 8, 1, tw);
    }
    else if constexpr (LaneLength == 16)
    {
        radixPass<4, Forward, V> (src, spare, 16, 1, tw);
        radixPass<4, Forward, V> (spare, dst, 4, 4, tw + passTwiddleFloats (4, 16));
    }
    else
    {
        static_assert (LaneLength == 32);
        radixPass<8, Forward, V> (src, spare, 32, 1, tw);
        radixPass<4, Forward, V> (spare, dst, 4, 8, tw + passTwiddleFloats (8, 32));
    }
}

// Lane passes of any supported length: the first reads `src`, the last
// writes `dst`, and pass i in between writes buffer t_i, alternating between
// the two given ones. When `src` is a buffer, t_0 must differ from it
// (anchorLast false: t_0 = first); when `dst` is, the last t must differ
// from it (anchorLast true: the last t = first).
template <bool Forward, class V, class Source, class Sink>
void generalLanePasses (const RealFftSetup& setup, Source src, Sink dst, SplitLanes<V> first, SplitLanes<V> second, bool anchorLast) noexcept
{
    const int passCount = setup.factors[1];
    const int* radices = setup.factors + 2;
    const float* tw = setup.passTwiddles;
    int n = setup.vectorCount, s = 1;

    if (passCount == 1)
    {
        runPass<Forward, V> (radices[0], src, dst, n, s, tw);
        return;
    }

    auto buffer = [&] (int i) { return ((anchorLast ? passCount - 2 - i : i) % 2 == 0) ? first : second; };

    runPass<Forward, V> (radices[0], src, buffer (0), n, s, tw);
    for (int i = 1; i < passCount; ++i)
    {
        tw += passTwiddleFloats (radices[i - 1], n);
        n /= radices[i - 1];
        s *= radices[i - 1];
        if (i == passCount - 1)
            runPass<Forward, V> (radices[i], buffer (i - 1), dst, n, s, tw);
        else
            runPass<Forward, V> (radices[i], buffer (i - 1), buffer (i), n, s, tw);
    }
}

// FixedLaneLength 0 means any size; 8, 16 and 32 (N = 64, 128, 256) get
// their own unrolled copies. The scratch holds 2 N floats per channel.
template <bool Forward, int FixedLaneLength, class Channels>
void transform (const RealFftSetup& setup, Channels input, Channels output, float* scratch) noexcept
{
    using V = typename Channels::Vector;
    const int laneLength = FixedLaneLength != 0 ? FixedLaneLength : setup.vectorCount;
    const int M = 4 * laneLength;
    const int rowFloats = halvesPerVector<V> * M;

    // Two buffers of M complex values per channel in split form.
    const SplitLanes<V> bufA { { scratch }, { scratch + rowFloats } };
    const SplitLanes<V> bufB { { scratch + 2 * rowFloats }, { scratch + 3 * rowFloats } };

    if constexpr (Forward)
    {
        const InterleavedLanes<Channels> in { input };
        // bufA receives the lane spectra, bufB their combination. Passes
        // in between may use both (the combination has not started).
        if constexpr (FixedLaneLength != 0)
            fixedLanePasses<FixedLaneLength, true> (in, bufA, bufB, setup.passTwiddles);
        else
            generalLanePasses<true, V> (setup, in, bufA, bufB, bufA, true);

        combineLanes (bufA, bufB.re, bufB.im, laneLength, setup.binTwiddles);
        splitSpectrum (bufB.re, bufB.im, output, M, setup.splitTwiddles);
    }
    else
    {
        mergeSpectrum (input, bufA.re, bufA.im, M, setup.splitTwiddles + M);
        separateLanes (bufA.re, bufA.im, bufB, laneLength, setup.binTwiddles);

        const InterleavedLanes<Channels> out { output };
        if constexpr (FixedLaneLength != 0)
            fixedLanePasses<FixedLaneLength, false> (bufB, out, bufA, setup.passTwiddles);
        else
            generalLanePasses<false, V> (setup, bufB, out, bufA, bufB, false);
    }
}

// Calls run.template operator()<Forward, FixedLaneLength>() for the size and
// direction, so both entry points share one choice of unrolled copies.
template <class Run>
void forSizeAndDirection (std::uint32_t N, bool forward, Run&& run) noexcept
{
    switch (N)
    {
        case 64: forward ? run.template operator()<true, 8>() : run.template operator()<false, 8>(); break;
        case 128: forward ? run.template operator()<true, 16>() : run.template operator()<false, 16>(); break;
        case 256: forward ? run.template operator()<true, 32>() : run.template operator()<false, 32>(); break;
        default: forward ? run.template operator()<true, 0>() : run.template operator()<false, 0>(); break;
    }
}

#if CRV_FLOAT8_HAS_AVX
// The whole two-channel transform in one function built for AVX2, every
// step inlined into it: the steps are shared with the 128-bit transform and
// built for plain x86-64 on their own, and only inside this function may
// they use Float8.
template <bool Forward, int FixedLaneLength>
__attribute__ ((target ("avx2"), flatten)) void transformPair (const RealFftSetup& setup, TwoChannels input, TwoChannels output, float* scratch) noexcept
{
    transform<Forward, FixedLaneLength> (setup, input, output, scratch);
}
#endif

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

// Scratch on the stack, 64-byte aligned.
#define CRV_STACK_SCRATCH(floats) \
    reinterpret_cast<float*> ((reinterpret_cast<std::uintptr_t> (__builtin_alloca ((floats) * sizeof (float) + 64)) + 63) & ~static_cast<std::uintptr_t> (63))

void realFftTransform (const RealFftSetup* setup, const float* input, float* output, int direction) noexcept
{
    float* scratch = CRV_STACK_SCRATCH (2 * std::size_t { setup->size });
    const OneChannel in { const_cast<float*> (input) }, out { output };
    forSizeAndDirection (setup->size, direction == realFftForward, [&]<bool Forward, int FixedLaneLength>() {
        transform<Forward, FixedLaneLength> (*setup, in, out, scratch);
    });
}

void realFftTransformPair (const RealFftSetup* setup, const float* input0, const float* input1, float* output0, float* output1, int direction) noexcept
{
#if CRV_FLOAT8_HAS_AVX
    if (crv::simd::wideVectorsEnabled())
    {
        float* scratch = CRV_STACK_SCRATCH (4 * std::size_t { setup->size });
        const TwoChannels in { const_cast<float*> (input0), const_cast<float*> (input1) }, out { output0, output1 };
        forSizeAndDirection (setup->size, direction == realFftForward, [&]<bool Forward, int FixedLaneLength>() {
            transformPair<Forward, FixedLaneLength> (*setup, in, out, scratch);
        });
        return;
    }
#endif
    realFftTransform (setup, input0, output0, direction);
    realFftTransform (setup, input1, output1, direction);
}

void destroyRealFftSetup (RealFftSetup* setup)
{
    if (setup == nullptr)
        return;
    releaseAlignedBlock (setup->tableBlock);
    delete setup;
}
