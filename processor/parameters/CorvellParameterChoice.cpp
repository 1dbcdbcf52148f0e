#include "processor/parameters/CorvellParameterChoice.h"

namespace
{
// Index range 0 .. count - 1 with a snapping interval of 1. A list with one
// choice gives the empty range 0 .. 0, whose only value normalises to 0;
// the conversions below guard that case instead of dividing by zero.
juce::NormalisableRange<float> makeChoiceRange (int numChoices)
{
    juce::NormalisableRange<float> range (
        0.0f,
        (float) juce::jmax (0, numChoices - 1),
        [] (float start, float end, float normalised)
        {
            return juce::jlimit (start, end, start + (end - start) * normalised);
        },
        [] (float start, float end, float real)
        {
            if (! (end > start))
                return 0.0f;

            return juce::jlimit (0.0f, 1.0f, (real - start) / (end - start));
        },
        [] (float start, float end, float real)
        {
            // roundToInt rounds halves to even.
            return (float) juce::roundToInt (juce::jlimit (start, end, real));
        });

    range.interval = 1.0f;
    range.skew = 1.0f;
    return range;
}
} // namespace

CorvellParameterChoice::CorvellParameterChoice (const juce::ParameterID& id,
                                                const juce::String& parameterName,
                                                const juce::StringArray& choiceTexts,
                                                int defaultIndex)
    : CorvellParameter (id, parameterName, {}, makeChoiceRange (choiceTexts.size())),
      choices (choiceTexts),
      valueToText ([this] (int choiceIndex, int) -> juce::String
                   {
                       if (choiceIndex < 0 || choiceIndex >= choices.size())
                           return {};

                       return choices[choiceIndex];
                   }),
      textToValue ([this] (const juce::String& text) { return choices.indexOf (text, false); })
{
    // Snapped so that the index the audio thread reads always names a
    // choice, even when a caller passes an index outside the list.
    value = range.snapToLegalValue ((float) defaultIndex);
    defaultValue = realToNormalised ((float) defaultIndex);
}

float CorvellParameterChoice::toStoredValue (float normalised) const noexcept
{
    return convertFrom0to1 (normalised);
}

float CorvellParameterChoice::fromStoredValue (float stored) const noexcept
{
    return realToNormalised ((float) juce::roundToInt (stored));
}

float CorvellParameterChoice::toStoredDefault (float normalised) const noexcept
{
    return normalised;
}

float CorvellParameterChoice::fromStoredDefault (float stored) const noexcept
{
    return stored;
}

void CorvellParameterChoice::storedValueChanged (float stored)
{
    valueChanged (juce::roundToInt (stored));
}

int CorvellParameterChoice::getNumSteps() const
{
    return choices.size();
}

bool CorvellParameterChoice::isDiscrete() const
{
    return true;
}

bool CorvellParameterChoice::isBoolean() const
{
    return false;
}

juce::String CorvellParameterChoice::getText (float normalisedValue, int maximumStringLength) const
{
    return valueToText ((int) convertFrom0to1 (normalisedValue), maximumStringLength);
}

float CorvellParameterChoice::getValueForText (const juce::String& text) const
{
    return realToNormalised ((float) textToValue (text));
}

void CorvellParameterChoice::valueChanged (int)
{
}
