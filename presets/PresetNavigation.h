#pragma once

#include "presets/PresetLists.h"

// Which of the store's lists previous/next walk. The list is kept by identity
// rather than by address: the group lists are replaced whenever the browser
// groups are rebuilt, and an address into them would then point at freed
// memory. A group is found again by its names (ignoring case, as the rebuild
// merges them); a group that no longer exists gives the All menu list.
class PresetNavigation
{
public:
    // The store's own lists, which are the only lists navigation may name.
    struct Lists
    {
        PresetList& allPresets;
        PresetList& filteredPresets;
        PresetList& menuAllPresets;
        PresetList& menuFavoritePresets;
        PresetList& menuFilteredPresets;
        PresetList& menuUserPresets;
        std::vector<PresetCategoryGroup>& categoryGroups;
        std::vector<PresetCategoryTree>& bankTrees;
        std::vector<PresetCategoryTree>& authorTrees;
    };

    // Remembers which of `lists` the list is. A list that is none of them (a
    // copy, a list that has gone) is not remembered: the All menu list is
    // taken instead.
    void set (const PresetList& list, const Lists& lists);

    // The list, or null when none was set.
    PresetList* get (const Lists& lists) const;

private:
    enum class Kind
    {
        none,
        allPresets,
        filteredPresets,
        menuAllPresets,
        menuFavoritePresets,
        menuFilteredPresets,
        menuUserPresets,
        categoryGroup,
        bankTreeGroup,
        authorTreeGroup
    };

    Kind kind = Kind::none;
    juce::String treeName;  // bank or author of a tree group
    juce::String groupName; // category of a group
};
