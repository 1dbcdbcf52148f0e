/*
 * Blends two colours looked up through the component: a `fade` of 0.25 keeps three quarters of the
 * foreground.
 */
#include "ui/controls/SeparatorColour.h"

#include "ui/controls/CorvellLookAndFeel.h"

juce::Colour separatorColour (const juce::Component& component, float fade)
{
    return component.findColour (CorvellLookAndFeel::foregroundColourId)
        .interpolatedWith (component.findColour (CorvellLookAndFeel::backgroundColourId), fade);
}
