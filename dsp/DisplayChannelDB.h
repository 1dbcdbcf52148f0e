#pragma once

#include "dsp/DisplayChannelBase.h"

// A meter channel that stores 20 log10 |v|, with -144 dB for anything at
// or below the floor (silence, denormals, zero).
class DisplayChannelDB : public DisplayChannelBase<DisplayChannelDB>
{
public:
    // 10^(-144 / 20): the smallest magnitude shown above -144 dB.
    static constexpr float floor = 6.3095762e-08f;
    static constexpr float floorDb = -144.0f;

    DisplayChannelDB (int frameCount, float initialValue)
        : DisplayChannelBase (frameCount, initialValue)
    {
    }

    DisplayChannelDB (const DisplayChannelDB&) = default;
    ~DisplayChannelDB() override;

    static float convert (float value) noexcept;

    // convert on four lanes of two vectors, for pushFrames' commits. Where
    // the 256-bit paths run, all eight go through one call of glibc's
    // vector logarithm as (20 / ln 10) ln |v|, which may differ from
    // convert in the last place or two of the decibel value; elsewhere it
    // is convert lane by lane.
    static void convertLanes (crv::simd::Float4 low, crv::simd::Float4 high, crv::simd::Float4& lowOut, crv::simd::Float4& highOut) noexcept;
};
