#pragma once

#include "presets/PresetLists.h"

// The filter state as the plug-in state keeps it: one line of JSON under
// "preset_filters" in the per-instance property set, with "prefix",
// "include_subfolders", "phrase", "category", "author", "tags" and
// "favorites_only", in that order.
namespace PresetFilterRecord
{
juce::String toText (const PresetFilters& filters);

// A missing key keeps that field's default; a text that is no JSON object
// (or is longer than any record of ours) gives the defaults; tags that are no
// texts are taken in their text form.
PresetFilters fromText (const juce::String& text);
} // namespace PresetFilterRecord
