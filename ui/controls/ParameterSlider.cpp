#include "ui/controls/ParameterSlider.h"

#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameter.h"

ParameterSlider::ParameterSlider (CorvellParameter* boundParameter, ManagedTimerSource* timerSource)
    : juce::Slider (boundParameter->getName (256)),
      ManagedTimer (timerSource),
      parameter (boundParameter)
{
    setRange (0.0, 1.0, 0.0);
    ParameterSlider::updateFromParameter();
}

ParameterSlider::~ParameterSlider()
{
    stopTimer();

    // A learn still lingering would otherwise bind the next controller the
    // user touches, long after the control is gone.
    disarmLearning();
}

bool ParameterSlider::updateFromParameter()
{
    const float p = parameter->getValue();
    const float s = (float) getValue();

    // A NaN on either side counts as no change.
    const bool differs = p < s || p > s;

    if (differs)
        setValue (p, juce::dontSendNotification);

    return differs;
}

void ParameterSlider::managedTimerCallback()
{
    updateFromParameter();

    if (midiLearn == nullptr)
        return;

    const int controller = parameter->midiCC.load (std::memory_order_relaxed);
    const bool armed = parameter->learnArmed.load (std::memory_order_relaxed);

    if (controller == mappedController && armed == learnArmed)
        return;

    juce::SettableTooltipClient::setTooltip (baseTooltip + getMidiMappingSuffix ({ controller, armed }));

    if (controller != mappedController)
    {
        mappedController = controller;
        repaint();
    }

    learnArmed = armed;
}

void ParameterSlider::setTooltip (const juce::String& newTooltip)
{
    baseTooltip = newTooltip;
    juce::SettableTooltipClient::setTooltip (newTooltip);
}

void ParameterSlider::setMidiLearn (MidiMappingHolder* newMidiLearn)
{
    midiLearn = newMidiLearn;
}

void ParameterSlider::applyDefault()
{
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    if (midiLearn != nullptr && e.mods.isRightButtonDown())
    {
        midiLearn->learn.armedParameter.store (parameter, std::memory_order_release);
        learnHighlight = true;
    }

    // The framework's slider ignores presses while disabled and opens no
    // gesture then, so the reset waits for an enabled slider too: the
    // default is only ever written inside the press's gesture.
    if (e.mods.isAltDown() && isEnabled())
    {
        {
            const juce::ScopedValueSetter<bool> hold (holdingDefault, true);
            juce::Slider::mouseDown (e);
        }

        applyDefault();
        return;
    }

    juce::Slider::mouseDown (e);
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        if (isEnabled())
            applyDefault();

        return;
    }

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void ParameterSlider::mouseUp (const juce::MouseEvent& e)
{
    if (midiLearn != nullptr && e.mods.isRightButtonDown())
    {
        if (mappedController == -1)
        {
            // An unbound control keeps listening a moment after release.
            startTimer (learnTimeoutMs);
        }
        else
        {
            disarmLearning();
            learnHighlight = false;
        }
    }

    juce::Slider::mouseUp (e);
}

void ParameterSlider::timerCallback()
{
    stopTimer();
    disarmLearning();
    learnHighlight = false;
    repaint();
}

void ParameterSlider::disarmLearning()
{
    if (midiLearn == nullptr)
        return;

    auto* expected = parameter;
    midiLearn->learn.armedParameter.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel);
}

void ParameterSlider::startedDragging()
{
    parameter->beginChangeGesture();
}

void ParameterSlider::stoppedDragging()
{
    parameter->endChangeGesture();
}

void ParameterSlider::sendValueToParameter()
{
    if (! holdingDefault)
        parameter->setValueNotifyingHost ((float) getValue());
}

void ParameterSlider::valueChanged()
{
    sendValueToParameter();
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    return (double) parameter->getValueForText (text);
}

juce::String ParameterSlider::getTextFromValue (double value)
{
    return parameter->getText ((float) value, 1024);
}
