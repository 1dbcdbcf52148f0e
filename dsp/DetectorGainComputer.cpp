/*
 * Computes powers and the curve's and gate's antiderivatives for a run of stereo frames, picking
 * the vector width at run time. The four entry points near the end try the 512-bit kernels first,
 * then the 256-bit ones, and otherwise loop over single frames. The vector kernels keep a frame's
 * two channels in neighbouring lanes, fill an incomplete last group by repeating its last frame,
 * and write back only frames below count. They hold no state between calls, so all history stays
 * with the caller. The specialisation at the end is separate: it builds the detector's whole block
 * path for AVX2.
 */
#include "dsp/DetectorGainComputer.h"

#include "dsp/SimdDispatch.h"

#include <algorithm>

#if CRV_SIMD_LIBMVEC
 #include <immintrin.h>

// The AVX2 variants of glibc's vector functions (four doubles).
extern "C"
{
    // These names must match the library's symbols exactly, since only the linker checks them. The
    // N marks the unmasked form: all lanes are computed, so a kernel has to put a real value in
    // the spare lanes too.
    __m256d _ZGVdN4vv_pow (__m256d, __m256d);
    __m256d _ZGVdN4v_log (__m256d);
    __m256d _ZGVdN4v_atan (__m256d);
    __m256 _ZGVdN8vv_powf (__m256, __m256);
}

// Their AVX-512 variants (eight doubles, sixteen floats).
extern "C"
{
    __m512d _ZGVeN8vv_pow (__m512d, __m512d);
    __m512d _ZGVeN8v_log (__m512d);
    __m512d _ZGVeN8v_atan (__m512d);
    __m512 _ZGVeN16vv_powf (__m512, __m512);
}

 // Lets a single function use AVX-512 while the rest of the file keeps its general target. Such a
 // function may only be reached after simd::vectors512Enabled() has returned true.
 #define CRV_TARGET_512 __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx2,fma")))
#endif

