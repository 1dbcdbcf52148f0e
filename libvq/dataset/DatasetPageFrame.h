#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vq
{
// The frame every dataset step page shares: a title strip on top and a
// button row at the bottom, each 20 high and 16 away from the middle; the
// row has room for a 60-wide button at each end and one more 16 left of the
// right one. Strips never take more than what remains.
struct DatasetPageFrame
{
    explicit DatasetPageFrame (juce::Rectangle<int> bounds)
    {
        auto area = bounds;
        title = area.removeFromTop (20);
        area.removeFromTop (16);
        buttons = area.removeFromBottom (20);
        area.removeFromBottom (16);
        middle = area;

        auto row = buttons;
        left = row.removeFromLeft (60);
        row = buttons;
        right = row.removeFromRight (60);
        row.removeFromRight (16);
        beforeRight = row.removeFromRight (60);
    }

    juce::Rectangle<int> title, buttons, middle, left, right, beforeRight;
};
} // namespace vq
