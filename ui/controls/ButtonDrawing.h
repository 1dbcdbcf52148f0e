#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the filled buttons, the filled toggle, the radio button and the combo
// box draw alike.
namespace ButtonDrawing
{
// The top and bottom quarters of both sides, joined across the top and the
// bottom edge, on the pixel grid.
juce::Path cornerBrackets (float width, float height);

// A font of height 0.1 in the plain style: what a button's font member
// holds until an owner sets one.
juce::Font unsetFont();
bool isUnset (const juce::Font&);

// Recolours a drawable whose content is drawn in `current` to `wanted`;
// `current` follows only when the drawable reports a change.
void recolour (juce::Drawable&, juce::Colour& current, juce::Colour wanted);

// The icon's margin: `inset` of the button's width when the icon is wider
// for its height than the button, else of its height.
juce::Rectangle<float> iconArea (const juce::Drawable&, juce::Rectangle<float> bounds, float inset);
} // namespace ButtonDrawing
