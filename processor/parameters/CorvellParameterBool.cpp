#include "processor/parameters/CorvellParameterBool.h"

#include <cstdlib>

namespace
{
// Reads the integer at the start of a text the way the C library does
// (leading blanks, an optional sign, digits). Only "is it non-zero" matters
// here, so a number too large for an int still counts as non-zero.
bool leadingIntegerIsNonZero (const juce::String& text)
{
    return std::strtoll (text.toRawUTF8(), nullptr, 10) != 0;
}
} // namespace

CorvellParameterBool::CorvellParameterBool (const juce::ParameterID& id, const juce::String& parameterName, bool initialDefault)
    : CorvellParameter (id, parameterName, {}, { 0.0f, 1.0f, 1.0f, 1.0f, false }),
      valueToText ([] (bool isOn, int) { return juce::String (isOn ? "On" : "Off"); }),
      textToValue ([onWords = juce::StringArray { "on", "yes", "true" },
                    offWords = juce::StringArray { "off", "no", "false" }] (const juce::String& text)
                   {
                       const auto lower = text.toLowerCase();

                       if (onWords.contains (lower))
                           return true;

                       if (offWords.contains (lower))
                           return false;

                       return leadingIntegerIsNonZero (text);
                   })
{
    value = defaultValue = initialDefault ? 1.0f : 0.0f;
}

float CorvellParameterBool::toStoredValue (float normalised) const noexcept
{
    return normalised;
}

float CorvellParameterBool::fromStoredValue (float stored) const noexcept
{
    return stored;
}

void CorvellParameterBool::storedValueChanged (float stored)
{
    valueChanged (stored >= 0.5f);
}

int CorvellParameterBool::getNumSteps() const
{
    return 2;
}

bool CorvellParameterBool::isDiscrete() const
{
    return true;
}

bool CorvellParameterBool::isBoolean() const
{
    return true;
}

juce::String CorvellParameterBool::getText (float normalisedValue, int maximumStringLength) const
{
    return valueToText (normalisedValue >= 0.5f, maximumStringLength);
}

float CorvellParameterBool::getValueForText (const juce::String& text) const
{
    return textToValue (text) ? 1.0f : 0.0f;
}

void CorvellParameterBool::valueChanged (bool)
{
}
