#pragma once

#include <atomic>
#include <functional>

#include "processor/parameters/CorvellParameter.h"

// One of a list of texts. The real value is the choice index (0 to number
// of choices - 1), always a whole number once set.
class CorvellParameterChoice : public CorvellParameter
{
public:
    CorvellParameterChoice (const juce::ParameterID& id,
                            const juce::String& name,
                            const juce::StringArray& choices,
                            int defaultIndex);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    void setDefaultValue (float newDefaultValue) override;

    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

protected:
    // Called at the end of every setValue with the new index.
    virtual void valueChanged (int newIndex);

public:
    const juce::StringArray choices;

    // The current index (the audio thread reads it without a lock) and the
    // default as a normalised 0..1 value.
    std::atomic<float> index;
    std::atomic<float> defaultValue;

    // The text of a choice, or an empty text for an index outside the list;
    // the length is not used.
    std::function<juce::String (int, int)> valueToText;
    // The index of the first choice equal to the text (case-sensitive), or -1.
    std::function<int (const juce::String&)> textToValue;
};
