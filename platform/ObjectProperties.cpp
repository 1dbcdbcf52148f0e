/*
 * Looks up, sets and flattens properties of a JSON object held in a juce::var, and turns loose
 * values into numbers. The object functions take any kind of value, since a var without a
 * DynamicObject yields a null pointer and then the fallback, no change or an empty result.
 */
#include "platform/ObjectProperties.h"

#include "platform/BoundedJson.h"

juce::var getObjectProperty (const juce::var& object, const juce::String& name, const juce::var& fallback)
{
    // An empty name is no valid identifier, and no object can hold it.
    if (auto* dynamicObject = object.getDynamicObject(); dynamicObject != nullptr && name.isNotEmpty())
    {
        const juce::Identifier id (name);

        if (dynamicObject->hasProperty (id))
            return dynamicObject->getProperty (id);
    }

    return fallback;
}

void setObjectProperty (juce::var& object, const juce::String& name, const juce::var& value)
{
    if (auto* dynamicObject = object.getDynamicObject(); dynamicObject != nullptr && name.isNotEmpty())
        dynamicObject->setProperty (name, value);
}

namespace
{
// The prefix is replaced at each level, not extended, and every level writes into the same result.
// From {"a": 1, "b": {"a": 2}} the outer value has an empty prefix and becomes "a", the inner one
// becomes "ba".
void flattenInto (juce::DynamicObject& result, juce::DynamicObject& source, const juce::String& prefix)
{
    for (const auto& property : source.getProperties())
    {
        if (auto* nested = property.value.getDynamicObject())
            flattenInto (result, *nested, property.name.toString());
        else
            result.setProperty (prefix + property.name.toString(), property.value);
    }
}
} // namespace

juce::var flattenObject (const juce::var& object)
{
    auto result = juce::var (new juce::DynamicObject());

    if (auto* source = object.getDynamicObject())
        flattenInto (*result.getDynamicObject(), *source, {});

    return result;
}

double numberOf (const juce::var& value)
{
    if (value.isString())
        return BoundedJson::readNumber (value.toString());

    return static_cast<double> (value);
}
