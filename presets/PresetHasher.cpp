#include "presets/Preset.h"

#include "platform/JsonWriter.h"

#include <algorithm>
#include <vector>

juce::MemoryBlock Preset::Hasher::canonicalStateText (const juce::var& state)
{
    // Only the top level is sorted: the processor writes its members in its
    // own order, which may differ between versions, while nested values are
    // hashed as they stand.
    auto sorted = juce::var (new juce::DynamicObject());

    if (auto* object = state.getDynamicObject())
    {
        const auto& properties = object->getProperties();

        std::vector<juce::Identifier> names;
        names.reserve ((size_t) properties.size());

        for (const auto& property : properties)
            names.push_back (property.name);

        std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
                   { return a.toString().compare (b.toString()) < 0; });

        for (const auto& name : names)
            sorted.getDynamicObject()->setProperty (name, properties[name]);
    }

    const auto text = JsonWriter::toText (sorted, true);
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
