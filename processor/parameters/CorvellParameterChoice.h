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

    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

protected:
    // Called at the end of every setValue with the new index.
    virtual void valueChanged (int newIndex);

    // `value` holds the index; `defaultValue` the default as a 0..1 value.
    float toStoredValue (float normalised) const noexcept override;
    float fromStoredValue (float stored) const noexcept override;
    float toStoredDefault (float normalised) const noexcept override;
    float fromStoredDefault (float stored) const noexcept override;
    void storedValueChanged (float stored) override;

public:
    const juce::StringArray choices;

    // The current index: another name for `value`.
    std::atomic<float>& index { value };

    // The text of a choice, or an empty text for an index outside the list;
    // the length is not used.
    std::function<juce::String (int, int)> valueToText;
    // The index of the first choice equal to the text (case-sensitive), or -1.
    std::function<int (const juce::String&)> textToValue;
};
