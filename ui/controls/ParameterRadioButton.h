#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/ManagedTimer.h"

class CorvellParameter;

// One of a row of buttons that split a parameter's 0..1 range into equal
// bands. It lights while the value lies in its band (both ends included, so
// a value on a boundary lights two) and, switched on by the user, moves the
// parameter to the middle of its band as one gesture. There is no group:
// each button follows the parameter by itself on the editor's tick.
class ParameterRadioButton : public juce::ToggleButton,
                             public juce::Button::Listener,
                             public ManagedTimer
{
public:
    // `index` counts from 0 among `count` bands. The parameter must outlive
    // the button; without `timers` it never follows the parameter.
    ParameterRadioButton (CorvellParameter* parameter, int index, int count, ManagedTimerSource* timers);
    ~ParameterRadioButton() override;

    void buttonStateChanged() override;
    void buttonClicked (juce::Button*) override;
    void managedTimerCallback() override;

    // Whether a normalised value lies in this button's band.
    bool inBand (float normalisedValue) const noexcept;

    CorvellParameter* const parameter;
    const float lowerBound;
    const float upperBound;
    const float bandCentre;
    // The toggle state the button last reported.
    bool lastOn = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterRadioButton)
};
