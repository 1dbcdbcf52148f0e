#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Three dots in a row, a seventh of the width each, evenly spaced and
// centred vertically, in the tertiary accent.
class Ellipsis : public juce::Component
{
public:
    Ellipsis();
    ~Ellipsis() override;

    void paint (juce::Graphics&) override;
};
