#pragma once

#include "ui/controls/LabelKnob.h"
#include "ui/editor/DestinationPatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvellParameterFloat;
class ManagedTimerSource;
class MidiMappingHolder;
class ModulationGUIComponent;

// A labelled knob for one float parameter with its modulation destination
// strip under it. The owner names it through the knob (label text, caption,
// tool tip); hiding the knob hides its strip too.
class MacroPatchKnob : public juce::Component,
                       public juce::Button::Listener
{
public:
    MacroPatchKnob (CorvellParameterFloat* parameter, ManagedTimerSource* timers, CorvellParameterFloat* uiScale,
                    ModulationGUIComponent* page, MidiMappingHolder* midiLearn, int decimals);
    ~MacroPatchKnob() override;

    // Sets the knob's label text and the caption it shows with its value;
    // an empty string leaves that text as it was.
    void setNames (const juce::String& labelText, const juce::String& caption);

    void setVisible (bool shouldBeVisible) override;
    void resized() override;
    void buttonClicked (juce::Button*) override {}

    std::unique_ptr<LabelKnob> knob;
    // The control resized places.
    LabelKnob* control = nullptr;
    std::unique_ptr<DestinationPatcher> patcher;
    CorvellParameterFloat* const uiScale;
    // Of the last layout, in pixels.
    int margin = 7;
    int patcherGap = 3;
    int knobWidth = 10;
    MidiMappingHolder* const midiLearn;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroPatchKnob)
};
