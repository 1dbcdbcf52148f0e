#pragma once

#include "ui/controls/CorvellPathButton.h"

// A filled and outlined shape: in the background colour with a text-coloured
// outline, or all in the accent while highlighted (a favourite heart that
// is set). Hover and press change nothing.
class CorvellClosedPathButton : public CorvellPathButton
{
public:
    CorvellClosedPathButton (const juce::Path& shape, int inset, CorvellParameterFloat* uiScale);
    ~CorvellClosedPathButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
