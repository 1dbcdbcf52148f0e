#pragma once

#include "presets/PresetLists.h"

#include <memory>
#include <vector>

// Banks are the first-level folders of the preset root. "Factory" and "User"
// are always there, even empty; presets lying in the root itself make the
// bank "no bank".
namespace PresetBanks
{
inline constexpr char factoryBankName[] = "Factory";
inline constexpr char userBankName[] = "User";
inline constexpr char noBankName[] = "no bank";

// The first folder of a path below the root ("/" between folders); empty for
// a path without a folder.
juce::String nameOfRelativePath (const juce::String& relativePath);

// The first folder of the file's path below the root; empty for a file lying
// in the root itself.
juce::String nameOf (const juce::File& presetFile, const juce::File& root);

// "Factory", "User", then every other bank in order of its first preset,
// with its preset count and its artwork. Bank names are told apart by case:
// a folder "user" is a bank of its own beside "User".
std::vector<std::shared_ptr<PresetBank>> collect (const PresetList& presets, const juce::File& root);
} // namespace PresetBanks
