#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vq
{
// The assistant's icons, our own SVG drawings compiled into the library,
// each rendered once per process into an ARGB image of a fixed size: white
// shapes on transparent, which image buttons tint by their state colours.
// Message thread only (the first call renders).
namespace AssistantImages
{
// The two stacked rings of the logo, 868 x 1200; also the history page's mark.
const juce::Image& emblem();
// A right arrow in a ring, 256 x 256.
const juce::Image& arrow();
// A circular arrow, 306 x 256.
const juce::Image& circularArrow();
// A waste bin, 512 x 512.
const juce::Image& wasteBin();
// A minus sign in a ring, 256 x 256.
const juce::Image& minus();
} // namespace AssistantImages
} // namespace vq
