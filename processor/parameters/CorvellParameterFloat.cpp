/*
 * Keeps a continuous parameter in real units and writes its read-outs. Host values are clamped and
 * mapped through the range before they are stored, while setRealValueWithGesture stores a real
 * value directly and normalises it only for the listeners. Read-outs run the other way:
 * formatValue maps 0..1 to real units, formatNumber rounds and prints, and the cut and label
 * follow.
 */
#include "processor/parameters/CorvellParameterFloat.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
juce::NormalisableRange<float> makeFloatRange (float minimum, float maximum, float skew)
{
    // A maximum below the minimum collapses the range: 5 and 2 give 5..5, which realToNormalised
    // reports as 0.
    return { minimum, juce::jmax (maximum, minimum), 0.0f, skew, false };
}

// Rounds to a multiple of `step` the way the read-outs always have:
// floor((r + step / 2) / step) as a whole number, times the step. Values
// whose quotient does not fit a 64-bit integer (or is not finite) are left
// as they are rather than converted out of range.
float roundToStep (float real, float step)
{
    // Halves go upwards: with step 0.5, 1.25 becomes 1.5 but -1.25 becomes -1.0.
    const float quotient = std::floor ((real + 0.5f * step) / step);

    // The limit lies just below 2^63, so the cast cannot overflow, and the negated test also
    // catches NaN.
    if (! (std::abs (quotient) < 9.0e18f))
        return real;

    return (float) (std::int64_t) quotient * step;
}
} // namespace

CorvellParameterFloat::CorvellParameterFloat (const juce::ParameterID& id,
                                              const juce::String& parameterName,
                                              float minimum,
                                              float maximum,
                                              float initialDefault,
                                              const juce::String& unitLabel,
                                              float skew)
    : CorvellParameter (id, parameterName, unitLabel, makeFloatRange (minimum, maximum, skew)),
      textToValue ([] (const juce::String& text) { return text.getFloatValue(); })
{
    // Stored without a clamp, so the caller must pass a default inside the range.
    value = defaultValue = initialDefault;
}

float CorvellParameterFloat::toStoredValue (float normalised) const noexcept
{
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}

float CorvellParameterFloat::fromStoredValue (float stored) const noexcept
{
    return realToNormalised (stored);
}

void CorvellParameterFloat::setRealValueWithGesture (float realValue)
{
    const float clamped = juce::jlimit (range.start, range.end, realValue);

    beginChangeGesture();
    value.store (clamped, std::memory_order_relaxed);
    // setValue is bypassed here, so the hook has to be called explicitly.
    storedValueChanged (clamped);
    sendValueChangedMessageToListeners (getValue());
    endChangeGesture();
}

void CorvellParameterFloat::storedValueChanged (float stored)
{
    valueChanged (stored);
}

int CorvellParameterFloat::getNumSteps() const
{
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool CorvellParameterFloat::isDiscrete() const
{
    return false;
}

bool CorvellParameterFloat::isBoolean() const
{
    return false;
}

juce::String CorvellParameterFloat::getText (float normalisedValue, int maximumStringLength) const
{
    return formatValue (normalisedValue, maximumStringLength, 2, false);
}

float CorvellParameterFloat::getValueForText (const juce::String& text) const
{
    // Text without a number counts as real 0, so in a range of -60..0 it gives 1, the top.
    return realToNormalised (textToValue (text));
}

void CorvellParameterFloat::valueChanged (float)
{
}

juce::String CorvellParameterFloat::formatNumber (float real, int decimals)
{
    if (decimals > 0)
    {
        // 10^-decimals, kept in single precision so the rounding matches
        // what the controls have always shown.
        const float step = std::exp2 (-(float) decimals * 3.321928f);
        // With 2 decimals the step is about 0.01, so 1.236 gives quotient 124 and prints as 1.24.
        return juce::String ((double) roundToStep (real, step), decimals);
    }

    const float whole = std::floor (std::floor (real + 0.5f) + 0.5f);
    return std::abs (whole) < 9.0e18f ? juce::String ((juce::int64) whole)
                                      : juce::String ((double) real, 0);
}

juce::String CorvellParameterFloat::formatValue (float normalisedValue, int maximumLength, int decimals, bool appendLabel) const
{
    const float real = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue));

    // Returns before the cut, so the label comes back whole whatever the maximum length.
    if (decimals < 0)
        return label;

    auto text = formatNumber (real, decimals);

    // Cutting before the label is added keeps the unit intact: "-12.35" cut to 4 with " dB" reads
    // "-12. dB".
    if (maximumLength >= 1)
        text = text.substring (0, maximumLength);

    if (appendLabel)
        text += label;

    return text;
}
