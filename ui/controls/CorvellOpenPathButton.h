#pragma once

#include "ui/controls/CorvellPathButton.h"

// An outline icon: the shape stroked in the text colour with rounded ends.
// Hover and press change nothing.
class CorvellOpenPathButton : public CorvellPathButton
{
public:
    CorvellOpenPathButton (const juce::Path& shape, int inset, CorvellParameterFloat* uiScale);
    ~CorvellOpenPathButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
