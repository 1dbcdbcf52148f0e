/*
 * Builds the preset menu from the store's lists, shows it, and acts on the choice. While building
 * under the state lock, each preset row adds an entry to a vector and takes the vector's new size
 * as its item id. That vector stays with the asynchronous callback, so `menuItemChosen` can turn
 * the returned id back into an entry. It then searches the store afresh for the preset and its
 * list, loads the preset, and changes the navigation list last.
 */
#include "ui/presets/CorvellPresetList.h"

#include "presets/PresetStoreHost.h"
#include "ui/presets/PresetBrowserIcons.h"

#include <algorithm>

namespace
{
using ListKind = CorvellPresetList::ListKind;
using MenuEntry = CorvellPresetList::MenuEntry;

// The submenu is moved in: addCustomItem would copy it, and for a bank or
// author row that copies every row below it again.
void addRow (juce::PopupMenu& menu, int itemId, const juce::String& title,
             std::unique_ptr<juce::PopupMenu::CustomComponent> component, std::unique_ptr<juce::PopupMenu> submenu)
{
    juce::PopupMenu::Item item;
    item.text = title;
    item.itemID = itemId;
    // `release` hands the raw pointer to the item's reference-counted pointer, which owns the
    // component from then on.
    item.customComponent = component.release();
    item.subMenu = std::move (submenu);
    menu.addItem (std::move (item));
}

// What one pass of building needs: the store's state read once, and the
// entries the item ids point at.
struct MenuBuilder
{
    CorvellPresetManager& manager;
    CorvellParameterFloat* uiScale;
    // Points into the store and is only compared by address, so it is meaningful just while the
    // state lock is held.
    const PresetList* navigationList;
    std::shared_ptr<Preset> current;
    std::vector<MenuEntry>& entries;

    // One item per preset of `list`, each naming `entry`'s list and its file.
    std::unique_ptr<juce::PopupMenu> presetSubmenu (const PresetList& list, bool isNavigationList, const MenuEntry& entry)
    {
        auto submenu = std::make_unique<juce::PopupMenu>();

        for (const auto& preset : list)
        {
            // A null slot is skipped before an entry is added, so it uses up no item id.
            if (preset == nullptr)
                continue;

            auto named = entry;
            named.file = preset->file;
            entries.push_back (named);

            const auto name = preset->file.getFileNameWithoutExtension();
            // The size is taken after the push, so the first preset has id 1 and entry 0. Ids run
            // on across all submenus because they share the one vector.
            addRow (*submenu, (int) entries.size(), name,
                    std::make_unique<CorvellPresetList::Item> (name,
                                                               isNavigationList && preset == current,
                                                               ! preset->hash.isEmpty() && manager.favorites.count (preset->hash) > 0,
                                                               uiScale),
                    nullptr);
        }

        return submenu;
    }

    void addList (juce::PopupMenu& menu, const juce::String& name, const PresetList& list, bool isNavigationList,
                  const MenuEntry& entry, const juce::Path& icon)
    {
        auto submenu = presetSubmenu (list, isNavigationList, entry);
        // Rows that open a submenu use id 0, which `menuItemChosen` ignores.
        addRow (menu, 0, name,
                std::make_unique<CorvellPresetList::SubmenuItem> (name, (int) list.size(), isNavigationList,
                                                                  false, uiScale, icon),
                std::move (submenu));
    }

    void addSeparator (juce::PopupMenu& menu)
    {
        // JUCE reserves id 0 for "nothing chosen" and expects another id on an item without a
        // submenu, hence -1; `menuItemChosen` rejects both.
        addRow (menu, -1, {}, std::make_unique<CorvellPresetList::SeparatorItem> (uiScale), nullptr);
    }

