/*
 * Remembers which list previous/next walk as a kind plus, for group lists, names, and turns that
 * back into a list on request. set() recognises the list by its address among the store's lists;
 * get() resolves kind and names against the lists as they are at that moment, so the answer
 * survives a rebuild of the groups.
 */
#include "presets/PresetNavigation.h"

#include <utility>

namespace
{
// The result points into `groups`, so it must not be kept across a rebuild.
PresetList* findGroup (std::vector<PresetCategoryGroup>& groups, const juce::String& name)
{
    for (auto& group : groups)
        if (group.name.equalsIgnoreCase (name))
            return &group.presets;

    return nullptr;
}

// The first tree with a matching name decides: if it lacks the group, later trees are not
// searched.
PresetList* findTreeGroup (std::vector<PresetCategoryTree>& trees, const juce::String& treeName, const juce::String& groupName)
{
    for (auto& tree : trees)
        if (tree.name.equalsIgnoreCase (treeName))
            return findGroup (tree.groups, groupName);

    return nullptr;
}
} // namespace

void PresetNavigation::set (const PresetList& list, const Lists& lists)
{
    const std::pair<const PresetList*, Kind> ownLists[] = {
        { &lists.allPresets, Kind::allPresets },
        { &lists.filteredPresets, Kind::filteredPresets },
        { &lists.menuAllPresets, Kind::menuAllPresets },
        { &lists.menuFavoritePresets, Kind::menuFavoritePresets },
        { &lists.menuFilteredPresets, Kind::menuFilteredPresets },
        { &lists.menuUserPresets, Kind::menuUserPresets },
    };

    treeName = {};
    groupName = {};

    for (const auto& [address, listKind] : ownLists)
    {
        // Addresses are compared, not contents: two lists holding the same presets stay distinct.
        if (address == &list)
        {
            kind = listKind;
            return;
        }
    }

    for (const auto& group : lists.categoryGroups)
    {
        if (&group.presets == &list)
        {
            kind = Kind::categoryGroup;
            groupName = group.name;
            return;
        }
    }

    // A bank and an author may share a name, so the kind records which trees to search: group
    // "Bass" under author "Ann" becomes authorTreeGroup, "Ann", "Bass".
    for (auto [trees, treeKind] : { std::pair { &lists.bankTrees, Kind::bankTreeGroup }, std::pair { &lists.authorTrees, Kind::authorTreeGroup } })
    {
        for (const auto& tree : *trees)
        {
            for (const auto& group : tree.groups)
            {
                if (&group.presets == &list)
                {
                    kind = treeKind;
                    treeName = tree.name;
                    groupName = group.name;
                    return;
                }
            }
        }
    }

    // Not one of ours: remembering its address would leave previous/next
    // walking whatever lives there later.
    jassertfalse;
    kind = Kind::menuAllPresets;
}

PresetList* PresetNavigation::get (const Lists& lists) const
{
    PresetList* found = nullptr;

    switch (kind)
    {
        case Kind::none:                return nullptr;
        case Kind::allPresets:          return &lists.allPresets;
        case Kind::filteredPresets:     return &lists.filteredPresets;
        case Kind::menuAllPresets:      return &lists.menuAllPresets;
        case Kind::menuFavoritePresets: return &lists.menuFavoritePresets;
        case Kind::menuFilteredPresets: return &lists.menuFilteredPresets;
        case Kind::menuUserPresets:     return &lists.menuUserPresets;
        case Kind::categoryGroup:       found = findGroup (lists.categoryGroups, groupName); break;
        case Kind::bankTreeGroup:       found = findTreeGroup (lists.bankTrees, treeName, groupName); break;
        case Kind::authorTreeGroup:     found = findTreeGroup (lists.authorTrees, treeName, groupName); break;
    }

    // Null only when a group's names no longer match: after a rebuild "Bass" still finds "bass",
    // but with no such group the All menu list is returned.
    return found != nullptr ? found : &lists.menuAllPresets;
}
