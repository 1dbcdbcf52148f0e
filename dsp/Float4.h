#pragma once

// Four packed floats for the transforms and resamplers. On x86-64 they are
// one SSE register; anywhere else a plain array that the compiler may or may
// not vectorise. Both versions always exist under their own namespaces so
// tests can check one against the other; crv::Float4 names the one in use.
// Defining CRV_FLOAT4_PLAIN forces the plain version, which is how the
// fallback path is exercised on an x86 machine.

#if (defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)) && ! defined(CRV_FLOAT4_PLAIN)
 #define CRV_FLOAT4_HAS_SSE 1
 #include <xmmintrin.h>
#else
 #define CRV_FLOAT4_HAS_SSE 0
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

using Float4 = sse::Float4;
#else
using Float4 = plain::Float4;
#endif
} // namespace crv
