#pragma once

#include "presets/PresetLists.h"

#include <unordered_set>

// The favourite presets, kept by identity hash in ".favorites" in the preset
// root (one hash per line, CR LF), and the featured authors of ".featured"
// beside it. Both files lie where anybody can write: a missing, oversized or
// unreadable file reads as an empty set.
namespace PresetFavorites
{
using HashSet = std::unordered_set<juce::String>;

inline constexpr char fileName[] = ".favorites";
inline constexpr char featuredFileName[] = ".featured";

// Every line of ".favorites", the empty one included.
HashSet read (const juce::File& presetRoot);

// Writes the set sorted, so that the file stays the same from one write to
// the next. Failures are ignored.
void write (const juce::File& presetRoot, const HashSet& favorites);

// The non-empty lines of ".featured", lower-cased.
HashSet readFeaturedAuthors (const juce::File& presetRoot);

// Drops the favourites whose presets are known to be gone: a hash that no
// installed preset carries, and whose presets in `previous` (the lists before
// a scan) all lay in folders the scan listed (`foldersRead`, full paths). A
// folder that was missing (an unmounted drive, a moved bank) says nothing
// about its presets, and a hash nothing says anything about stays.
void prune (HashSet& favorites, const PresetList& installed, const PresetList& previous, const HashSet& foldersRead);
} // namespace PresetFavorites
