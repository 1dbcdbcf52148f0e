#pragma once

// Four packed floats for the transforms and resamplers. On x86-64 they are
// one SSE register; anywhere else a plain array that the compiler may or may
// not vectorise. Both versions always exist under their own namespaces so
// tests can check one against the other; crv::Float4 names the one in use.
// Defining CRV_FLOAT4_PLAIN forces the plain version, which is how the
// fallback path is exercised on an x86 machine.
//
// avx::Float8 is two sse::Float4 side by side in one 256-bit register, for
// running two independent sets of four lanes (two channels) through the
// same code at once.

#if (defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)) && ! defined(CRV_FLOAT4_PLAIN)
 #define CRV_FLOAT4_HAS_SSE 1
 #include <xmmintrin.h>
#else
 #define CRV_FLOAT4_HAS_SSE 0
#endif

#if defined(__has_builtin)
 #if CRV_FLOAT4_HAS_SSE && defined(__x86_64__) && __has_builtin(__builtin_shufflevector)
  #define CRV_FLOAT8_HAS_AVX 1
  #include <cstring>
 #endif
#endif
#ifndef CRV_FLOAT8_HAS_AVX
 #define CRV_FLOAT8_HAS_AVX 0
#endif

namespace crv
{
namespace plain
{
struct Float4
{
    float v[4];

    // load and store want 16-byte aligned addresses (the SSE version faults
    // on others); loadUnaligned takes any address.
    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 loadUnaligned (const float* p) noexcept { return load (p); }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Float4 zero() noexcept { return broadcast (0.0f); }
    static Float4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }

    void store (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }
    float lane0() const noexcept { return v[0]; }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
    friend Float4 operator- (Float4 a) noexcept { return { { -a.v[0], -a.v[1], -a.v[2], -a.v[3] } }; }

    // (a0, a2, b0, b2) and (a1, a3, b1, b3): splits interleaved pairs.
    static Float4 evenLanes (Float4 a, Float4 b) noexcept { return { { a.v[0], a.v[2], b.v[0], b.v[2] } }; }
    static Float4 oddLanes (Float4 a, Float4 b) noexcept { return { { a.v[1], a.v[3], b.v[1], b.v[3] } }; }
    // (a0, b0, a1, b1) and (a2, b2, a3, b3): interleaves two vectors.
    static Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { { a.v[0], b.v[0], a.v[1], b.v[1] } }; }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return { { a.v[2], b.v[2], a.v[3], b.v[3] } }; }
    // (a0, a1, b2, b3)
    static Float4 joinHalves (Float4 a, Float4 b) noexcept { return { { a.v[0], a.v[1], b.v[2], b.v[3] } }; }
    // (b0, a1, a2, a3)
    static Float4 replaceLane0 (Float4 a, Float4 b) noexcept { return { { b.v[0], a.v[1], a.v[2], a.v[3] } }; }
    // (b0, a3, a2, a1): the four values before b0 of the sequence ... a b
    // read backwards, from b0.
    static Float4 reverseFromNext (Float4 a, Float4 b) noexcept { return { { b.v[0], a.v[3], a.v[2], a.v[1] } }; }
    // (b2, b0, a2, a0) and (b3, b1, a3, a1): the even and odd lanes of the
    // pair (a, b) read backwards.
    static Float4 evenLanesReversed (Float4 a, Float4 b) noexcept { return { { b.v[2], b.v[0], a.v[2], a.v[0] } }; }
    static Float4 oddLanesReversed (Float4 a, Float4 b) noexcept { return { { b.v[3], b.v[1], a.v[3], a.v[1] } }; }

    // Treats the four vectors as the rows of a 4x4 matrix and transposes it.
    static void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
    {
        const Float4 a = r0, b = r1, c = r2, d = r3;
        r0 = { { a.v[0], b.v[0], c.v[0], d.v[0] } };
        r1 = { { a.v[1], b.v[1], c.v[1], d.v[1] } };
        r2 = { { a.v[2], b.v[2], c.v[2], d.v[2] } };
        r3 = { { a.v[3], b.v[3], c.v[3], d.v[3] } };
    }
};
} // namespace plain

#if CRV_FLOAT4_HAS_SSE
namespace sse
{
struct Float4
{
    __m128 v;

    static Float4 load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static Float4 loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Float4 zero() noexcept { return { _mm_setzero_ps() }; }
    static Float4 set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }

    void store (float* p) const noexcept { _mm_store_ps (p, v); }
    float lane0() const noexcept { return _mm_cvtss_f32 (v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a) noexcept { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }

    static Float4 evenLanes (Float4 a, Float4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0)) }; }
    static Float4 oddLanes (Float4 a, Float4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1)) }; }
    static Float4 interleaveLow (Float4 a, Float4 b) noexcept { return { _mm_unpacklo_ps (a.v, b.v) }; }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept { return { _mm_unpackhi_ps (a.v, b.v) }; }
    static Float4 joinHalves (Float4 a, Float4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)) }; }
    static Float4 replaceLane0 (Float4 a, Float4 b) noexcept { return { _mm_move_ss (a.v, b.v) }; }
    static Float4 reverseFromNext (Float4 a, Float4 b) noexcept { return { _mm_move_ss (_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (1, 2, 3, 0)), b.v) }; }
    static Float4 evenLanesReversed (Float4 a, Float4 b) noexcept { return { _mm_shuffle_ps (b.v, a.v, _MM_SHUFFLE (0, 2, 0, 2)) }; }
    static Float4 oddLanesReversed (Float4 a, Float4 b) noexcept { return { _mm_shuffle_ps (b.v, a.v, _MM_SHUFFLE (1, 3, 1, 3)) }; }

    static void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
    {
        _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v);
    }
};
} // namespace sse

