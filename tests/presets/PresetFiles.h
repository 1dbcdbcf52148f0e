#pragma once

// Writing preset files as a user's library holds them, for tests that scan
// real folders (the store's, the browser's, the Standalone program's).

#include <juce_core/juce_core.h>

namespace presettest
{
// A current-format preset file holding a state of its own (the gain makes
// its identity hash differ from every other file's).
inline void writePreset (const juce::File& root, const juce::String& relativePath, float gain,
                         const juce::String& author = {}, const juce::String& category = {},
                         const juce::StringArray& tags = {}, const juce::String& description = {},
                         const juce::String& authorUrl = {})
{
    auto creator = std::make_unique<juce::DynamicObject>();

    if (author.isNotEmpty())
        creator->setProperty ("author", author);

    if (description.isNotEmpty())
        creator->setProperty ("description", description);

    if (authorUrl.isNotEmpty())
        creator->setProperty ("author_url", authorUrl);

    if (category.isNotEmpty())
        creator->setProperty ("category", category);

    if (! tags.isEmpty())
        creator->setProperty ("tags", juce::var (tags));

    auto state = std::make_unique<juce::DynamicObject>();
    state->setProperty ("plugin_id", "zstl");
    state->setProperty ("gainDB", gain);

    auto json = std::make_unique<juce::DynamicObject>();
    json->setProperty ("preset_version", "1.0.0");
    json->setProperty ("processor_state", juce::var (state.release()));
    json->setProperty ("creator", juce::var (creator.release()));

    const auto file = root.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::JSON::toString (juce::var (json.release())), false, false, nullptr);
}
} // namespace presettest
