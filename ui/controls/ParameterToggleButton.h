#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/ManagedTimer.h"
#include "ui/controls/RightClickMidiLearn.h"

class CorvellParameterBool;

// An on/off switch bound to a bool parameter: a click writes the parameter
// as one host gesture, the editor's tick keeps the switch in step with it
// (without writing back), and a right-click arms MIDI learn for it. Drawn
// as two brackets with a dot while on.
class ParameterToggleButton : public juce::ToggleButton,
                              public juce::Button::Listener,
                              public ManagedTimer,
                              public RightClickMidiLearn
{
public:
    // The parameter must outlive the button; `timers` may be null (the
    // button then never follows the parameter).
    ParameterToggleButton (CorvellParameterBool* parameter, ManagedTimerSource* timers);
    ~ParameterToggleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Keeps the text as the base of the tool tip; the tick adds the MIDI
    // suffix.
    void setTooltip (const juce::String& text) override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void buttonClicked (juce::Button*) override;
    void managedTimerCallback() override;

    CorvellParameterBool* const parameter;

    // Whether the last press was of the right button.
    bool rightClickDown = false;

    // The dot's diameter as a fraction of the button's square.
    float dotSize = 0.35f;

private:
    // Shows the parameter's state without a click or a write.
    void followParameter();

    JUCE_DECLARE_NON_COPYABLE (ParameterToggleButton)
};
