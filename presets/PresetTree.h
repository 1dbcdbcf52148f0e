#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <unordered_set>
#include <vector>

// The preset folder tree as the store sees it: which files are presets,
// which of them stay out of the lists, how the tree is walked, and the change
// hash of the presets' names and places. Any thread; no shared state.
namespace PresetTree
{
// The extensions of current and legacy preset files, and the folder below
// the root that holds the store's default preset.
inline constexpr char currentExtension[] = ".crv";
inline constexpr char legacyExtension[] = ".wick";
inline constexpr char defaultFolderName[] = ".default";

// ".crv" or ".wick", in any letter case.
bool isPresetFileName (const juce::String& name);

// Paths below the root that hold the store's own files (".default") or
// presets the user put aside ("Unused Presets"). Compared as plain prefixes
// of the path, so "Unused Presets Old/x.crv" and a root file ".defaults.crv"
// are left out too.
bool isExcludedPath (const juce::String& relativePath);

// The file's path below the root, with "/" between folder names.
juce::String relativePath (const juce::File& file, const juce::File& root);

// Calls `onFile` with every preset file below the root and its relative
// path, depth-first: the entries of each folder in the order the file
// system lists them, a subfolder entered where it is listed, hidden files
// and folders included, excluded paths included (callers decide). Links are
// followed only to what lies inside the root (the walk reads nothing
// outside it), and never into a folder that is being walked above, so a
// link pointing back up cannot make the walk endless. `stop`, when
// given, is checked before every entry; the walk then returns false.
// `foldersRead`, when given, receives the full path of every folder that
// could be listed.
bool walk (const juce::File& root,
           const std::atomic<bool>* stop,
           const std::function<void (const juce::File& file, const juce::String& relativePath)>& onFile,
           std::unordered_set<juce::String>* foldersRead = nullptr);

// The change hash of the tree (see computePresetTreeHash), or an empty text
// when `stop` ended the walk.
juce::String hash (const juce::File& root, const std::atomic<bool>* stop);

// The same hash from the relative paths of the tree's presets that are not
// excluded, in any order: for a caller that has just walked the tree.
juce::String hashOfPaths (std::vector<juce::String> relativePaths);
} // namespace PresetTree

// The change hash of a preset folder tree: it depends only on the names and
// places of the preset files below the root, never on their contents, and
// reads directory entries only. A cache whose "root_hash" equals it still
// lists the folder as it is. "2d06800538d394c2" (XXH3 of nothing) for a tree
// without presets; the file's own name for a single preset in the root.
juce::String computePresetTreeHash (const juce::File& presetRoot);
