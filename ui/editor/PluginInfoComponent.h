#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One of the product's logos, drawn in the colour scheme's foreground
// colour, with the product's name, version and architecture as its tool tip.
// The artwork draws its shapes in one colour (`replacedColour`), which each
// paint swaps for the foreground, so a scheme change recolours the logo on
// its next paint.
class PluginInfoComponent : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    PluginInfoComponent (const void* svgData, size_t svgSize, juce::Colour replacedColour);
    ~PluginInfoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // "Zestrel version 1.5.6 Intel" on x86_64.
    static juce::String productDescription();

    // Null when the data is not an image the framework can read.
    std::unique_ptr<juce::Drawable> drawable;
    // The colour the artwork's shapes have now.
    juce::Colour currentColour;

private:
    JUCE_DECLARE_NON_COPYABLE (PluginInfoComponent)
};
