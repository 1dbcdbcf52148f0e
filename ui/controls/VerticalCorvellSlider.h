#pragma once

#include "ui/controls/CorvellSliderBase.h"

// The vertical member of the knob family: a small bracketed box holding the
// value read-out travels from the bottom (0) to the top (1), a soft glow
// rises from the bottom to the box, and the right edge carries a thin line,
// the track colour below the box and a dimmed line above it. The read-out
// is always shown and fitted to the width, with a thousands form ("12k")
// when the plain number does not fit.
class VerticalCorvellSlider : public CorvellSliderBase
{
public:
    VerticalCorvellSlider (CorvellParameter* parameter, ManagedTimerSource* timerSource, CorvellParameterFloat* uiScale);

    void paint (juce::Graphics&) override;
    void resized() override;
    void updateValueText() override;

    // The bracketed box around a given centre.
    virtual void drawValueBox (juce::Graphics&, float centreY);
    virtual juce::Rectangle<float> getValueBoxBounds (float centreY);
    virtual float getValueBoxCentreY (double value);

private:
    void placeLabels();
};
