/*
 * Small helpers for frames, fonts, recolouring and icon margins that keep no state of their own.
 */
#include "ui/controls/ButtonDrawing.h"

#include "ui/controls/CorvellShapes.h"

namespace ButtonDrawing
{
juce::Path cornerBrackets (float width, float height)
{
    // The combo box's frame is the same pair of brackets.
    return CorvellShapes::comboBoxFrame (width, height);
}

juce::Font unsetFont()
{
    return juce::Font (0.1f, juce::Font::plain);
}

bool isUnset (const juce::Font& font)
{
    return font == unsetFont();
}

void recolour (juce::Drawable& drawable, juce::Colour& current, juce::Colour wanted)
{
    // JUCE replaces exact matches, so a `current` that differs from the drawn colour changes
    // nothing.
    if (drawable.replaceColour (current, wanted))
        current = wanted;
}

juce::Rectangle<float> iconArea (const juce::Drawable& drawable, juce::Rectangle<float> bounds, float inset)
{
    const auto iconBounds = drawable.getDrawableBounds();
    // A 200 by 100 icon in a 60 by 40 button compares 2 with 1.5, so inset 0.1 gives a margin of
    // 6. An icon without height uses the button's height.
    const bool iconIsWider = iconBounds.getHeight() > 0.0f && bounds.getHeight() > 0.0f
                             && iconBounds.getWidth() / iconBounds.getHeight() > bounds.getWidth() / bounds.getHeight();
    const float margin = inset * (iconIsWider ? bounds.getWidth() : bounds.getHeight());
    return bounds.reduced (margin);
}
} // namespace ButtonDrawing
