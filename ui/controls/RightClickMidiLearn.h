#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellParameter;
class MidiMappingHolder;

// Right-click MIDI learn as every parameter control offers it: a right press
// arms the control's parameter, a release on a parameter without a
// controller keeps it armed for one more second, a release on one that has a
// controller disarms at once (which, with no controller moved, unbinds it),
// and the tool tip carries the binding's suffix (" [CC# 74]", "*" while
// armed).
//
// A control derives from it beside its framework class and calls the
// press, release and tick steps from its own handlers; how a press goes on
// afterwards (a slider still drags, a button does not toggle) is the
// control's business. Message thread only.
class RightClickMidiLearn : private juce::Timer
{
public:
    static constexpr int lingerMs = 1000;

    // The processor's MIDI bindings, set by the owner after construction;
    // null turns learning and the tool tip's suffix off.
    MidiMappingHolder* midiLearn = nullptr;

    // From a right press until learning is disarmed again; drawings read it.
    bool learnHighlight = false;

    // The parameter's controller (-1: none) and learn flag as the last tick
    // that looked saw them.
    int mappedController = -1;
    bool learnArmed = false;

    // The tool tip as the owner set it, without the suffix.
    juce::String baseTooltip;

protected:
    // `owner` is repainted and shows the tool tip; both outlive this object
    // (a control passes itself).
    RightClickMidiLearn (CorvellParameter& parameter, juce::Component& owner, juce::SettableTooltipClient& tooltipOwner);
    ~RightClickMidiLearn() override;

    // The owner's tool-tip setter: keeps the text as the base and shows it
    // as it is until a tick adds the suffix.
    void setBaseTooltip (const juce::String& text);

    // A right press: arms the parameter and lights the highlight. Nothing
    // without `midiLearn`.
    void armLearning();

    // A right release: disarms at once when the parameter had a controller
    // at the last tick, otherwise (re)starts the linger. Nothing without
    // `midiLearn`.
    void releaseLearning();

    // The tick's learn step: when the controller or learn flag changed,
    // shows the base tool tip with the new suffix, and repaints when the
    // controller changed. Nothing without `midiLearn`.
    void followMidiMapping();

private:
    void timerCallback() override;

    // Ends this control's arming; an arming made since by another control
    // stays.
    void disarm();

    CorvellParameter& learnParameter;
    juce::Component& learnOwner;
    juce::SettableTooltipClient& learnTooltipOwner;

    JUCE_DECLARE_NON_COPYABLE (RightClickMidiLearn)
};
