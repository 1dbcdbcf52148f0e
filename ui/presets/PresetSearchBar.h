#pragma once

#include "ui/controls/CorvellExitButton.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellOpenPathButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CorvellParameterFloat;
class DelayedLambdaCaller;

// The search field of the preset library: a bank chip on the left, the
// magnifier, the phrase and its clear button in the middle, and a chip per
// active filter with a clear-all button on the right, each group in its own
// box. It holds no filter logic: the library page writes the bank and
// filter values and the two panel flags into it, and it reports text edits
// (250 ms after the last keystroke), chip clicks and the clear buttons.
class PresetSearchBar : public juce::Component,
                        public juce::TextEditor::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void searchBarBanksClicked (PresetSearchBar&) = 0;
        virtual void searchBarTextChanged (PresetSearchBar&) = 0;
        virtual void searchBarFiltersClicked (PresetSearchBar&) = 0;
        virtual void searchBarClearClicked (PresetSearchBar&) = 0;
    };

    // One chip: an icon and a text of at most 10 characters. It takes the
    // clicks, its children none.
    class Filter : public juce::Component
    {
    public:
        Filter (PresetSearchBar* owner, const juce::Path& iconPath, const juce::String& text, bool isBanks,
                CorvellParameterFloat* uiScale);
        ~Filter() override;

        void mouseUp (const juce::MouseEvent&) override;
        void resized() override;

        // The width the chip wants once it has been given a candidate area.
        int getWantedWidth();

        PresetSearchBar* const owner;
        const bool isBanks;
        CorvellParameterFloat* const uiScale;
        CorvellOpenPathButton icon;
        CorvellLabel label;

        JUCE_DECLARE_NON_COPYABLE (Filter)
    };

    // How long the bar waits after a keystroke before it reports the text.
    static constexpr int textChangeDelayMs = 250;

    // The most characters a chip shows of its value.
    static constexpr int maxChipCharacters = 10;

    explicit PresetSearchBar (CorvellParameterFloat* uiScale);
    ~PresetSearchBar() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    // Rebuilds every chip from the values below, then dims, lays out and
    // repaints.
    void updateFilters();

    // Applies `banksOpen` and `filtersOpen` to the parts as alphas.
    void updateDimming();

    void textEditorTextChanged (juce::TextEditor&) override;

    // A keystroke is waiting for its delay to end.
    bool hasPendingTextChange() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    CorvellParameterFloat* const uiScale;

    // Written by the owner, which then calls updateFilters.
    juce::String bankName;
    juce::String category;
    juce::String author;
    juce::StringArray tags;

    std::unique_ptr<Filter> bankFilter;
    CorvellOpenPathButton searchIcon;
    juce::TextEditor textEditor;
    CorvellExitButton clearTextButton;
    // Tags, author, category: laid out right to left in this order.
    std::vector<std::unique_ptr<Filter>> filters;
    CorvellExitButton clearFiltersButton;

    // Written by the owner, which then calls updateDimming and repaints.
    bool banksOpen = false;
    bool filtersOpen = false;

private:
    float scale() const;
    void applyEditorFont();
    void clearTextClicked();

    juce::ListenerList<Listener> listeners;

    // The running text-change delay, or null. It owns itself; the bar only
    // cancels it.
    DelayedLambdaCaller* pendingTextChange = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PresetSearchBar)
};
