/*
 * Paints a filled background and on it a dot whose colour follows `state`; a disabled button shows
 * the background alone.
 */
#include "libvq/ui/SelectorButton.h"

#include "libvq/ui/VqLookAndFeel.h"

namespace vq
{
SelectorButton::SelectorButton() : AssistantButton ("SELECTOR")
{
    // An unselected dot is black whatever the look-and-feel's icon colour.
    setColour (VqLookAndFeel::iconColourId, juce::Colours::black);
}

SelectorButton::~SelectorButton() = default;

void SelectorButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (findColour (VqLookAndFeel::selectorBackgroundColourId));

    if (! isEnabled())
        return;

    juce::Colour dot;

    switch (state)
    {
        case 0: dot = findColour (VqLookAndFeel::iconColourId); break;
        case 1: dot = findColour (VqLookAndFeel::iconHighlightColourId); break;
        // Alpha 0x59 is 89 of 255, so the highlight colour at about 35 percent.
        case 2: dot = findColour (VqLookAndFeel::iconHighlightColourId).withAlpha ((juce::uint8) 0x59); break;
        default: dot = juce::Colour (0x00000000); break;
    }

    // A third of the shorter side, rounded down: 30 by 20 gives a dot 6 wide at (12, 7).
    const int d = juce::jmin (getWidth(), getHeight()) / 3;
    g.setColour (dot);
    g.fillEllipse ((float) ((getWidth() - d) / 2), (float) ((getHeight() - d) / 2), (float) d, (float) d);
}
} // namespace vq
