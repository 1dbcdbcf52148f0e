#include "ui/controls/ParameterRadioButton.h"

#include "processor/parameters/CorvellParameter.h"

ParameterRadioButton::ParameterRadioButton (CorvellParameter* boundParameter, int index, int count, ManagedTimerSource* timers)
    : juce::ToggleButton (boundParameter->getName (256)),
      ManagedTimer (timers),
      parameter (boundParameter),
      lowerBound ((1.0f / (float) count) * (float) index),
      upperBound ((1.0f / (float) count) * (float) (index + 1)),
      bandCentre (((float) index + 0.5f) / (float) count)
{
    setWantsKeyboardFocus (false);

    if (parameter->getParameterIndex() != -1)
    {
        const bool on = inBand (parameter->getValue());

        if (on != lastOn)
            setToggleState (on, juce::dontSendNotification);
    }

    addListener (this);
}

ParameterRadioButton::~ParameterRadioButton()
{
    removeListener (this);
}

bool ParameterRadioButton::inBand (float v) const noexcept
{
    return v >= lowerBound && v <= upperBound;
}

void ParameterRadioButton::managedTimerCallback()
{
    if (parameter->getParameterIndex() == -1)
        return;

    const bool on = inBand (parameter->getValue());

    // Without notifications the framework still calls buttonStateChanged,
    // which records the new state.
    if (on != lastOn)
        setToggleState (on, juce::dontSendNotification);
}

void ParameterRadioButton::buttonStateChanged()
{
    if (getToggleState() != lastOn)
        lastOn = getToggleState();
}

void ParameterRadioButton::buttonClicked (juce::Button*)
{
    if (getToggleState() == lastOn)
        return;

    // Switching the lit button off writes nothing: the value still lies in
    // its band, so the next tick lights it again.
    if (getToggleState())
        parameter->setValueWithGesture (bandCentre);

    lastOn = getToggleState();
}
