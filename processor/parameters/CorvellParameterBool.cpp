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
      value (initialDefault ? 1.0f : 0.0f),
      defaultValue (initialDefault ? 1.0f : 0.0f),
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
}

// Relaxed ordering: each value stands alone, nothing else is published
// through it.
float CorvellParameterBool::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void CorvellParameterBool::setValue (float newValue)
{
    value.store (newValue, std::memory_order_relaxed);
    valueChanged (newValue >= 0.5f);
}

float CorvellParameterBool::getDefaultValue() const
{
    return defaultValue.load (std::memory_order_relaxed);
}

void CorvellParameterBool::setDefaultValue (float newDefaultValue)
{
    defaultValue.store (newDefaultValue, std::memory_order_relaxed);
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
