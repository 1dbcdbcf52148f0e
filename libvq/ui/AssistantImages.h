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
// A plus sign in a ring, 256 x 256: the title bar's new conversation.
const juce::Image& plus();
// A clock face in an arrow turning counter-clockwise, 306 x 256: history.
const juce::Image& history();
// A gear wheel with eight teeth, 256 x 256: the settings menu.
const juce::Image& gear();
} // namespace AssistantImages
} // namespace vq
