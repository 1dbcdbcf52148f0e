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
        midiLearn->learn.arm (parameter);
        learnHighlight = true;
    }

    // The slider's own press handling opens the press's gesture (Alt puts
    // it in its relative drag mode, so the press itself moves nothing), and
    // the default is written inside it. A disabled slider opens no gesture,
    // so it writes nothing either.
    juce::Slider::mouseDown (e);

    if (e.mods.isAltDown() && isEnabled())
        applyDefault();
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

    midiLearn->learn.disarm (parameter);
}

void ParameterSlider::startedDragging()
{
    parameter->beginChangeGesture();
}

void ParameterSlider::stoppedDragging()
{
    parameter->endChangeGesture();
}

void ParameterSlider::valueChanged()
{
    parameter->setValueNotifyingHost ((float) getValue());
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    return (double) parameter->getValueForText (text);
}

juce::String ParameterSlider::getTextFromValue (double value)
{
    return parameter->getText ((float) value, 1024);
}
