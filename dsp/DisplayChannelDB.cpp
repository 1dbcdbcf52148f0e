/*
 * Converts magnitudes to decibels with a floor, one value at a time for push and eight at a time
 * for group commits. convertLanes picks the vector route at run time and otherwise falls back to
 * convert. Both routes must treat the floor and NaN alike.
 */
#include "dsp/DisplayChannelDB.h"

#include "dsp/SimdDispatch.h"

#include <cmath>

#if CRV_SIMD_LIBMVEC
 #include <immintrin.h>

extern "C" __m256 _ZGVdN8v_logf (__m256);
#endif

DisplayChannelDB::~DisplayChannelDB() = default;

float DisplayChannelDB::convert (float value) noexcept
{
    const float magnitude = std::fabs (value);
    // A NaN fails the comparison and so becomes floorDb.
    return magnitude > floor ? 20.0f * std::log10 (magnitude) : floorDb;
}

#if CRV_SIMD_LIBMVEC
namespace
{
__attribute__ ((target ("avx2"))) void convertWide (crv::simd::Float4 low, crv::simd::Float4 high, crv::simd::Float4& lowOut, crv::simd::Float4& highOut) noexcept
{
    const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), _mm256_set_m128 ((__m128) high, (__m128) low));
    // Nothing at or below the floor reaches the logarithm (the vector
    // function takes a slow path for 0), and a NaN becomes the floor.
    const __m256 bounded = _mm256_max_ps (magnitude, _mm256_set1_ps (DisplayChannelDB::floor));
    // Scales the natural logarithm to decibels: magnitude 0.1 has ln -2.3026, times 8.6859 gives
    // -20 dB.
    const __m256 db = _mm256_mul_ps (_mm256_set1_ps ((float) (20.0 / 2.302585092994045684)), _ZGVdN8v_logf (bounded));
    // The ordered compare is false for NaN and for the floor itself, so those lanes take floorDb
    // as in convert.
    const __m256 above = _mm256_cmp_ps (magnitude, _mm256_set1_ps (DisplayChannelDB::floor), _CMP_GT_OQ);
    const __m256 result = _mm256_blendv_ps (_mm256_set1_ps (DisplayChannelDB::floorDb), db, above);
    lowOut = (crv::simd::Float4) _mm256_castps256_ps128 (result);
    highOut = (crv::simd::Float4) _mm256_extractf128_ps (result, 1);
}
} // namespace
#endif

void DisplayChannelDB::convertLanes (crv::simd::Float4 low, crv::simd::Float4 high, crv::simd::Float4& lowOut, crv::simd::Float4& highOut) noexcept
{
#if CRV_SIMD_LIBMVEC
    // convertWide contains AVX2 instructions, which would fault on a processor without them.
    if (crv::simd::wideVectorsEnabled())
    {
        convertWide (low, high, lowOut, highOut);
        return;
    }
#endif
    for (int lane = 0; lane < 4; ++lane)
    {
        lowOut[lane] = convert (low[lane]);
        highOut[lane] = convert (high[lane]);
    }
}
