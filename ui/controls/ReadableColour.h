#pragma once

#include <juce_graphics/juce_graphics.h>

// Whether a colour can be read on another, by the contrast ratio of their
// relative luminances (sRGB, as the web's accessibility guidelines define
// it: 1 for equal colours, 21 for black on white). A few texts and meters
// are drawn in a fixed colour (white at half alpha) that reads on a dark
// scheme and vanishes on a light one; they fall back to the scheme's own
// foreground where they would not read.
namespace ReadableColour
{
// The least contrast we accept for text and meters: what the guidelines
// ask of large text and of graphics.
inline constexpr float minimumContrast = 3.0f;
// What normal-sized text is asked for by the same guidelines.
inline constexpr float textContrast = 4.5f;

// Relative luminance of the colour's RGB (its alpha is ignored).
float luminance (juce::Colour colour);

// (lighter + 0.05) / (darker + 0.05) of the two colours' RGB.
float contrast (juce::Colour a, juce::Colour b);

// `top` painted over the opaque `bottom`.
juce::Colour over (juce::Colour top, juce::Colour bottom);

// `preferred`, when it reads on `background` once painted over it;
// otherwise `fallback` with `preferred`'s alpha, raised only as far as it
// takes to read (a dark scheme's foreground reads at half alpha, a light
// scheme's brown needs a little more).
// Small text asks for more (`textContrast`): its thin strokes are drawn
// antialiased and never show their full colour.
juce::Colour on (juce::Colour background, juce::Colour preferred, juce::Colour fallback,
                 float minimum = minimumContrast);
} // namespace ReadableColour