#if CRV_FLOAT8_HAS_AVX
namespace avx
{
// Every operation acts on each 128-bit half exactly as sse::Float4's acts on
// its register: the arithmetic is the same IEEE operation per lane (no
// multiply-add is ever fused) and the shuffles stay within the halves, so
// each half gets the bits that the 128-bit code gives its four lanes.
//
// The operations are the compiler's own vector operations rather than AVX
// intrinsics, so that they carry no target of their own: code built for
// plain x86-64 that uses them can still be inlined into a function built
// for AVX2, and only there do they become single 256-bit instructions.
// Code that uses Float8 belongs inside such a function (run only where
// crv::simd::wideVectorsEnabled says so); anywhere else each operation
// becomes two SSE ones and gives the same bits, only slower.
struct Float8
{
    using Lanes = float __attribute__ ((vector_size (32)));
    using Half = float __attribute__ ((vector_size (16)));
    Lanes v;

    // 32-byte aligned addresses only.
    static Float8 load (const float* p) noexcept
    {
        Float8 r;
        std::memcpy (&r.v, __builtin_assume_aligned (p, 32), sizeof (r.v));
        return r;
    }
    // The four floats at p (any address) in both halves.
    static Float8 loadIntoBothHalves (const float* p) noexcept
    {
        Half h;
        std::memcpy (&h, p, sizeof (h));
        return { __builtin_shufflevector (h, h, 0, 1, 2, 3, 0, 1, 2, 3) };
    }
    static Float8 fromHalves (sse::Float4 low, sse::Float4 high) noexcept
    {
        return { __builtin_shufflevector (Half (low.v), Half (high.v), 0, 1, 2, 3, 4, 5, 6, 7) };
    }
    static Float8 broadcast (float x) noexcept { return { Lanes { x, x, x, x, x, x, x, x } }; }
    static Float8 zero() noexcept { return broadcast (0.0f); }

    void store (float* p) const noexcept { std::memcpy (__builtin_assume_aligned (p, 32), &v, sizeof (v)); }
    sse::Float4 low() const noexcept { return { __m128 (__builtin_shufflevector (v, v, 0, 1, 2, 3)) }; }
    sse::Float4 high() const noexcept { return { __m128 (__builtin_shufflevector (v, v, 4, 5, 6, 7)) }; }

    friend Float8 operator+ (Float8 a, Float8 b) noexcept { return { a.v + b.v }; }
    friend Float8 operator- (Float8 a, Float8 b) noexcept { return { a.v - b.v }; }
    friend Float8 operator* (Float8 a, Float8 b) noexcept { return { a.v * b.v }; }
    friend Float8 operator- (Float8 a) noexcept { return { -a.v }; }

    // As in Float4, half by half: a's lanes are 0 to 7, b's 8 to 15.
    static Float8 evenLanes (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 0, 2, 8, 10, 4, 6, 12, 14) }; }
    static Float8 oddLanes (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 1, 3, 9, 11, 5, 7, 13, 15) }; }
    static Float8 interleaveLow (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 0, 8, 1, 9, 4, 12, 5, 13) }; }
    static Float8 interleaveHigh (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 2, 10, 3, 11, 6, 14, 7, 15) }; }
    static Float8 joinHalves (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 0, 1, 10, 11, 4, 5, 14, 15) }; }
    static Float8 replaceLane0 (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 8, 1, 2, 3, 12, 5, 6, 7) }; }
    static Float8 reverseFromNext (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 8, 3, 2, 1, 12, 7, 6, 5) }; }
    static Float8 evenLanesReversed (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 10, 8, 2, 0, 14, 12, 6, 4) }; }
    static Float8 oddLanesReversed (Float8 a, Float8 b) noexcept { return { __builtin_shufflevector (a.v, b.v, 11, 9, 3, 1, 15, 13, 7, 5) }; }

    static void transpose (Float8& r0, Float8& r1, Float8& r2, Float8& r3) noexcept
    {
        const Float8 t0 = interleaveLow (r0, r1), t1 = interleaveLow (r2, r3);
        const Float8 t2 = interleaveHigh (r0, r1), t3 = interleaveHigh (r2, r3);
        r0.v = __builtin_shufflevector (t0.v, t1.v, 0, 1, 8, 9, 4, 5, 12, 13);
        r1.v = __builtin_shufflevector (t0.v, t1.v, 2, 3, 10, 11, 6, 7, 14, 15);
        r2.v = __builtin_shufflevector (t2.v, t3.v, 0, 1, 8, 9, 4, 5, 12, 13);
        r3.v = __builtin_shufflevector (t2.v, t3.v, 2, 3, 10, 11, 6, 7, 14, 15);
    }
};
} // namespace avx
#endif

using Float4 = sse::Float4;
#else
using Float4 = plain::Float4;
#endif
} // namespace crv
