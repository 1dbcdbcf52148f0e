#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/parameters/CorvellParameterExtender.h"

// The base of every parameter the plug-in shows to the host. The kinds
// (float, bool, choice) keep their current value in an atomic that the
// audio thread reads without a lock; all conversions between the host's
// 0..1 value and real units go through `range`.
class CorvellParameter : public juce::RangedAudioParameter,
                         public CorvellParameterExtender
{
public:
    // The framework's base has name and label fields of its own holding the
    // same texts; ours are the ones meant when the parameter is asked.
    using CorvellParameterExtender::name;
    using CorvellParameterExtender::label;

    ~CorvellParameter() override;

    float getValue() const override = 0;
    void setValue (float newValue) override = 0;
    float getDefaultValue() const override = 0;

    // Replaces the default (normalised) after construction, so a loaded
    // default preset can become what a reset goes back to.
    virtual void setDefaultValue (float newDefaultValue);

    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;

    float getValueForText (const juce::String& text) const override = 0;

    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    // A change the user made: wrapped in a host gesture and announced to the
    // host and the listeners.
    virtual void setValueWithGesture (float newValue);

    // Fixed at construction, so any thread may read it.
    const juce::NormalisableRange<float> range;

protected:
    CorvellParameter (const juce::ParameterID& id,
                      const juce::String& parameterName,
                      const juce::String& unitLabel,
                      juce::NormalisableRange<float> normalisableRange);

    // The range's 0..1 value of a real value. An empty range (start equal to
    // end) would divide by zero; it has only one value, reported as 0.
    float realToNormalised (float realValue) const noexcept;
};
