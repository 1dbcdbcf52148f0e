#pragma once

#include "presets/Preset.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

// The records the preset store hands the preset browser, and the parts of
// the store pass between them. The store names each of them again as one of
// its own (CorvellPresetManager::Bank, ::Filters, ...), which is how the
// browser knows them.

// Presets shared between lists: every list holds the same records.
using PresetList = std::vector<std::shared_ptr<Preset>>;

// The presets of one first-level folder of the preset root.
struct PresetBank
{
    juce::String name;    // folder name, or "no bank" for presets in the root
    juce::Image artwork;  // null for "Factory", "User" and folders without one
    int presetCount = 0;
};

// Presets of one category, and categories of one bank or author, as the
// preset list's menu shows them.
struct PresetCategoryGroup
{
    juce::String name;
    PresetList presets;
};

struct PresetCategoryTree
{
    juce::String name;
    std::vector<PresetCategoryGroup> groups;
};

// Key of the library order: the preset name (file name without extension),
// its category, its author, or its bank folder.
enum class PresetSortKey : juce::int32
{
    byName = 0,
    byCategory = 1,
    byAuthor = 2,
    byBank = 3
};

// What the library page narrows the presets by. Saved with the plug-in state
// as one line of JSON under "preset_filters".
struct PresetFilters
{
    juce::String prefix;            // bank folder relative to the root; empty: every bank
    bool includeSubfolders = true;  // the prefix also admits folders below it
    juce::String phrase;            // search text, one substring
    juce::String category;          // empty: any
    juce::String author;            // empty: any
    juce::StringArray tags;         // a preset must carry all of them
    bool favoritesOnly = false;
};

// One chip of the library page: how many presets carry the value, and how
// many of those pass the other filters.
struct PresetFilterOption
{
    juce::String name;
    int totalCount = 0;
    int matchingCount = 0;
};
