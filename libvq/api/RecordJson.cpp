/*
 * Reads fields out of parsed JSON, relying on juce::var giving a void value for a missing key or a
 * non-object.
 */
#include "libvq/api/RecordJson.h"

namespace vq
{
juce::String textField (const juce::var& json, const juce::Identifier& key)
{
    return json[key].toString();
}

int intField (const juce::var& json, const juce::Identifier& key)
{
    return (int) json[key];
}

std::optional<int> optionalIntField (const juce::var& json, const juce::Identifier& key)
{
    // Asks the object itself, because json[key] is void for a missing key and a null alike.
    if (auto* object = json.getDynamicObject(); object != nullptr && object->hasProperty (key))
        return (int) object->getProperty (key);

    return std::nullopt;
}

std::vector<juce::String> textListField (const juce::var& json, const juce::Identifier& key, const char* malformedMessage)
{
    const auto value = json[key];
    std::vector<juce::String> texts;

    // Must precede the list check, since getArray is null for void too.
    if (value.isVoid())
        return texts;

    auto* list = value.getArray();

    if (list == nullptr)
        throw DecodeError (malformedMessage);

    texts.reserve ((size_t) list->size());

    for (const auto& element : *list)
        texts.push_back (element.toString());

    return texts;
}
} // namespace vq