    void addTrees (juce::PopupMenu& menu, const std::vector<PresetCategoryTree>& trees, ListKind kind,
                   const char* placeholder, const juce::Path& icon)
    {
        // Returning before the separator avoids a divider with nothing beneath it.
        if (trees.empty())
            return;

        addSeparator (menu);

        for (const auto& tree : trees)
        {
            auto treeMenu = std::make_unique<juce::PopupMenu>();
            int count = 0;
            bool holdsNavigationList = false;

            for (const auto& group : tree.groups)
            {
                // Compares addresses, so the loops must go by reference: the address of a copied
                // group would never match.
                const bool isNavigation = &group.presets == navigationList;
                holdsNavigationList = holdsNavigationList || isNavigation;
                count += (int) group.presets.size();

                MenuEntry entry { kind, tree.name, group.name, {} };
                auto submenu = presetSubmenu (group.presets, isNavigation, entry);
                addRow (*treeMenu, 0, group.name,
                        std::make_unique<CorvellPresetList::SubmenuItem> (group.name, (int) group.presets.size(), isNavigation,
                                                                          group.name.equalsIgnoreCase ("no category"),
                                                                          uiScale, createCategoryIcon()),
                        std::move (submenu));
            }

            // Added after its groups because the row needs their totals: groups of 3 and 5 presets
            // show 8, and the tree is marked if either of them is the navigation list.
            addRow (menu, 0, tree.name,
                    std::make_unique<CorvellPresetList::SubmenuItem> (tree.name, count, holdsNavigationList,
                                                                      tree.name.equalsIgnoreCase (placeholder),
                                                                      uiScale, icon),
                    std::move (treeMenu));
        }
    }
};

const PresetCategoryGroup* findGroup (const std::vector<PresetCategoryGroup>& groups, const juce::String& name)
{
    // Ignores case and returns the first match. The pointer leads into the given vector and lasts
    // only until that vector changes.
    for (const auto& group : groups)
        if (group.name.equalsIgnoreCase (name))
            return &group;

    return nullptr;
}

const PresetCategoryGroup* findTreeGroup (const std::vector<PresetCategoryTree>& trees,
                                          const juce::String& treeName, const juce::String& groupName)
{
    // The first tree with a matching name decides: if it lacks the group, the result is null and
    // later trees are not tried.
    for (const auto& tree : trees)
        if (tree.name.equalsIgnoreCase (treeName))
            return findGroup (tree.groups, groupName);

    return nullptr;
}
} // namespace

juce::PopupMenu CorvellPresetList::buildPresetMenu (std::vector<MenuEntry>& entries)
{
    // Ids are positions in this vector, so leftovers from an earlier build would shift them.
    entries.clear();
    juce::PopupMenu menu;

    // Held until the menu is complete, because the builder walks the store's lists by reference
    // and compares their addresses.
    const juce::ScopedLock sl (manager.processor.getStateLock());

    MenuBuilder builder { manager, uiScale, manager.getNavigationList(), manager.currentPreset, entries };
    const auto* navigation = builder.navigationList;

    // A library row click walks the Filtered list in library order: the
    // same presets, so the Filtered row is the one marked.
    const bool filteredIsNavigation = navigation != nullptr
                                   && (navigation == &manager.menuFilteredPresets || navigation == &manager.filteredPresets);

    // These four lists get a row even when empty, unlike the bank and author sections.
    builder.addList (menu, "All", manager.menuAllPresets, navigation == &manager.menuAllPresets,
                     { ListKind::all, {}, {}, {} }, createSlidersIcon());
    builder.addList (menu, "Favorite", manager.menuFavoritePresets, navigation == &manager.menuFavoritePresets,
                     { ListKind::favorite, {}, {}, {} }, createHeartIcon());
    builder.addList (menu, "Filtered", manager.menuFilteredPresets, filteredIsNavigation,
                     { ListKind::filtered, {}, {}, {} }, createFunnelPath());
    builder.addList (menu, "User", manager.menuUserPresets, navigation == &manager.menuUserPresets,
                     { ListKind::user, {}, {}, {} }, createSlidersIcon());

    builder.addSeparator (menu);

    // Categories have a single level, so they do not go through `addTrees`; `addList` would not do
    // either, as it never sets the italic style for "no category".
    for (const auto& group : manager.categoryGroups)
    {
        const bool isNavigation = &group.presets == navigation;
        auto submenu = builder.presetSubmenu (group.presets, isNavigation, { ListKind::category, {}, group.name, {} });
        addRow (menu, 0, group.name,
                std::make_unique<SubmenuItem> (group.name, (int) group.presets.size(), isNavigation,
                                               group.name.equalsIgnoreCase ("no category"), uiScale,
                                               createCategoryIcon()),
                std::move (submenu));
    }

    builder.addTrees (menu, manager.bankTrees, ListKind::bankCategory, "no bank", createBankIcon());
    builder.addTrees (menu, manager.authorTrees, ListKind::authorCategory, "unknown", createPersonIcon());

    return menu;
}

