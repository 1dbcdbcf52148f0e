/*
 * Hands the base class's icon painter a cross, the two diagonals of the unit square. The path is
 * built during static initialisation, so constructors of static objects in other source files must
 * not rely on it.
 */
#include "libvq/ui/ExitButton.h"

namespace vq
{
namespace
{
juce::Path makeCross()
{
    juce::Path cross;
    cross.startNewSubPath (0.0f, 0.0f);
    cross.lineTo (1.0f, 1.0f);
    cross.startNewSubPath (1.0f, 0.0f);
    cross.lineTo (0.0f, 1.0f);
    return cross;
}
} // namespace

const juce::Path ExitButton::Cross = makeCross();

ExitButton::ExitButton (int insetToUse) : AssistantButton ("EXIT"), inset (insetToUse) {}
ExitButton::~ExitButton() = default;

void ExitButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    paintIcon (g, Cross, inset, 2.0f, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
} // namespace vq
