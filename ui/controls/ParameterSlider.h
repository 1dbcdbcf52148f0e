#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/ManagedTimer.h"

class CorvellParameter;
class MidiMappingHolder;

// A slider whose value is always its parameter's normalised value. User
// edits reach the parameter at once, inside host change gestures; changes
// from elsewhere (automation, presets, MIDI) are picked up by polling on
// every tick of the editor's timer source, so no listener sits on the
// parameter. Alt-click or Alt-drag returns the parameter to its default, a
// right press arms MIDI learn, and the tool tip carries the controller
// binding as a suffix.
class ParameterSlider : public juce::Slider,
                        public ManagedTimer,
                        public juce::Timer
{
public:
    // The parameter must outlive the slider; a null source means the
    // slider never follows its parameter.
    ParameterSlider (CorvellParameter* parameter, ManagedTimerSource* timerSource);
    ~ParameterSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    // Keeps the text as the base of the tool tip; the controller suffix is
    // added on the tick that sees the binding change.
    void setTooltip (const juce::String& newTooltip) override;

    void managedTimerCallback() override;

    // Pulls the parameter's value into the slider without sending it back;
    // true when the slider's value changed.
    virtual bool updateFromParameter();

    // The learn timeout after a right release on an unbound control.
    void timerCallback() override;

    // Null switches right-click learning and the tool-tip suffix off.
    virtual void setMidiLearn (MidiMappingHolder* newMidiLearn);

    CorvellParameter* const parameter;
    MidiMappingHolder* midiLearn = nullptr;

    // The binding as the last tick saw it.
    int mappedController = -1;
    bool learnArmed = false;

    // From a right press until learning is disarmed; the knobs draw it.
    bool learnHighlight = false;

    juce::String baseTooltip;

    static constexpr int learnTimeoutMs = 1000;

private:
    // Returns the parameter to its default inside the press's gesture.
    void applyDefault();

    // Clears the learn state when it still holds this slider's parameter,
    // so a timeout never disarms another control's learning.
    void disarmLearning();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
