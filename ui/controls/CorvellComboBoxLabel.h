#pragma once

#include "ui/controls/CorvellLabel.h"

// The text label the look-and-feel puts inside every combo box: the text
// centred in what is left after an inset on the left that keeps it clear
// of the frame.
class CorvellComboBoxLabel : public CorvellLabel
{
public:
    explicit CorvellComboBoxLabel (CorvellParameterFloat* uiScale);
    ~CorvellComboBoxLabel() override;

    // The inset for a label of this size whose text is this wide: what the
    // text leaves free, at most height - 3, and 3 when that is below 4.
    static int textInset (int width, int height, int textWidth);

    void paint (juce::Graphics&) override;
};
