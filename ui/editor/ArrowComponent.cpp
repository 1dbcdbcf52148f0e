/*
 * Draws an arrow from a shaft and two head strokes. Their end points are worked out anew on each
 * paint from the component's size and the direction field, so a direction changed while the arrow
 * is on screen needs a repaint to show.
 */
#include "ui/editor/ArrowComponent.h"

#include "ui/controls/CorvellLookAndFeel.h"

#include <cmath>

ArrowComponent::ArrowComponent() = default;
ArrowComponent::~ArrowComponent() = default;

void ArrowComponent::resized()
{
}

void ArrowComponent::paint (juce::Graphics& g)
{
    // The look-and-feel's own colours: the arrow ignores colours set on
    // the page around it.
    auto& lookAndFeel = getLookAndFeel();
    g.fillAll (lookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId));
    g.setColour (lookAndFeel.findColour (CorvellLookAndFeel::foregroundColourId));

    const float w = (float) getWidth(), h = (float) getHeight();
    // Half a pixel is added to the floored middle so that a one-pixel line covers whole pixels
    // instead of blurring over two rows: a height of 21 gives 10.5.
    const float m = std::floor (h * 0.5f) + 0.5f;
    const float c = std::floor (w * 0.5f) + 0.5f;
    // These lie half the other dimension back from the tip, which opens the head at about 45
    // degrees.
    const float k = std::floor (w - h * 0.5f) + 0.5f;
    const float j = std::floor (h - w * 0.5f) + 0.5f;

    using L = juce::Line<float>;
    L lines[3];

    switch (direction)
    {
        case right:
            lines[0] = L (0.5f, m, w + 0.5f, m);
            lines[1] = L (w - 0.5f, m, k, 1.5f);
            lines[2] = L (w - 0.5f, m, k, h - 0.5f);
            break;
        case left:
            lines[0] = L (0.5f, m, w + 0.5f, m);
            lines[1] = L (1.5f, m, m, 0.5f);
            lines[2] = L (1.5f, m, m, h + 0.5f);
            break;
        case up:
            lines[0] = L (c, 0.5f, c, h + 0.5f);
            lines[1] = L (0.5f, c, c, 0.5f);
            lines[2] = L (w + 0.5f, c, c, 0.5f);
            break;
        default:
            lines[0] = L (c, 0.5f, c, h + 0.5f);
            lines[1] = L (0.5f, j, c, h + 0.5f);
            lines[2] = L (w + 0.5f, j, c, h + 0.5f);
            break;
    }

    for (const auto& line : lines)
        g.drawLine (line);
}
