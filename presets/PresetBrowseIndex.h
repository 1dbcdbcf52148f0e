#pragma once

#include "presets/PresetLists.h"

#include <memory>
#include <unordered_set>
#include <vector>

// The browsing work on the installed list: the filter pass with its option
// counts, the library order and the preset menu's lists and groups. It keeps
// per-preset texts, natural-order ranks and case-folded values of the
// installed list, rebuilt only when that list (or a preset's file) changes,
// so that filtering, sorting and grouping need no string work per call; the
// answers are exactly those of the plain text comparisons.
//
// Holds no lock: the store calls it under the processor's state lock, from
// whichever thread is browsing or restoring the plug-in state.
class PresetBrowseIndex
{
public:
    using HashSet = std::unordered_set<juce::String>;

    // What the filters let through of the installed list, in its order, and
    // the library page's chips with their counts.
    struct FilterResult
    {
        PresetList filteredPresets;
        std::vector<PresetFilterOption> categoryOptions;
        std::vector<PresetFilterOption> authorOptions;
        std::vector<PresetFilterOption> tagOptions;
    };

    // The preset menu's lists and groups, each in its order.
    struct Groups
    {
        PresetList menuAllPresets;
        PresetList menuFavoritePresets;
        PresetList menuFilteredPresets;
        PresetList menuUserPresets;
        std::vector<PresetCategoryGroup> categoryGroups;
        std::vector<PresetCategoryTree> bankTrees;
        std::vector<PresetCategoryTree> authorTrees;
    };

    explicit PresetBrowseIndex (const juce::File& presetRoot);
    ~PresetBrowseIndex();

    // `allPresets` is the installed list each time; the index follows it.
    FilterResult filter (const PresetList& allPresets, const PresetFilters& filters, const HashSet& favorites);

    // Puts `filteredPresets` (normally the list the last filter pass gave) in
    // library order.
    void sort (const PresetList& allPresets, PresetList& filteredPresets, PresetSortKey key,
               bool favoritesFirst, bool descending, const HashSet& favorites);

    Groups group (const PresetList& allPresets, const PresetList& filteredPresets,
                  const HashSet& favorites, const HashSet& featuredAuthors);

    // The two orders as plain less-than relations on one key text and the
    // favourite mark of each side. Both are strict weak orderings.
    // Library order: favourites first when asked, an empty key last
    // (ascending) or first (descending), then natural order ignoring case.
    static bool isBeforeInLibraryOrder (const juce::String& keyA, bool favoriteA,
                                        const juce::String& keyB, bool favoriteB,
                                        bool favoritesFirst, bool descending);
    // Menu order: favourites first, then names in natural order ignoring case.
    static bool isBeforeInMenuOrder (const juce::String& nameA, bool favoriteA,
                                     const juce::String& nameB, bool favoriteB);

private:
    struct Index;

    Index& indexOf (const PresetList& allPresets);

    const juce::File root;
    std::unique_ptr<Index> indexData;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowseIndex)
};
