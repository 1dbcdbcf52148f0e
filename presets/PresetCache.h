#pragma once

#include "presets/Preset.h"

#include <memory>
#include <string>
#include <vector>

// ".cache" in the preset root: the installed preset list as one line of
// JSON, so that start-up shows the library without opening every preset
// file. The top-level object holds "root_hash" (the tree hash the list
// corresponds to) and "presets", an array of strings, each the one-line JSON
// text of one record: "path" (below the root, "/" between folder names),
// "plugin_id", "author", "author_url", "category", "subcategory", "tags",
// "description", "hash" and "_legacy_".
namespace PresetCache
{
inline constexpr const char* fileName = ".cache";

// Larger files are no cache of ours and are ignored unread; a library of
// tens of thousands of presets stays far below this.
inline constexpr juce::int64 maxBytes = 64 * 1024 * 1024;

struct Contents
{
    juce::String rootHash;
    std::vector<std::shared_ptr<Preset>> presets;
};

// False when there is no usable cache: no such file, one that is no regular
// file, an unreadable or oversized one, text that is not JSON, "presets"
// that is no array, or a file beyond the bounds of any cache of ours (more
// than 64 top-level members, 250,000 records, a record text of 64 KiB or a
// record of 64 members); it is read in one linear pass. A
// record whose path does not name a file below the root (empty, ".", "..",
// absolute) is dropped; any other missing member reads as empty. Records
// are not validated and their files are not opened.
bool read (const juce::File& cacheFile, const juce::File& presetRoot, Contents& contents);

// The text of a cache holding the presets in order (plain ASCII).
std::string toText (const juce::String& rootHash, const std::vector<std::shared_ptr<Preset>>& presets, const juce::File& presetRoot);
} // namespace PresetCache
