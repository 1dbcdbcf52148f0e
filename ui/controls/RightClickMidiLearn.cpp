#include "ui/controls/RightClickMidiLearn.h"

#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameter.h"

RightClickMidiLearn::RightClickMidiLearn (CorvellParameter& parameter, juce::Component& owner,
                                          juce::SettableTooltipClient& tooltipOwner)
    : learnParameter (parameter),
      learnOwner (owner),
      learnTooltipOwner (tooltipOwner)
{
}

// A parameter still armed stays armed: the learn state outlives the editor
// and ends the arming itself when the user moves a controller or arms
// another control.
RightClickMidiLearn::~RightClickMidiLearn()
{
    stopTimer();
}

void RightClickMidiLearn::setBaseTooltip (const juce::String& text)
{
    baseTooltip = text;
    learnTooltipOwner.juce::SettableTooltipClient::setTooltip (text);
}

void RightClickMidiLearn::armLearning()
{
    if (midiLearn == nullptr)
        return;

    midiLearn->learn.arm (&learnParameter);
    learnHighlight = true;
}

void RightClickMidiLearn::releaseLearning()
{
    if (midiLearn == nullptr)
        return;

    if (mappedController == -1)
    {
        startTimer (lingerMs);
        return;
    }

    disarm();
    learnHighlight = false;
}

void RightClickMidiLearn::disarm()
{
    // Another control may have armed its parameter since: that arming is
    // not ours to end (ending it would unbind that parameter).
    midiLearn->learn.disarm (&learnParameter);
}

void RightClickMidiLearn::followMidiMapping()
{
    if (midiLearn == nullptr)
        return;

    const int controller = (int) learnParameter.midiCC.load (std::memory_order_relaxed);
    const bool armed = learnParameter.learnArmed.load (std::memory_order_relaxed);

    if (controller == mappedController && armed == learnArmed)
        return;

    learnTooltipOwner.juce::SettableTooltipClient::setTooltip (baseTooltip + getMidiMappingSuffix ({ controller, armed }));

    if (controller != mappedController)
    {
        mappedController = controller;
        learnOwner.repaint();
    }

    learnArmed = armed;
}

void RightClickMidiLearn::timerCallback()
{
    stopTimer();

    if (midiLearn != nullptr)
        disarm();

    learnHighlight = false;
    learnOwner.repaint();
}
