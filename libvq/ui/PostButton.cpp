/*
 * Builds a rounded triangle once, during static initialisation, and hands it to the inherited
 * paintIcon() at each paint.
 */
#include "libvq/ui/PostButton.h"

namespace vq
{
namespace
{
juce::Path makeTriangle()
{
    juce::Path sharp;
    // Equilateral with side 1: the tip lies sqrt(3) / 2 = 0.8660254 to the right, halfway down.
    sharp.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 0.8660254f, 0.5f);
    return sharp.createPathWithRoundedCorners (0.25f);
}
} // namespace

const juce::Path PostButton::Triangle = makeTriangle();

PostButton::PostButton (int insetToUse) : AssistantButton ("POST"), inset (insetToUse) {}
PostButton::~PostButton() = default;

void PostButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    paintIcon (g, Triangle, inset, std::nullopt, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
} // namespace vq
