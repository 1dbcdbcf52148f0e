#pragma once

#include "ui/controls/CorvellSliderBase.h"

class GUIContext;

// The main page's knob: a rectangular track along the control's edges,
// open in the middle of the bottom edge, with the value as a highlighted
// stretch from its start and a dot at the value. At rest it shows its name;
// while the value shows, a small title sits at the top and the value below.
class LabelKnob : public CorvellSliderBase
{
public:
    // A page's knob, named with `labelText`.
    LabelKnob (CorvellParameter* parameter, const GUIContext& context, const juce::String& labelText);

    // The macro knob: named after its parameter.
    LabelKnob (CorvellParameter* parameter, ManagedTimerSource* timerSource, CorvellParameterFloat* uiScale);

    void paint (juce::Graphics&) override;
    void resized() override;
    void managedTimerCallback() override;
    void updateValueText() override;
    void showValue() override;
    void setActive (bool shouldBeActive) override;

    // Draws the knob into the given area of the graphics context.
    virtual void drawKnob (juce::Graphics&, int x, int y, int width, int height);

    const int margin = 1;
    CorvellLabel extraLabel;
    // Whether the caption shows above the value while the value shows.
    bool captionShownWithValue = true;

private:
    void setUpKnob();
};
