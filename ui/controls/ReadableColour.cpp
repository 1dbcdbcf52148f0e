/*
 * Measures contrast between colours and picks one that reads on a background. Candidates are first
 * painted over the background made opaque, because luminance ignores alpha and a translucent
 * colour would otherwise be judged at full strength.
 */
#include "ui/controls/ReadableColour.h"

#include <cmath>

namespace
{
float linear (juce::uint8 channel)
{
    const float c = (float) channel / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
}
} // namespace

namespace ReadableColour
{
float luminance (juce::Colour colour)
{
    return 0.2126f * linear (colour.getRed()) + 0.7152f * linear (colour.getGreen()) + 0.0722f * linear (colour.getBlue());
}

float contrast (juce::Colour a, juce::Colour b)
{
    const float la = luminance (a), lb = luminance (b);
    // Taking the larger luminance first makes the argument order irrelevant, and the added 0.05
    // keeps the divisor above zero for black.
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

juce::Colour over (juce::Colour top, juce::Colour bottom)
{
    return bottom.withAlpha (1.0f).overlaidWith (top);
}

juce::Colour on (juce::Colour background, juce::Colour preferred, juce::Colour fallback, float minimum)
{
    const auto opaqueBackground = background.withAlpha (1.0f);

    const auto reads = [&] (juce::Colour colour)
    {
        return contrast (over (colour, opaqueBackground), opaqueBackground) >= minimum;
    };

    if (reads (preferred))
        return preferred;

    // The fallback at the same alpha, made only as much stronger as it
    // takes to read.
    auto colour = fallback.withAlpha (preferred.getFloatAlpha());

    // Stops at full alpha even if the minimum is still not met, so the result can fall short of
    // it.
    while (! reads (colour) && colour.getFloatAlpha() < 1.0f)
        colour = colour.withAlpha (juce::jmin (1.0f, colour.getFloatAlpha() + 0.05f));

    return colour;
}
} // namespace ReadableColour
