#pragma once

#include <juce_core/juce_core.h>

// A proportion from 0 to 1 as an alpha byte: nothing at or below 0 (and for
// a value that is not a number), opaque from 1 up, rounded in between.
inline juce::uint8 alphaByteOf (float proportion)
{
    if (! (proportion > 0.0f))
        return 0;

    if (proportion >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (255.0f * proportion);
}
