/*
 * Draws a logo in the current foreground colour by recolouring the loaded artwork in place, and
 * builds the tool tip once, in the constructor.
 */
#include "ui/editor/PluginInfoComponent.h"

#include "processor/ZestrelProcessorIdentity.h"
#include "ui/controls/CorvellLookAndFeel.h"

namespace
{
// What the build's processor is called in the tool tip.
const char* architectureSuffix()
{
#if defined(__x86_64__) || defined(_M_X64)
    // The leading space separates the suffix from the version; the empty fallback leaves no
    // trailing space.
    return " Intel";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return " ARM";
#else
    return "";
#endif
}
} // namespace

PluginInfoComponent::PluginInfoComponent (const void* svgData, size_t svgSize, juce::Colour replacedColour)
    : drawable (juce::Drawable::createFromImageData (svgData, svgSize)),
      currentColour (replacedColour)
{
    setTooltip (productDescription());
}

PluginInfoComponent::~PluginInfoComponent() = default;

juce::String PluginInfoComponent::productDescription()
{
    return juce::String (zestrelIdentity.name) + " version " + zestrelIdentity.version + architectureSuffix();
}

void PluginInfoComponent::paint (juce::Graphics& g)
{
    if (drawable == nullptr)
        return;

    const auto colour = getLookAndFeel().findColour (CorvellLookAndFeel::foregroundColourId);

    // The artwork itself changes, so the next swap must search for the colour it has now. Without
    // this update a second scheme change would look for the old colour and find nothing.
    if (drawable->replaceColour (currentColour, colour))
        currentColour = colour;

    drawable->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void PluginInfoComponent::resized()
{
    repaint();
}
