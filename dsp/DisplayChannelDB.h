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
};