void CorvellPresetList::showPresetMenu()
{
    auto entries = std::make_shared<std::vector<MenuEntry>>();
    auto menu = buildPresetMenu (*entries);
    // The menu opens in a window of its own and would not inherit this component's look-and-feel.
    menu.setLookAndFeel (&getLookAndFeel());

    // No modal loop: it would stall the host's window. The entries travel
    // with the callback; the list itself may be gone when it runs.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safeThis = juce::Component::SafePointer<CorvellPresetList> (this), entries] (int result)
                        {
                            // The safe pointer turns null when the component is deleted, so a late
                            // callback does nothing.
                            if (auto* list = safeThis.getComponent())
                                list->menuItemChosen (result, *entries);
                        });
}

PresetList* CorvellPresetList::findList (const MenuEntry& entry) const
{
    // The fixed lists are members of the manager and always resolve. The other kinds are searched
    // by name and give null when a rescan has removed the group.
    switch (entry.kind)
    {
        case ListKind::all:      return &manager.menuAllPresets;
        case ListKind::favorite: return &manager.menuFavoritePresets;
        case ListKind::filtered: return &manager.menuFilteredPresets;
        case ListKind::user:     return &manager.menuUserPresets;
        case ListKind::category:
        {
            const auto* group = findGroup (manager.categoryGroups, entry.groupName);
            // The finders return const pointers, while the navigation list is set from a mutable
            // one; the cast undoes only the const they added.
            return group != nullptr ? const_cast<PresetList*> (&group->presets) : nullptr;
        }
        case ListKind::bankCategory:
        case ListKind::authorCategory:
        {
            const auto& trees = entry.kind == ListKind::bankCategory ? manager.bankTrees : manager.authorTrees;
            const auto* group = findTreeGroup (trees, entry.treeName, entry.groupName);
            return group != nullptr ? const_cast<PresetList*> (&group->presets) : nullptr;
        }
    }

    return nullptr;
}

void CorvellPresetList::menuItemChosen (int result, const std::vector<MenuEntry>& entries)
{
    // Covers a dismissed menu (0), a separator's id and anything beyond the entries, so the
    // subtraction below stays in range: result 3 reads entry 2.
    if (result <= 0 || result > (int) entries.size())
        return;

    const auto& entry = entries[(size_t) result - 1];

    // The store may have replaced every list while the menu was open: find
    // the preset's current record and the list again, and hold the lock so
    // nothing replaces them before the store has taken both.
    const juce::ScopedLock sl (manager.processor.getStateLock());

    const auto byFile = [&entry] (const std::shared_ptr<Preset>& preset)
    { return preset != nullptr && preset->file == entry.file; };

    // Searches all presets and not the entry's list, so a preset that has meanwhile left that
    // list, for instance by losing its favourite mark, still loads.
    const auto found = std::find_if (manager.allPresets.begin(), manager.allPresets.end(), byFile);

    // The file is no longer in the store: the current preset and the navigation list both stay as
    // they were.
    if (found == manager.allPresets.end())
        return;

    // Copies the shared pointer out, because loading may lead to the lists being rebuilt, which
    // would invalidate the iterator. The copy is also what the list is searched for afterwards.
    const auto preset = *found;
    manager.loadPreset (preset, true, true);

    // Loading told the listeners; one of them may have rebuilt the groups.
    if (auto* list = findList (entry))
        if (std::find (list->begin(), list->end(), preset) != list->end())
            manager.setNavigationList (*list);
}
