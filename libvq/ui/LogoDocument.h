#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
// The assistant's logo, an SVG drawing compiled into the library: the
// wordmark on the right and the emblem ("SimpleLogo": two stacked rings, a
// disc where they meet) on the left, view box 0 0 3400 1300.
namespace LogoDocument
{
// A fresh drawable of the document; null if it cannot be parsed.
std::unique_ptr<juce::Drawable> createDrawable();

// The outline of the whole drawing as one path (non-zero winding), in the
// document's coordinates; empty if it cannot be parsed.
juce::Path createOutline();
} // namespace LogoDocument
} // namespace vq
