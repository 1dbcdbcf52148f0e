#pragma once

#include "ui/controls/CorvellSliderBase.h"

// The small knob: the knob's track with the value read-out always shown,
// shortened to the width it has (first the unit goes, then decimals, then
// the text becomes blanks).
class MiniLabelKnob : public CorvellSliderBase
{
public:
    MiniLabelKnob (CorvellParameter* parameter, ManagedTimerSource* timerSource, CorvellParameterFloat* uiScale);

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateValueText() override;

    const int margin = 1;
};
