/*
 * Builds the parameter object for one table row, picking the class by the row's kind and passing
 * ownership to the caller.
 */
#include "processor/parameters/ParameterDefinition.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"

std::unique_ptr<CorvellParameter> ParameterDefinition::create (const juce::String& prefix) const
{
    const juce::ParameterID parameterId { prefix + id, 1 };
    // Without a prefix the name is used alone, which avoids a leading space.
    const auto parameterName = prefix.isEmpty() ? juce::String (name) : prefix + " " + name;

    switch (kind)
    {
        case Kind::floatValue:
            return std::make_unique<CorvellParameterFloat> (parameterId, parameterName, minimum, maximum, defaultValue, label, skew);

        case Kind::boolValue:
            return std::make_unique<CorvellParameterBool> (parameterId, parameterName, defaultValue >= 0.5f);

        case Kind::choiceValue:
            // The string array makes its own copies of the texts.
            return std::make_unique<CorvellParameterChoice> (parameterId, parameterName,
                                                             juce::StringArray (choices.data(), (int) choices.size()),
                                                             (int) defaultValue);
    }

    // Reached only if kind holds none of the listed values; the caller then gets null.
    return nullptr;
}
