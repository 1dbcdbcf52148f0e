#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An arrow of one-pixel lines across the component, pointing from one
// section of the page to the next, on the page's background.
class ArrowComponent : public juce::Component
{
public:
    enum Direction
    {
        right = 0,
        left = 1,
        up = 2,
        down = 3  // and any other value
    };

    ArrowComponent();
    ~ArrowComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Set by the owner after construction.
    int direction = right;
};
