#include "libvq/ui/CopyButton.h"

#include <cmath>

namespace vq
{
namespace
{
// A quarter round of radius 0.05 about (cx, cy) as short straight
// segments, from angle `from` towards `to` (0 pointing up, clockwise),
// ending exactly at `end`.
void addCorner (juce::Path& path, float cx, float cy, float from, float to, juce::Point<float> end)
{
    constexpr float radius = 0.05f;

    for (float a = from; a < to; a += 0.05f)
        path.lineTo (cx + radius * std::sin (a), cy - radius * std::cos (a));

    path.lineTo (end);
}

juce::Path makeCopyPath()
{
    constexpr float pi = juce::MathConstants<float>::pi;

    juce::Path path;
    path.addRoundedRectangle (0.3f, 0.3f, 0.7f, 0.7f, 0.05f);

    // The sheet behind shows only where the front one leaves it free.
    path.startNewSubPath (0.3f, 0.7f);
    path.lineTo (0.05f, 0.7f);
    addCorner (path, 0.05f, 0.65f, pi, 1.5f * pi, { 0.0f, 0.65f });
    path.lineTo (0.0f, 0.05f);
    addCorner (path, 0.05f, 0.05f, 1.5f * pi, 2.0f * pi, { 0.05f, 0.0f });
    path.lineTo (0.65f, 0.0f);
    addCorner (path, 0.65f, 0.05f, 0.0f, 0.5f * pi, { 0.7f, 0.05f });
    path.lineTo (0.7f, 0.3f);
    return path;
}
} // namespace

const juce::Path CopyButton::CopyPath = makeCopyPath();

CopyButton::CopyButton (int insetToUse) : AssistantButton ("COPY"), inset (insetToUse) {}
CopyButton::~CopyButton() = default;

void CopyButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    paintIcon (g, CopyPath, inset, 1.0f, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
} // namespace vq