namespace crv::Zestrel::detail
{
namespace
{
using simd::Double2;

#if CRV_SIMD_LIBMVEC
// Frames n and m (m = n at an odd end) in one 256-bit register.
__attribute__ ((target ("avx2"))) inline __m256d pair (const Double2* v, int n, int m) noexcept
{
    // The intrinsic takes the high half first, so frame n lands in the low lanes, where store
    // expects it.
    return _mm256_set_m128d ((__m128d) v[m], (__m128d) v[n]);
}

__attribute__ ((target ("avx2"))) inline __m256d pair (const double* v, int n, int m) noexcept
{
    // One constant serves both channels of its frame, giving lanes v[n], v[n], v[m], v[m] from the
    // lowest up.
    return _mm256_set_pd (v[m], v[m], v[n], v[n]);
}

__attribute__ ((target ("avx2"))) inline void store (__m256d v, Double2* out, int n, int m) noexcept
{
    out[n] = (Double2) _mm256_castpd256_pd128 (v);
    // At an odd end the high half is a duplicate of frame n, so there is no second frame to write.
    if (m != n)
        out[m] = (Double2) _mm256_extractf128_pd (v, 1);
}

// u^k for a whole k of at least 1, by squaring and multiplying from the
// exponent's highest bit down: at most seven products for the curve's
// exponents (2 to 11), each rounded once, so within a few units in the
// last place of the exact power, as the library's pow is within one.
__attribute__ ((target ("avx2"))) inline __m256d wholePower (__m256d u, int k) noexcept
{
    // Index of k's highest set bit; k = 0 would be undefined for the builtin. For k = 11 (binary
    // 1011) it is 3, and the loop then forms u^2, u^4 * u = u^5 and u^10 * u = u^11.
    int bit = 31 - __builtin_clz ((unsigned) k);
    __m256d p = u;
    while (--bit >= 0)
    {
        p = _mm256_mul_pd (p, p);
        if ((k >> bit) & 1)
            p = _mm256_mul_pd (p, u);
    }
    return p;
}

// The curve's exponent n + 1 is a whole number (the Order is rounded), so
// its power takes a few products instead of a call of pow, the most costly
// step of the kernel. Any other exponent goes to pow.
__attribute__ ((target ("avx2"))) void curveWide (const Double2* x, const double* a, const double* c, double n1,
                                                  Double2* out, int count) noexcept
{
    const __m256d exponent = _mm256_set1_pd (n1);
    // The range test comes first so that the cast to int is defined even for a huge or NaN
    // exponent. 5.0 gives 5, while 2.5 gives 0, which selects pow below.
    const int whole = n1 >= 1.0 && n1 <= 64.0 && n1 == (double) (int) n1 ? (int) n1 : 0;
    for (int n = 0; n < count; n += 2)
    {
        // With count = 5 the pairs are (0, 1), (2, 3) and (4, 4), so nothing past the last frame
        // is read.
        const int m = n + 1 < count ? n + 1 : n;
        const __m256d u = _mm256_add_pd (pair (a, n, m), pair (x, n, m));
        const __m256d power = whole != 0 ? wholePower (u, whole) : _ZGVdN4vv_pow (u, exponent);
        // The derivative of this is n1 (c + u^n1) / u^(n1 + 1), n1 times the static curve, which
        // is why the caller divides the difference by n1 as well as by the interval. The logarithm
        // and the quotient share one power.
        const __m256d h = _mm256_sub_pd (_ZGVdN4v_log (_mm256_mul_pd (exponent, power)), _mm256_div_pd (pair (c, n, m), power));
        store (h, out, n, m);
    }
}

__attribute__ ((target ("avx2"))) void gateWide (const Double2* x, const double* q, const double* sigma, const double* twoQ,
                                                 Double2* out, int count) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    const __m256d zero = _mm256_setzero_pd();
    for (int n = 0; n < count; n += 2)
    {
        const int m = n + 1 < count ? n + 1 : n;
        const __m256d xv = pair (x, n, m);
        const __m256d qv = pair (q, n, m);
        const __m256d sv = pair (sigma, n, m);
        // The derivative of arc / sigma is 1 / (1 + q x^2) only when sigma is the square root of
        // q. Together with the logarithm's x / (1 + q x^2), the sum's slope for positive x is the
        // static gate (x + q x^2) / (1 + q x^2).
        const __m256d arc = _ZGVdN4v_atan (_mm256_mul_pd (sv, xv));
        const __m256d logarithm = _mm256_div_pd (_ZGVdN4v_log (_mm256_add_pd (one, _mm256_mul_pd (qv, _mm256_mul_pd (xv, xv)))), pair (twoQ, n, m));
        // The logarithm is computed in every lane, and the comparison's bit mask then clears it
        // where x is not above 0. At x = 0 it is ln(1) = 0 anyway, so the result has no step
        // there.
        const __m256d positive = _mm256_and_pd (_mm256_cmp_pd (xv, zero, _CMP_GT_OQ), logarithm);
        store (_mm256_add_pd (_mm256_sub_pd (xv, _mm256_div_pd (arc, sv)), positive), out, n, m);
    }
}
// Exponents per frame, or one for all (exponents null). Four frames fill
// one call; a short end is padded with its last frame in a copy.
__attribute__ ((target ("avx2"))) void powersWide (float* pairs, const float* exponents, float exponent, int count) noexcept
{
    const __m256 common = _mm256_set1_ps (exponent);
    for (int n = 0; n < count; n += 4)
    {
        // With count = 6 the second group starts at n = 4 and its frames are 4, 5, 5, 5.
        const int m1 = n + 1 < count ? n + 1 : count - 1;
        const int m2 = n + 2 < count ? n + 2 : count - 1;
        const int m3 = n + 3 < count ? n + 3 : count - 1;
        const bool whole = n + 3 < count;

        alignas (32) float padded[8];
        // The power works in place on eight floats, so using pairs directly here would read and
        // overwrite floats beyond the last frame.
        if (! whole)
        {
            const int frames[4] = { n, m1, m2, m3 };
            for (int f = 0; f < 4; ++f)
            {
                padded[2 * f] = pairs[2 * frames[f]];
                padded[2 * f + 1] = pairs[2 * frames[f] + 1];
            }
        }
        float* block = whole ? pairs + 2 * n : padded;

        __m256 y = common;
        if (exponents != nullptr)
        {
            const __m128 e = _mm_setr_ps (exponents[n], exponents[m1], exponents[m2], exponents[m3]);
            // Turns exponents e0 e1 e2 e3 into e0 e0 e1 e1 e2 e2 e3 e3, one per channel, to match
            // the layout of the pairs. The high half is again the first argument.
            y = _mm256_set_m128 (_mm_unpackhi_ps (e, e), _mm_unpacklo_ps (e, e));
        }
        _mm256_storeu_ps (block, _ZGVdN8vv_powf (_mm256_loadu_ps (block), y));

        // Only the real frames go back: for count = 6 and n = 4 that is four floats, and the
        // repeated frames are dropped.
        if (! whole)
            std::copy (padded, padded + 2 * (count - n), pairs + 2 * n);
    }
}

// The 512-bit forms: four frames of the curve, eight of the powers per
// call. A short end is padded with its last frame in a copy, as above.
CRV_TARGET_512 inline __m512d wholePower (__m512d u, int k) noexcept
{
    int bit = 31 - __builtin_clz ((unsigned) k);
    __m512d p = u;
    while (--bit >= 0)
    {
        p = _mm512_mul_pd (p, p);
        if ((k >> bit) & 1)
            p = _mm512_mul_pd (p, u);
    }
    return p;
}

// Frame n's value in lanes 2 n and 2 n + 1 for four frames.
CRV_TARGET_512 inline __m512d spread (const double* v) noexcept
{
    // The mask 0x0f loads just v[0] to v[3], so four readable doubles are enough. The full mask
    // 0xff keeps every lane of the permutation.
    return _mm512_maskz_permutexvar_pd (0xff, _mm512_setr_epi64 (0, 0, 1, 1, 2, 2, 3, 3), _mm512_maskz_loadu_pd (0x0f, v));
}

// Four frames of x and of one per-frame constant, the short end padded with
// its last frame; results go back only for the frames there are.
struct FourFrames
{
    // Needs n below count, so that there is at least one frame to repeat. The later calls of
    // constant and store must pass the same n, or the lanes no longer belong to the same frames.
    CRV_TARGET_512 FourFrames (const Double2* x, int n, int count) noexcept
    {
        frames = count - n < 4 ? count - n : 4;
        if (frames == 4)
        {
            values = _mm512_loadu_pd ((const double*) (x + n));
            return;
        }
        // The aligned load below requires 64-byte alignment, which the caller's array need not
        // have.
        alignas (64) Double2 padded[4];
        for (int f = 0; f < 4; ++f)
            padded[f] = x[n + (f < frames ? f : frames - 1)];
        values = _mm512_load_pd ((const double*) padded);
    }

