/*
 * Moves the host's 0..1 values in and out of two atomics through conversions that each kind
 * overrides. setValue stores the converted number and then runs the kind's hook, but tells no
 * listener. setValueWithGesture adds that announcement and the gesture around it.
 */
#include "processor/parameters/CorvellParameter.h"

CorvellParameter::CorvellParameter (const juce::ParameterID& id,
                                    const juce::String& parameterName,
                                    const juce::String& unitLabel,
                                    juce::NormalisableRange<float> normalisableRange)
    : juce::RangedAudioParameter (id, parameterName, juce::AudioProcessorParameterWithIDAttributes().withLabel (unitLabel)),
      CorvellParameterExtender (parameterName, unitLabel),
      range (std::move (normalisableRange))
{
}

CorvellParameter::~CorvellParameter() = default;

float CorvellParameter::getValue() const
{
    return fromStoredValue (value.load (std::memory_order_relaxed));
}

void CorvellParameter::setValue (float newValue)
{
    // Kept in a local so the hook gets this call's number even if another thread stores a new one
    // in between.
    const float stored = toStoredValue (newValue);
    value.store (stored, std::memory_order_relaxed);
    storedValueChanged (stored);
}

float CorvellParameter::getDefaultValue() const
{
    return fromStoredDefault (defaultValue.load (std::memory_order_relaxed));
}

void CorvellParameter::setDefaultValue (float newDefaultValue)
{
    defaultValue.store (toStoredDefault (newDefaultValue), std::memory_order_relaxed);
}

juce::String CorvellParameter::getName (int maximumStringLength) const
{
    // A length of zero or less gives an empty name.
    if (maximumStringLength <= 0)
        return {};

    return name.substring (0, maximumStringLength);
}

juce::String CorvellParameter::getLabel() const
{
    return label;
}

const juce::NormalisableRange<float>& CorvellParameter::getNormalisableRange() const
{
    return range;
}

void CorvellParameter::setValueWithGesture (float newValue)
{
    beginChangeGesture();
    setValue (newValue);
    // Listeners get the value as passed in, before any clamping or snapping by the kind.
    sendValueChangedMessageToListeners (newValue);
    endChangeGesture();
}

float CorvellParameter::realToNormalised (float realValue) const noexcept
{
    // Written as a negation so that a NaN bound also ends here.
    if (! (range.end > range.start))
        return 0.0f;

    return range.convertTo0to1 (realValue);
}
