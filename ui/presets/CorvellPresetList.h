#pragma once

#include "presets/CorvellPresetManager.h"
#include "ui/controls/CorvellClosedPathButton.h"
#include "ui/controls/CorvellOpenPathButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CorvellParameterFloat;

// The preset bar's name field: the current preset's name (italic while the
// settings differ from it), a heart that marks and toggles it as a
// favourite, or an asterisk while it is modified. A press opens the preset
// menu, which reaches every preset through the store's lists and groups;
// a choice loads the preset and makes its list the one previous/next walk.
//
// The menu holds no pointer into the store: a scan that completes while it
// is open replaces every list. Each entry names its list by kind and names
// and its preset by file, and both are looked up again in the store's
// current lists when the menu returns.
class CorvellPresetList : public juce::Label,
                          public CorvellPresetManager::Listener
{
public:
    CorvellPresetList (CorvellPresetManager& manager, CorvellParameterFloat* uiScale);
    ~CorvellPresetList() override;

    void updatePresetName();
    void updateIndicators();

    // CorvellPresetManager::Listener.
    void presetManagerFavoritesChanged (CorvellPresetManager&) override;
    void presetManagerCurrentPresetChanged (CorvellPresetManager&) override;
    void presetManagerModifiedChanged (CorvellPresetManager&) override;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;

    // Which of the store's lists an entry came from.
    enum class ListKind
    {
        all,
        favorite,
        filtered,
        user,
        category,       // groupName
        bankCategory,   // treeName, groupName
        authorCategory  // treeName, groupName
    };

    // One choosable row of the menu; entry k belongs to item id k + 1.
    struct MenuEntry
    {
        ListKind kind = ListKind::all;
        juce::String treeName;
        juce::String groupName;
        juce::File file;
    };

    // Builds the whole menu from the store under its state lock, filling
    // `entries`. Message thread.
    juce::PopupMenu buildPresetMenu (std::vector<MenuEntry>& entries);

    // Builds the menu and shows it without a modal loop; the choice is
    // handled by menuItemChosen, unless this list has gone by then.
    void showPresetMenu();

    // What the menu's result does: 0 nothing; otherwise the entry's preset,
    // found again by file among the store's current presets, is loaded, and
    // its list, found again by kind and names, becomes the navigation list
    // when it still lists the preset.
    void menuItemChosen (int result, const std::vector<MenuEntry>& entries);

    // The store's current list an entry names, or null when it has gone.
    // Call under the state lock.
    PresetList* findList (const MenuEntry& entry) const;

    class Item : public juce::PopupMenu::CustomComponent
    {
    public:
        Item (const juce::String& name, bool isCurrent, bool isFavorite, CorvellParameterFloat* uiScale);
        ~Item() override;

        void paint (juce::Graphics&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void resized() override;

        const juce::String name;
        const bool isCurrent;
        const bool isFavorite;
        CorvellParameterFloat* const uiScale;
        // Only favourites have one: a menu holds tens of thousands of rows.
        std::unique_ptr<CorvellClosedPathButton> heart;

    private:
        juce::Font rowFont() const;
    };

    class SubmenuItem : public juce::PopupMenu::CustomComponent
    {
    public:
        SubmenuItem (const juce::String& name, int count, bool isNavigationList, bool italic,
                     CorvellParameterFloat* uiScale, const juce::Path& iconPath);
        ~SubmenuItem() override;

        void paint (juce::Graphics&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void resized() override;

        const juce::String name;
        const int count;
        const bool isNavigationList;
        const bool italic;
        CorvellParameterFloat* const uiScale;
        CorvellOpenPathButton icon;
    };

    class SeparatorItem : public juce::PopupMenu::CustomComponent
    {
    public:
        explicit SeparatorItem (CorvellParameterFloat* uiScale);
        ~SeparatorItem() override;

        void paint (juce::Graphics&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;

        CorvellParameterFloat* const uiScale;
    };

    // The modified mark and the menu's Filtered icon.
    static juce::Path createAsteriskPath();
    static juce::Path createFunnelPath();

    CorvellPresetManager& manager;
    CorvellParameterFloat* const uiScale;
    CorvellClosedPathButton favoriteButton;
    CorvellClosedPathButton modifiedMark;

    // Whether the name shows the "no preset selected" placeholder.
    bool showsPlaceholder = false;

private:
    float scale() const;
    void applyTextColour();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellPresetList)
};