    CRV_TARGET_512 __m512d constant (const double* v, int n) const noexcept
    {
        double padded[4];
        // Pads exactly as the constructor does, so each constant stays beside its own frame. A
        // full group ignores this copy and reads v + n directly.
        for (int f = 0; f < 4; ++f)
            padded[f] = v[n + (f < frames ? f : frames - 1)];
        return spread (frames == 4 ? v + n : padded);
    }

    CRV_TARGET_512 void store (__m512d results, Double2* out, int n) const noexcept
    {
        if (frames == 4)
        {
            _mm512_storeu_pd ((double*) (out + n), results);
            return;
        }
        // A full-width store would write past the last frame of out, so the results go through a
        // local copy.
        alignas (64) Double2 stored[4];
        _mm512_store_pd ((double*) stored, results);
        std::copy (stored, stored + frames, out + n);
    }

    int frames;
    __m512d values;
};

CRV_TARGET_512 void curve512 (const Double2* x, const double* a, const double* c, double n1, Double2* out, int count) noexcept
{
    const __m512d exponent = _mm512_set1_pd (n1);
    const int whole = n1 >= 1.0 && n1 <= 64.0 && n1 == (double) (int) n1 ? (int) n1 : 0;
    for (int n = 0; n < count; n += 4)
    {
        const FourFrames frames (x, n, count);
        const __m512d u = _mm512_add_pd (frames.constant (a, n), frames.values);
        // The same choice as in curveWide: a whole exponent avoids the call of pow.
        const __m512d power = whole != 0 ? wholePower (u, whole) : _ZGVeN8vv_pow (u, exponent);
        const __m512d h = _mm512_sub_pd (_ZGVeN8v_log (_mm512_mul_pd (exponent, power)), _mm512_div_pd (frames.constant (c, n), power));
        frames.store (h, out, n);
    }
}

CRV_TARGET_512 void gate512 (const Double2* x, const double* q, const double* sigma, const double* twoQ, Double2* out, int count) noexcept
{
    const __m512d one = _mm512_set1_pd (1.0);
    const __m512d zero = _mm512_setzero_pd();
    for (int n = 0; n < count; n += 4)
    {
        const FourFrames frames (x, n, count);
        const __m512d xv = frames.values;
        const __m512d qv = frames.constant (q, n);
        const __m512d sv = frames.constant (sigma, n);
        const __m512d arc = _ZGVeN8v_atan (_mm512_mul_pd (sv, xv));
        const __m512d logarithm = _mm512_div_pd (_ZGVeN8v_log (_mm512_add_pd (one, _mm512_mul_pd (qv, _mm512_mul_pd (xv, xv)))), frames.constant (twoQ, n));
        // Here the comparison yields one bit per lane, and lanes with a clear bit become 0, as the
        // bitwise and does in gateWide.
        const __m512d positive = _mm512_maskz_mov_pd (_mm512_cmp_pd_mask (xv, zero, _CMP_GT_OQ), logarithm);
        frames.store (_mm512_add_pd (_mm512_sub_pd (xv, _mm512_div_pd (arc, sv)), positive), out, n);
    }
}

CRV_TARGET_512 void powers512 (float* pairs, const float* exponents, float exponent, int count) noexcept
{
    const __m512 common = _mm512_set1_ps (exponent);
    const __m512i spreadFrames = _mm512_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    for (int n = 0; n < count; n += 8)
    {
        const int frames = count - n < 8 ? count - n : 8;
        alignas (64) float padded[16];
        float paddedExponents[8];
        float* block = pairs + 2 * n;
        // Null stays null and later selects the common exponent. A short end redirects both
        // pointers to the padded copies, so the call below is the same for either case.
        const float* frameExponents = exponents != nullptr ? exponents + n : nullptr;
        if (frames < 8)
        {
            for (int f = 0; f < 8; ++f)
            {
                const int source = n + (f < frames ? f : frames - 1);
                padded[2 * f] = pairs[2 * source];
                padded[2 * f + 1] = pairs[2 * source + 1];
                if (exponents != nullptr)
                    paddedExponents[f] = exponents[source];
            }
            block = padded;
            if (exponents != nullptr)
                frameExponents = paddedExponents;
        }

        __m512 y = common;
        // Loads only eight exponents and doubles each one, so lanes 2 f and 2 f + 1 share the
        // exponent of frame f.
        if (frameExponents != nullptr)
            y = _mm512_maskz_permutexvar_ps (0xffff, spreadFrames, _mm512_maskz_loadu_ps (0x00ff, frameExponents));
        _mm512_storeu_ps (block, _ZGVeN16vv_powf (_mm512_loadu_ps (block), y));

        if (frames < 8)
            std::copy (padded, padded + 2 * frames, pairs + 2 * n);
    }
}
#endif
} // namespace

