#pragma once

#include <functional>

#include "processor/parameters/CorvellParameter.h"

// An on/off parameter. The host may set any value from 0 to 1; the
// parameter counts as on at 0.5 and above. `value` and `defaultValue` hold
// the 0..1 values as set.
class CorvellParameterBool : public CorvellParameter
{
public:
    CorvellParameterBool (const juce::ParameterID& id, const juce::String& name, bool defaultValue);

    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

protected:
    // Called at the end of every setValue with whether the parameter is now on.
    virtual void valueChanged (bool isOn);

    float toStoredValue (float normalised) const noexcept override;
    float fromStoredValue (float stored) const noexcept override;
    void storedValueChanged (float stored) override;

public:
    // "On" or "Off"; the length is not used.
    std::function<juce::String (bool, int)> valueToText;
    // Accepts on/yes/true and off/no/false in any case, else a leading
    // non-zero integer counts as on.
    std::function<bool (const juce::String&)> textToValue;
};
