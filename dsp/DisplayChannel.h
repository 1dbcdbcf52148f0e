/*
 * Supplies the identity conversion that the ring base calls through its template parameter,
 * without virtual dispatch, each time a frame is committed.
 */
#pragma once

#include "dsp/DisplayChannelBase.h"

// A meter channel that stores the values as they are pushed.
class DisplayChannel : public DisplayChannelBase<DisplayChannel>
{
public:
    DisplayChannel (int frameCount, float initialValue)
        : DisplayChannelBase (frameCount, initialValue)
    {
    }

    DisplayChannel (const DisplayChannel&) = default;
    ~DisplayChannel() override;

    static float convert (float value) noexcept { return value; }
    // Must match convert lane by lane, because pushFrames promises the same frames as push.
    static void convertLanes (crv::simd::Float4 low, crv::simd::Float4 high, crv::simd::Float4& lowOut, crv::simd::Float4& highOut) noexcept
    {
        lowOut = low;
        highOut = high;
    }
};