// exponents must not be null: the vector kernels would take null as a request for the common
// exponent, and the scalar loop reads it directly.
void powers (float* pairs, const float* exponents, int count) noexcept
{
#if CRV_SIMD_LIBMVEC
    if (simd::vectors512Enabled())
    {
        // The 0.0f is ignored, because the per-frame exponents replace it.
        powers512 (pairs, exponents, 0.0f, count);
        return;
    }
    if (simd::wideVectorsEnabled())
    {
        powersWide (pairs, exponents, 0.0f, count);
        return;
    }
#endif
    for (int n = 0; n < count; ++n)
    {
        pairs[2 * n] = std::pow (pairs[2 * n], exponents[n]);
        pairs[2 * n + 1] = std::pow (pairs[2 * n + 1], exponents[n]);
    }
}

void powers (float* pairs, float exponent, int count) noexcept
{
#if CRV_SIMD_LIBMVEC
    if (simd::vectors512Enabled())
    {
        // The null pointer makes the kernel use the one exponent in every lane.
        powers512 (pairs, nullptr, exponent, count);
        return;
    }
    if (simd::wideVectorsEnabled())
    {
        powersWide (pairs, nullptr, exponent, count);
        return;
    }
#endif
    for (int n = 0; n < count; ++n)
    {
        pairs[2 * n] = std::pow (pairs[2 * n], exponent);
        pairs[2 * n + 1] = std::pow (pairs[2 * n + 1], exponent);
    }
}

