#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A soft inner shadow, five pixels deep along each edge, in the
// translucent foreground colour fading to nothing.
class Shadow : public juce::Component
{
public:
    Shadow();
    ~Shadow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Shadow)
};
