/*
 * Rebuilds a schema tree in a fixed key order without its documentation keys, then digests the
 * JSON text of the result. One recursive function does the reduction, its flag telling schemas
 * from maps of property names. The digest relies on that order, since the JSON writer emits
 * properties as they were inserted.
 */
#include "libvq/assistant/CanonicalSchema.h"

#include <xxhash.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace
{
bool isDocumentationKey (const juce::String& key)
{
    return key == "description" || key == "title" || key == "default" || key == "units";
}
} // namespace

juce::var getCanonicalSchema (const juce::var& schema, bool isPropertyMap)
{
    auto* object = schema.getDynamicObject();

    if (object == nullptr)
        return schema;

    // Read in this first pass because in sorted order "items" and "properties" come before "type",
    // and the second pass needs the type there.
    juce::String type;
    juce::StringArray keys;

    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();

        if (key == "type")
            type = property.value.toString();

        if (! isDocumentationKey (key))
            keys.add (key);
    }

    // By character code: juce::String's own comparison, not the locale's.
    std::sort (keys.begin(), keys.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

    auto* canonical = new juce::DynamicObject();
    const juce::var result (canonical);

    for (const auto& key : keys)
    {
        const auto& value = object->getProperty (key);

        // The keys here are parameter names, so one called "items" or "anyOf" is not taken for a
        // schema keyword.
        if (isPropertyMap)
        {
            canonical->setProperty (key, getCanonicalSchema (value, false));
        }
        else if (key == "anyOf" && value.isArray())
        {
            juce::Array<juce::var> elements;

            for (const auto& element : *value.getArray())
                elements.add (getCanonicalSchema (element, false));

            canonical->setProperty (key, elements);
        }
        else if (type == "array" && key == "items")
        {
            canonical->setProperty (key, getCanonicalSchema (value, false));
        }
        else if (type == "object" && key == "properties")
        {
            canonical->setProperty (key, getCanonicalSchema (value, true));
        }
        else
        {
            canonical->setProperty (key, value);
        }
    }

    return result;
}

namespace vq
{
juce::String computeSchemaHash (const juce::var& schema)
{
    const auto text = juce::JSON::toString (getCanonicalSchema (schema, false), true, 3);
    const auto hash = XXH3_128bits (text.toRawUTF8(), text.getNumBytesAsUTF8());

    // Room for two halves of up to 16 digits and the terminator. Halves of 0x1 and 0xab give
    // "1ab", so the text can be shorter than 32 digits.
    char digits[2 * 16 + 1] {};
    std::snprintf (digits, sizeof (digits), "%" PRIx64 "%" PRIx64, (std::uint64_t) hash.high64, (std::uint64_t) hash.low64);
    return digits;
}
} // namespace vq