// Also called with count = 1 for the start of an interval. Start and end then take the same path,
// which matters because any rounding mismatch between them is divided by a possibly small
// interval.
void curveAntiderivatives (const Double2* x, const double* a, const double* c, double n1, Double2* out, int count) noexcept
{
#if CRV_SIMD_LIBMVEC
    if (simd::vectors512Enabled())
    {
        curve512 (x, a, c, n1, out, count);
        return;
    }
    if (simd::wideVectorsEnabled())
    {
        curveWide (x, a, c, n1, out, count);
        return;
    }
#endif
    for (int n = 0; n < count; ++n)
        out[n] = curveAntiderivative (x[n], a[n], c[n], n1);
}

// The three constants of a frame must belong together, sigma being the square root of q and twoQ
// twice q. Both sigma and twoQ are divisors, so neither may be 0.
void gateAntiderivatives (const Double2* x, const double* q, const double* sigma, const double* twoQ, Double2* out, int count) noexcept
{
#if CRV_SIMD_LIBMVEC
    if (simd::vectors512Enabled())
    {
        gate512 (x, q, sigma, twoQ, out, count);
        return;
    }
    if (simd::wideVectorsEnabled())
    {
        gateWide (x, q, sigma, twoQ, out, count);
        return;
    }
#endif
    for (int n = 0; n < count; ++n)
        out[n] = gateAntiderivative (x[n], q[n], sigma[n], twoQ[n]);
}
} // namespace crv::Zestrel::detail

namespace crv::Zestrel
{
#if CRV_SIMD_FUSED
template <>
__attribute__ ((target ("avx2,fma"))) void DetectorGainComputer<2, 1>::processBlockWide (const simd::Float4* side, int count,
                                                                                        simd::Float4* gainOut, simd::Float4* heldOut,
                                                                                        bool still) noexcept
{
    // Turns the run-time flag into a template argument, so the frame loops carry no test of it.
    // still must hold for the whole run, since the true form does not advance the gliding
    // controls. The steps are force-inlined, which is how they come to be built for this
    // function's target.
    if (still)
        processFramesOn<true> (side, count, gainOut, heldOut);
    else
        processFramesOn<false> (side, count, gainOut, heldOut);
}
#endif
} // namespace crv::Zestrel
