/*
 * Converts the browser's filters to one line of JSON and back. Both directions take their keys
 * from the constants below, so changing one makes records saved under the old key read as if the
 * field were missing. Reading starts from default filters and fills in what the record holds.
 */
#include "presets/PresetFilterRecord.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"

namespace PresetFilterRecord
{
namespace
{
constexpr const char* prefixKey = "prefix";
constexpr const char* includeSubfoldersKey = "include_subfolders";
constexpr const char* phraseKey = "phrase";
constexpr const char* categoryKey = "category";
constexpr const char* authorKey = "author";
constexpr const char* tagsKey = "tags";
constexpr const char* favoritesOnlyKey = "favorites_only";

// A saved filter record is a few hundred bytes; a host state carrying more
// than this under the key is not ours.
constexpr int maxRecordLength = 1 << 20;
} // namespace

juce::String toText (const PresetFilters& filters)
{
    // The var holds a reference to the object, so the raw pointer is good only while `record`
    // lives.
    auto* object = new juce::DynamicObject();
    const juce::var record (object);

    juce::Array<juce::var> tags;

    for (const auto& tag : filters.tags)
        tags.add (tag);

    object->setProperty (prefixKey, filters.prefix);
    object->setProperty (includeSubfoldersKey, filters.includeSubfolders);
    object->setProperty (phraseKey, filters.phrase);
    object->setProperty (categoryKey, filters.category);
    object->setProperty (authorKey, filters.author);
    object->setProperty (tagsKey, tags);
    object->setProperty (favoritesOnlyKey, filters.favoritesOnly);

    return JsonWriter::toText (record, true);
}

PresetFilters fromText (const juce::String& text)
{
    PresetFilters filters;

    // The limit counts characters, not bytes. Longer text is not parsed: the empty var has no
    // object, so the defaults are returned.
    const auto parsed = text.length() <= maxRecordLength ? BoundedJson::parse (text) : juce::var();

    if (auto* object = parsed.getDynamicObject())
    {
        auto textOf = [object] (const char* key) { return object->hasProperty (key) ? object->getProperty (key).toString() : juce::String(); };
        // The fallbacks passed below must match the initialisers in PresetFilters, or a record
        // lacking a key would differ from an unreadable one.
        auto flag = [object] (const char* key, bool fallback) { return object->hasProperty (key) ? (bool) object->getProperty (key) : fallback; };

        filters.prefix = textOf (prefixKey);
        filters.includeSubfolders = flag (includeSubfoldersKey, true);
        filters.phrase = textOf (phraseKey);
        filters.category = textOf (categoryKey);
        filters.author = textOf (authorKey);
        filters.favoritesOnly = flag (favoritesOnlyKey, false);

        // A missing or non-array value gives null here and leaves the tags empty.
        if (auto* tags = object->getProperty (tagsKey).getArray())
            for (const auto& tag : *tags)
                filters.tags.add (tag.toString());
    }

    return filters;
}
} // namespace PresetFilterRecord
