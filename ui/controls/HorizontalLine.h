#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A one-pixel rule across the middle of the component, in the foreground
// colour faded towards the background.
class HorizontalLine : public juce::Component
{
public:
    HorizontalLine();
    ~HorizontalLine() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // 0 pure foreground, 1 pure background; set by the owner after construction.
    float fade = 0.0f;
};
