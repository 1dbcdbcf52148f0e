#pragma once

#include "presets/CorvellPresetManager.h"
#include "ui/controls/AdjustableTableHeader.h"
#include "ui/controls/CorvellExitButton.h"
#include "ui/controls/CorvellHyperlinkLabel.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellOpenPathButton.h"
#include "ui/controls/CorvellPage.h"
#include "ui/controls/CorvellTextEditor.h"
#include "ui/controls/FilledButton.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/presets/CorvellPresetComponent.h"
#include "ui/presets/PresetSearchBar.h"
#include "ui/presets/PreviewSummary.h"
#include "ui/presets/TagBag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CorvellAudioProcessor;
class CorvellParameterBool;
class CorvellParameterFloat;
class ManagedTimerSource;

// The editor page on which the user browses the whole preset library: the
// search strip, an upper panel showing the current preset's preview, the
// bank tiles or the filter chips, and the sortable list of matching presets
// below; its navigation component carries IMPORT, RESCAN, the scan status,
// ACTIVE and the exit button. Everything it shows is
// read from the preset store on the store's notifications; everything the
// user does goes to the store, which answers with a notification.
//
// Message thread only. The store's lists and current preset are copied
// under the processor's state lock; the sections then work on their copies.
class PresetLibraryPage : public CorvellPage,
                          public CorvellPresetManager::Listener,
                          public TagBag::Listener,
                          public juce::Button::Listener,
                          public CorvellPresetComponent::Listener,
                          public AdjustableTableHeader::Listener,
                          public PresetSearchBar::Listener,
                          public juce::KeyListener
{
public:
    enum class Mode
    {
        preview = 0,
        banks = 1,
        filters = 2
    };

    // What the navigation bar shows while the page is current: IMPORT and
    // RESCAN, or the scan's progress while a scan runs; ACTIVE when the page
    // was given the parameter; the exit button.
    class NavComponent : public CorvellPage::NavigationComponent
    {
    public:
        NavComponent (CorvellParameterBool* activeParameter, ManagedTimerSource* timers, CorvellParameterFloat* uiScale);
        ~NavComponent() override;

        int getPreferredWidth() override;
        void resized() override;

        CorvellParameterFloat* const uiScale;
        FilledButton importButton;
        FilledButton rescanButton;
        CorvellLabel scanningLabel;
        std::unique_ptr<FilledToggleButton> activeButton;
        CorvellExitButton exitButton;
    };

    // The strip at the top of the page: BANKS, the search field, FILTERS,
    // and the lines that join the buttons to the field's boxes.
    class SearchSection : public juce::Component
    {
    public:
        // A line in the accent colour, shown or hidden through its alpha.
        class Connector : public juce::Component
        {
        public:
            Connector();
            void paint (juce::Graphics&) override;
        };

        explicit SearchSection (CorvellParameterFloat* uiScale);
        ~SearchSection() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        CorvellParameterFloat* const uiScale;
        FilledButton banksButton;
        Connector banksConnector;
        PresetSearchBar searchBar;
        Connector filtersConnector;
        FilledButton filtersButton;
    };

    // The upper panel's preview: a scaled copy of the main page on the left,
    // the current preset's name, description, category, author with link,
    // tags and bank on the right.
    class PreviewSection : public PreviewSummary::Panel
    {
    public:
        PreviewSection (std::unique_ptr<juce::Component> preview, CorvellParameterFloat* uiScale);
        ~PreviewSection() override;

        // Fits the tags into the tags row: as many as fit, then "+ N more".
        void updateTagsLine();

        void resized() override;

        CorvellOpenPathButton presetIcon;
        CorvellLabel nameLabel;
        CorvellTextEditor descriptionEditor;
        CorvellOpenPathButton categoryIcon;
        CorvellLabel categoryLabel;
        CorvellOpenPathButton authorIcon;
        CorvellLabel authorLabel;
        CorvellHyperlinkLabel authorLink;
        CorvellOpenPathButton tagsIcon;
        CorvellLabel tagsLabel;
        CorvellOpenPathButton bankIcon;
        CorvellLabel bankLabel;
        juce::StringArray tags;
        // The page's size, which the copy of the main page is drawn at.
        juce::Point<int> pageSize;
    };

    // The caption, the table header and the rows of the presets that pass
    // the filters. Rows exist only for the part of the list in view (and one
    // on either side) and are handed other presets as the list scrolls, so a
    // library of any size costs a screenful of components.
    class ResultsSection : public juce::Component
    {
    public:
        // Scrolls the rows with the mouse only: arrow keys go on to the page.
        class Viewport : public juce::Viewport
        {
        public:
            explicit Viewport (ResultsSection& section);
            ~Viewport() override;

            bool keyPressed (const juce::KeyPress&) override;
            void visibleAreaChanged (const juce::Rectangle<int>&) override;

            ResultsSection& section;
        };

        ResultsSection (PresetLibraryPage& page, CorvellParameterFloat* uiScale,
                        const std::array<int, 5>& columnWidths, bool widthsFromUser);
        ~ResultsSection() override;

        void lookAndFeelChanged() override;
        void resized() override;

        // The list to show, in order, and the current preset.
        void setPresets (CorvellPresetManager::PresetList presets, std::shared_ptr<Preset> current);

        // Marks the row of `current` and scrolls it into view.
        void setCurrentPreset (std::shared_ptr<Preset> current);

        // Every row's heart from the store's favourites.
        void updateFavourites();

        // Gives every row the header's column widths.
        void applyColumnWidths();

        // Binds rows to the presets in view, making or dropping rows as the
        // view needs; called on every scroll and layout.
        void updateVisibleRows();

        // Where row `index` sits in the rows container.
        juce::Rectangle<int> getRowBounds (int index) const;

        // The row showing the preset at `index`, or null when it is not in
        // view.
        CorvellPresetComponent* findRow (int index) const;

        // The header's current widths, in column order.
        std::vector<int> getColumnWidths() const;

        PresetLibraryPage& page;
        CorvellParameterFloat* const uiScale;
        CorvellLabel resultsLabel;
        AdjustableTableHeader header;
        CorvellLabel emptyLabel;
        Viewport viewport;
        juce::Component rowsContainer;
        std::vector<std::unique_ptr<CorvellPresetComponent>> rows;
        // The index in `presets` each row shows, -1 for a spare row.
        std::vector<int> rowIndices;
        // The widths came from the user (restored or dragged): they are
        // kept as they are and written back.
        bool columnWidthsChanged = false;

        CorvellPresetManager::PresetList presets;
        std::shared_ptr<Preset> currentPreset;

    private:
        void bindRow (CorvellPresetComponent& row, int index);
        float scale() const;
    };

    // The category, author and tag chips.
    class FiltersSection : public juce::Component
    {
    public:
        explicit FiltersSection (CorvellParameterFloat* uiScale);
        ~FiltersSection() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void visibilityChanged() override;

        CorvellParameterFloat* const uiScale;
        juce::Viewport viewport;
        juce::Component content;
        CorvellOpenPathButton categoryIcon;
        CorvellLabel categoryLabel;
        TagBag categoryBag;
        CorvellOpenPathButton authorIcon;
        CorvellLabel authorLabel;
        TagBag authorBag;
        CorvellOpenPathButton tagsIcon;
        CorvellLabel tagsLabel;
        TagBag tagsBag;
        // The store changed while the section was hidden; `onShown` (the
        // page's rebuild) brings the chips up to date when it shows.
        bool chipsOutOfDate = false;
        std::function<void()> onShown;
    };

    // One tile for All Banks and one per bank of the store.
    class BanksSection : public juce::Component,
                         public CorvellPresetManager::Listener
    {
    public:
        // A bank's icon or artwork, its name and a badge with its number of
        // presets.
        class BankComponent : public juce::Component
        {
        public:
            // A bank's picture with rounded corners.
            class RoundedImageComponent : public juce::ImageComponent
            {
            public:
                explicit RoundedImageComponent (const juce::Image& image);
                void paint (juce::Graphics&) override;
            };

            BankComponent (BanksSection* section, const std::shared_ptr<CorvellPresetManager::Bank>& bank,
                           bool selected, int count, CorvellParameterFloat* uiScale);
            ~BankComponent() override;

            // 999, 1.5K, 2.5M, "A LOT".
            static juce::String badgeText (int count);

            // The badge's rectangle in the tile.
            juce::Rectangle<int> getBadgeBounds();

            void mouseUp (const juce::MouseEvent&) override;
            void lookAndFeelChanged() override;
            void paint (juce::Graphics&) override;
            void paintOverChildren (juce::Graphics&) override;
            void resized() override;

            BanksSection* const section;
            const std::shared_ptr<CorvellPresetManager::Bank> bank;
            CorvellParameterFloat* const uiScale;
            std::unique_ptr<juce::Component> image;
            CorvellLabel nameLabel;
            const bool selected;
            const int count;

        private:
            juce::Font badgeFont();

            // The icon's colour as drawn now: black as loaded, then the
            // scheme's text colour.
            juce::Colour iconDrawnIn { 0xff000000 };
        };

        BanksSection (PresetLibraryPage& page, CorvellParameterFloat* uiScale);
        ~BanksSection() override;

        // Rebuilds every tile from the store.
        void rebuild();

        // A tile was clicked: its bank (or, for All Banks, or a bank that has
        // gone since, every bank) becomes the bank filter.
        void bankClicked (const std::shared_ptr<CorvellPresetManager::Bank>& bank);

        void presetManagerBanksChanged (CorvellPresetManager&) override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void visibilityChanged() override;

        PresetLibraryPage* const page;
        CorvellParameterFloat* const uiScale;
        juce::Viewport viewport;
        juce::Component content;
        std::vector<std::unique_ptr<BankComponent>> bankComponents;
        // The store changed while the section was hidden: the tiles are
        // rebuilt when it shows.
        bool tilesOutOfDate = false;
    };

    // `preview` is a main page built to be looked at; the page owns it.
    // `activeParameter` may be null; `timers` serves only its toggle.
    PresetLibraryPage (CorvellAudioProcessor& processor, std::unique_ptr<juce::Component> preview,
                       CorvellParameterBool* activeParameter, CorvellParameterFloat* uiScale, ManagedTimerSource* timers);
    ~PresetLibraryPage() override;

    // CorvellPage.
    bool shouldShowPresetBar() override;
    NavigationComponent* getNavigationComponent() override;
    void pageShown (CorvellPageHost* editor) override;
    void pageHidden (CorvellPageHost* editor) override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Switches the upper panel; nothing happens when it shows already.
    void setMode (Mode newMode);

    // Shows the panel of the current mode and what mirrors it: the lit
    // button, the open box of the search field, the connectors.
    void applyMode();

    // The connectors' alphas from the filters and the mode.
    void updateConnectors();

    // IMPORT and RESCAN, or "scanning N%" while a scan runs.
    void updateScanStatus();

    // The cover over the page while a scan runs.
    void updateScanMessage();

    // Fills the preview from the store's current preset.
    void updatePreview();

    // Asks for a preset file and copies it into the User bank, loads it and
    // returns to the main page; a file that is no preset leaves nothing
    // behind and is reported.
    void importPreset();

    // The import's work once a file was chosen.
    void importChosenFile (const juce::File& chosen);

    // Reads the results from the store: caption, rows and sort marks.
    void rebuildResults();

    // Refills the category, author and tag chips from the store.
    void rebuildFilterTags();

    // Mirrors the store's bank and filters in the search field.
    void updateSearchBar();

    // Writes the column widths into the instance's properties when they are
    // the user's.
    void saveColumnWidths();

    // The bank the bank filter shows: the store's selected bank, or its
    // "no bank" bank (the presets in the preset root itself) while the
    // filter admits just those. Null for every bank.
    std::shared_ptr<CorvellPresetManager::Bank> getShownBank() const;

    CorvellPresetManager& getPresetManager() const;

    // A stored "library_column_widths": the leading integer of each of the
    // first five comma-separated fields (0 for a missing or non-numeric
    // one), kept within 0 to maxColumnWidth.
    static std::array<int, 5> parseColumnWidths (const juce::String& text);

    static constexpr int maxColumnWidth = 2000;

    // A category, author or tag filter is set: what the search field shows
    // as chips and clears with its clear-all button.
    static bool hasChipFilters (const CorvellPresetManager::Filters& filters);

    // CorvellPresetManager::Listener.
    void presetManagerFilteredPresetsChanged (CorvellPresetManager&) override;
    void presetManagerFavoritesChanged (CorvellPresetManager&) override;
    void presetManagerFeaturedChanged (CorvellPresetManager&) override;
    void presetManagerCurrentPresetChanged (CorvellPresetManager&) override;
    void presetManagerModifiedChanged (CorvellPresetManager&) override;
    void presetManagerScanStateChanged (CorvellPresetManager&) override;

    // juce::Button::Listener.
    void buttonClicked (juce::Button*) override;

    // juce::KeyListener: the up and down arrows walk the filtered list.
    bool keyPressed (const juce::KeyPress&, juce::Component* originator) override;

    // PresetSearchBar::Listener.
    void searchBarBanksClicked (PresetSearchBar&) override;
    void searchBarTextChanged (PresetSearchBar&) override;
    void searchBarFiltersClicked (PresetSearchBar&) override;
    void searchBarClearClicked (PresetSearchBar&) override;

    // TagBag::Listener.
    void tagBagTagClicked (TagBag&, const juce::String& name) override;
    void tagBagTagRemoved (TagBag&, const juce::String& name) override;
    void tagBagAddClicked (TagBag&) override;

    // CorvellPresetComponent::Listener.
    void presetComponentClicked (CorvellPresetComponent&) override;
    void presetComponentFavoriteClicked (CorvellPresetComponent&) override;

    // AdjustableTableHeader::Listener.
    void tableHeaderWidthsChanged (AdjustableTableHeader&) override;
    void tableHeaderColumnClicked (AdjustableTableHeader&, int column) override;
    void tableHeaderIconClicked (AdjustableTableHeader&, int column) override;

    static constexpr const char* columnWidthsKey = "library_column_widths";

    // Asks the user for a file and hands it to the function, or an empty
    // file when the user cancelled. Tests replace it.
    std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)>)> chooseImportFile;

    // Tells the user that an import failed. Tests replace it.
    std::function<void (const juce::String& title, const juce::String& message)> showImportFailure;

    CorvellAudioProcessor& processor;
    CorvellParameterFloat* const uiScale;
    NavComponent navComponent;
    SearchSection searchSection;
    PreviewSection previewSection;
    ResultsSection resultsSection;
    FiltersSection filtersSection;
    BanksSection banksSection;
    Mode mode = Mode::filters;
    CorvellLabel scanMessage;
    // Where the next import dialog opens.
    juce::File lastImportFolder;

private:
    float scale() const;

    std::unique_ptr<juce::FileChooser> importChooser;

    JUCE_DECLARE_NON_COPYABLE (PresetLibraryPage)
};
