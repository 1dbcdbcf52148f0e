#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/parameters/CorvellParameterExtender.h"

#include <atomic>

// The base of every parameter the plug-in shows to the host. Each kind
// (float, bool, choice) keeps its current value in the atomic `value`, which
// the audio thread reads without a lock, and its default in `defaultValue`;
// the host's 0..1 value and the default are moved in and out of them here,
// once for every kind, through the kind's own conversions. All conversions
// between the host's 0..1 value and real units go through `range`.
class CorvellParameter : public juce::RangedAudioParameter,
                         public CorvellParameterExtender
{
public:
    // The framework's base has name and label fields of its own holding the
    // same texts; ours are the ones meant when the parameter is asked.
    using CorvellParameterExtender::name;
    using CorvellParameterExtender::label;

    ~CorvellParameter() override;

    // Relaxed ordering throughout: each value stands alone (nothing else is
    // published through it), so a reader sees either the old or the new one.
    float getValue() const final;
    void setValue (float newValue) final;
    float getDefaultValue() const final;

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

    // The current and the default value, each in the units its kind keeps
    // it in (see the kinds). The audio thread reads `value` without a lock
    // while host and message threads set it.
    std::atomic<float> value { 0.0f };
    std::atomic<float> defaultValue { 0.0f };

protected:
    // Each kind sets `value` and `defaultValue` in its own constructor.
    CorvellParameter (const juce::ParameterID& id,
                      const juce::String& parameterName,
                      const juce::String& unitLabel,
                      juce::NormalisableRange<float> normalisableRange);

    // How a kind keeps a host value in `value`, and gives it back.
    virtual float toStoredValue (float normalised) const noexcept = 0;
    virtual float fromStoredValue (float stored) const noexcept = 0;

    // How it keeps its default; the same as the value unless a kind says
    // otherwise.
    virtual float toStoredDefault (float normalised) const noexcept { return toStoredValue (normalised); }
    virtual float fromStoredDefault (float stored) const noexcept { return fromStoredValue (stored); }

    // Called at the end of every setValue with what was stored; each kind
    // turns it into its own valueChanged hook.
    virtual void storedValueChanged (float stored) = 0;

    // The range's 0..1 value of a real value. An empty range (start equal to
    // end) would divide by zero; it has only one value, reported as 0.
    float realToNormalised (float realValue) const noexcept;
};
