#pragma once

#include <functional>

#include "processor/parameters/CorvellParameter.h"

// A continuous parameter in real units (dB, ms, Hz, ...) over a skewed range.
// `value` and `defaultValue` hold real units.
class CorvellParameterFloat : public CorvellParameter
{
public:
    // The range runs from minimum to the larger of maximum and minimum, with
    // no snapping interval and a plain (non-symmetric) skew. Labels carry
    // their own leading space where one is wanted (" dB").
    CorvellParameterFloat (const juce::ParameterID& id,
                           const juce::String& name,
                           float minimum,
                           float maximum,
                           float defaultValue,
                           const juce::String& label,
                           float skew);

    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    // Sets the real value exactly as given (clamped to the range), as one
    // gesture, and tells the listeners its normalised form. A saved state
    // comes back through here: going through the normalised form instead
    // can move a skewed value by one float step on every save and restore.
    void setRealValueWithGesture (float realValue);

protected:
    // Called at the end of every setValue with the new real value.
    virtual void valueChanged (float newValue);

    float toStoredValue (float normalised) const noexcept override;
    float fromStoredValue (float stored) const noexcept override;
    void storedValueChanged (float stored) override;

public:
    // The read-out of a normalised value: rounded to `decimals` places,
    // printed with exactly that many, cut to `maximumLength` characters when
    // that is 1 or more, then followed by the label when asked. A negative
    // decimal count gives the label alone.
    virtual juce::String formatValue (float normalisedValue, int maximumLength, int decimals, bool appendLabel) const;

    // A number in real units written as the read-outs write them: rounded
    // to `decimals` places (0 or more) and printed with exactly that many.
    // Controls that show derived numbers (a value in thousands) use it too.
    static juce::String formatNumber (float real, int decimals);

    // Reads the leading decimal number of a typed text (0 when there is none).
    std::function<float (const juce::String&)> textToValue;
};
