#pragma once

#include "ui/controls/ParameterRadioButton.h"

class CorvellParameterFloat;

// The drawn radio button of the control page: lit, filled with the accent
// and labelled in the background colour; unlit, a soft glow of the button
// fill behind its text with corner brackets. A parameter the host asks to
// highlight takes the host's colour on text, outline and brackets.
class FilledRadioButton : public ParameterRadioButton
{
public:
    FilledRadioButton (CorvellParameter* parameter, int index, int count, ManagedTimerSource* timers,
                       CorvellParameterFloat* uiScale);
    ~FilledRadioButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The host's highlight colour while it highlights the parameter, else
    // the tick colour.
    virtual juce::Colour getOutlineColour();

    // The unlit button's glow: a radial gradient of the button fill from
    // the top left corner, squeezed into an ellipse about 28 % of the width
    // in and centred vertically.
    static juce::FillType glow (juce::Colour colour, int width, int height);

    CorvellParameterFloat* const uiScale;

private:
    bool hostHighlights() const;

    JUCE_DECLARE_NON_COPYABLE (FilledRadioButton)
};
