#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// CIE L*C*h conversions of sRGB colours (D65 white), used to derive accent
// colours that sit at a fixed hue with a usable lightness and chroma. All
// arithmetic is single precision; the derived theme colours are defined by
// it, so this file must never be built with -ffast-math.
struct LchColour
{
    float lightness;
    float chroma;
    float hue; // degrees, 0 to under 360
};

// One point of a hue ring.
struct HueStop
{
    float hue; // degrees
    float lightness;
    float chroma;
};

// The alpha byte is ignored.
LchColour colourToLch (juce::Colour colour);

// An opaque colour; out-of-gamut channels are clamped.
juce::Colour lchToColour (float lightness, float chroma, float hueDegrees);

// The colour at `position` (0 to 1, one full turn) on the closed ring of
// stops, interpolating lightness and chroma between the two stops around
// it. The stops must be sorted by ascending hue. No stop gives opaque black.
juce::Colour colourAtHue (const std::vector<HueStop>& stops, float position);
