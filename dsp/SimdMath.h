#pragma once

// Small vector types for the kernel: the two channels of a frame travel
// together through every stage, two doubles or up to four floats per SSE
// register. The transcendental functions here are the standard ones
// (log, pow, atan) evaluated on both lanes at once; on glibc they come
// from its vector math library, whose results match the scalar functions
// to within a few units in the last place. Elsewhere each lane falls back
// to the scalar function.

#include <cmath>

#if defined(__SSE2__) || defined(__x86_64__)
 #include <emmintrin.h>
 #define CRV_SIMD_SSE2 1
#endif

#if CRV_SIMD_SSE2 && defined(__GLIBC__) && defined(__x86_64__) && ! defined(CRV_SIMD_NO_LIBMVEC)
 #define CRV_SIMD_LIBMVEC 1
#endif

#if CRV_SIMD_SSE2 && defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define CRV_SIMD_FUSED 1
#endif

namespace crv::simd
{
using Float4 = float __attribute__ ((vector_size (16)));
using Double2 = double __attribute__ ((vector_size (16)));

inline Float4 float4 (float v) noexcept { return Float4 { v, v, v, v }; }
inline Float4 float4 (float a, float b, float c, float d) noexcept { return Float4 { a, b, c, d }; }
inline Double2 double2 (double v) noexcept { return Double2 { v, v }; }
inline Double2 double2 (double a, double b) noexcept { return Double2 { a, b }; }

#if CRV_SIMD_SSE2
inline Float4 min (Float4 a, Float4 b) noexcept { return (Float4) _mm_min_ps ((__m128) a, (__m128) b); }
inline Float4 max (Float4 a, Float4 b) noexcept { return (Float4) _mm_max_ps ((__m128) a, (__m128) b); }
inline Float4 sqrt (Float4 a) noexcept { return (Float4) _mm_sqrt_ps ((__m128) a); }
inline Float4 abs (Float4 a) noexcept { return (Float4) _mm_andnot_ps (_mm_set1_ps (-0.0f), (__m128) a); }
inline Double2 min (Double2 a, Double2 b) noexcept { return (Double2) _mm_min_pd ((__m128d) a, (__m128d) b); }
inline Double2 max (Double2 a, Double2 b) noexcept { return (Double2) _mm_max_pd ((__m128d) a, (__m128d) b); }
inline Double2 sqrt (Double2 a) noexcept { return (Double2) _mm_sqrt_pd ((__m128d) a); }
inline Double2 abs (Double2 a) noexcept { return (Double2) _mm_andnot_pd (_mm_set1_pd (-0.0), (__m128d) a); }
inline Double2 toDouble2 (Float4 a) noexcept { return (Double2) _mm_cvtps_pd ((__m128) a); }   // lanes 0 and 1
inline Float4 toFloat4 (Double2 a) noexcept { return (Float4) _mm_cvtpd_ps ((__m128d) a); }    // into lanes 0 and 1, 2 and 3 zero
#endif

#if CRV_SIMD_FUSED
// a * b + c rounded once. Only for functions built for AVX2 and FMA (the
// 256-bit paths, which run where the processor has both), into which it
// is inlined; the 128-bit paths round the product and the sum each.
__attribute__ ((target ("avx2,fma"))) inline Float4 fusedMultiplyAdd (Float4 a, Float4 b, Float4 c) noexcept
{
    return (Float4) _mm_fmadd_ps ((__m128) a, (__m128) b, (__m128) c);
}
#endif

#if ! CRV_SIMD_SSE2
// min and max with the SSE convention: the second operand wins when either is NaN.
inline Float4 min (Float4 a, Float4 b) noexcept { return a < b ? a : b; }
inline Float4 max (Float4 a, Float4 b) noexcept { return a > b ? a : b; }
inline Float4 sqrt (Float4 a) noexcept { return Float4 { std::sqrt (a[0]), std::sqrt (a[1]), std::sqrt (a[2]), std::sqrt (a[3]) }; }
inline Float4 abs (Float4 a) noexcept { return Float4 { std::fabs (a[0]), std::fabs (a[1]), std::fabs (a[2]), std::fabs (a[3]) }; }
inline Double2 min (Double2 a, Double2 b) noexcept { return a < b ? a : b; }
inline Double2 max (Double2 a, Double2 b) noexcept { return a > b ? a : b; }
inline Double2 sqrt (Double2 a) noexcept { return Double2 { std::sqrt (a[0]), std::sqrt (a[1]) }; }
inline Double2 abs (Double2 a) noexcept { return Double2 { std::fabs (a[0]), std::fabs (a[1]) }; }
inline Double2 toDouble2 (Float4 a) noexcept { return Double2 { (double) a[0], (double) a[1] }; }
inline Float4 toFloat4 (Double2 a) noexcept { return Float4 { (float) a[0], (float) a[1], 0.0f, 0.0f }; }
#endif
} // namespace crv::simd

#if CRV_SIMD_LIBMVEC
// glibc's vector math library (libmvec, linked through libm's linker
// script). These are the SSE variants of the functions, named by the
// vector function ABI.
extern "C"
{
    __m128d _ZGVbN2vv_pow (__m128d, __m128d);
    __m128d _ZGVbN2v_log (__m128d);
    __m128d _ZGVbN2v_atan (__m128d);
}
#endif

namespace crv::simd
{
#if CRV_SIMD_LIBMVEC
inline Double2 pow (Double2 x, Double2 y) noexcept { return (Double2) _ZGVbN2vv_pow ((__m128d) x, (__m128d) y); }
inline Double2 log (Double2 x) noexcept { return (Double2) _ZGVbN2v_log ((__m128d) x); }
inline Double2 atan (Double2 x) noexcept { return (Double2) _ZGVbN2v_atan ((__m128d) x); }
#else
inline Double2 pow (Double2 x, Double2 y) noexcept { return Double2 { std::pow (x[0], y[0]), std::pow (x[1], y[1]) }; }
inline Double2 log (Double2 x) noexcept { return Double2 { std::log (x[0]), std::log (x[1]) }; }
inline Double2 atan (Double2 x) noexcept { return Double2 { std::atan (x[0]), std::atan (x[1]) }; }
#endif
} // namespace crv::simd
