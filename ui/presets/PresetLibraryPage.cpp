#include "ui/presets/PresetLibraryPage.h"

#include "presets/PresetBanks.h"
#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <limits>

namespace
{
// The leading integer of a stored width: leading white space, an optional
// sign, then digits. Anything else reads as 0. The value comes from a host
// project, so a number of any length saturates instead of overflowing.
juce::int64 leadingInteger (const juce::String& token)
{
    auto p = token.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;

    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = juce::jmin (limit, value * 10 + (*p - '0'));
        ++p;
    }

    return negative ? -value : value;
}

std::array<int, 5> restoredColumnWidths (CorvellAudioProcessor& processor)
{
    auto& properties = processor.getSessionProperties();

    if (! properties.containsKey (PresetLibraryPage::columnWidthsKey))
        return { 30, 130, 130, 130, 130 };

    return PresetLibraryPage::parseColumnWidths (properties.getValue (PresetLibraryPage::columnWidthsKey, {}));
}
} // namespace

//==============================================================================
PresetLibraryPage::NavComponent::NavComponent (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter)
{
}

PresetLibraryPage::NavComponent::~NavComponent() = default;

int PresetLibraryPage::NavComponent::getPreferredWidth()
{
    return 240;
}

//==============================================================================
PresetLibraryPage::SearchSection::SearchSection (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      searchBar (uiScaleParameter)
{
    addAndMakeVisible (searchBar);
}

PresetLibraryPage::SearchSection::~SearchSection() = default;

void PresetLibraryPage::SearchSection::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

void PresetLibraryPage::SearchSection::resized()
{
    const float s = uiScaleOf (uiScale);
    const int W = getWidth();
    const int H = juce::jmax (getHeight(), 0);

    const int b = (int) (16.0f * s);
    const int m = juce::jmax (W - 2 * b, 0);
    const int t = juce::jmin (H, (int) (32.0f * s));
    const int c = H - t;
    const int buttonWidth = (int) (50.0f * s);
    const int fieldHeight = (int) (28.0f * s);
    const int y = t + (c - fieldHeight) / 2;

    // The field in the middle, the BANKS and FILTERS parts on either side.
    const int o = juce::jmin (m - (4 * (int) (24.0f * s) + 2 * buttonWidth), (int) (500.0f * s));
    const int r = (m - o) / 2;
    const int left = juce::jmin (m, r);
    const int right = juce::jmin (m - left, r);

    searchBar.setBounds (b + left + (m - left - right - o) / 2, y, juce::jmax (o, 0), fieldHeight);
}

//==============================================================================
PresetLibraryPage::PreviewSection::PreviewSection (std::unique_ptr<juce::Component> previewToShow,
                                                   CorvellParameterFloat* uiScaleParameter)
    : preview (std::move (previewToShow)),
      uiScale (uiScaleParameter)
{
    if (preview != nullptr)
    {
        addAndMakeVisible (*preview);
        preview->setInterceptsMouseClicks (false, false);
    }
}

PresetLibraryPage::PreviewSection::~PreviewSection() = default;

void PresetLibraryPage::PreviewSection::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

//==============================================================================
PresetLibraryPage::PresetLibraryPage (CorvellAudioProcessor& processorToUse, std::unique_ptr<juce::Component> preview,
                                      CorvellParameterBool* activeParameter, CorvellParameterFloat* uiScaleParameter,
                                      ManagedTimerSource* timers)
    : processor (processorToUse),
      uiScale (uiScaleParameter),
      navComponent (uiScaleParameter),
      searchSection (uiScaleParameter),
      previewSection (std::move (preview), uiScaleParameter),
      resultsSection (*this, uiScaleParameter, restoredColumnWidths (processorToUse),
                      processorToUse.getSessionProperties().containsKey (columnWidthsKey)),
      filtersSection (uiScaleParameter),
      banksSection (*this, uiScaleParameter)
{
    // The bypass toggle of the navigation strip is bound to these.
    juce::ignoreUnused (activeParameter, timers);

    getPresetManager().addListener (this);

    addAndMakeVisible (searchSection);
    searchSection.searchBar.addListener (this);

    addChildComponent (previewSection);
    addAndMakeVisible (filtersSection);

    for (auto* bag : { &filtersSection.categoryBag, &filtersSection.authorBag, &filtersSection.tagsBag })
        bag->addListener (this);

    filtersSection.onShown = [this] { rebuildFilterTags(); };

    addChildComponent (banksSection);
    addAndMakeVisible (resultsSection);
    resultsSection.header.addListener (this);

    updateSearchBar();
    rebuildResults();
    rebuildFilterTags();
    banksSection.rebuild();
}

PresetLibraryPage::~PresetLibraryPage()
{
    getPresetManager().removeListener (this);
    saveColumnWidths();

    resultsSection.header.removeListener (this);

    for (auto* bag : { &filtersSection.categoryBag, &filtersSection.authorBag, &filtersSection.tagsBag })
        bag->removeListener (this);

    searchSection.searchBar.removeListener (this);
}

CorvellPresetManager& PresetLibraryPage::getPresetManager() const
{
    return *processor.presetManager;
}

float PresetLibraryPage::scale() const
{
    return uiScaleOf (uiScale);
}

bool PresetLibraryPage::shouldShowPresetBar()
{
    return true;
}

CorvellPage::NavigationComponent* PresetLibraryPage::getNavigationComponent()
{
    return &navComponent;
}

void PresetLibraryPage::pageHidden (CorvellPageHost* editorShowingThePage)
{
    CorvellPage::pageHidden (editorShowingThePage);
    saveColumnWidths();
}

void PresetLibraryPage::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

void PresetLibraryPage::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    if (W <= 0 || H <= 0)
        return;

    const float s = scale();
    const int top = (int) (76.0f * s);
    const int half = H / 2 - top;

    searchSection.setBounds (0, 0, W, top);
    previewSection.setBounds (0, top, W, half);
    filtersSection.setBounds (0, top, W, half);
    banksSection.setBounds (filtersSection.getBounds());

    const int resultsTop = (int) ((float) half + 76.0f * s);
    resultsSection.setBounds (0, resultsTop, W, H - resultsTop);
}

std::shared_ptr<CorvellPresetManager::Bank> PresetLibraryPage::getShownBank() const
{
    auto& store = getPresetManager();
    const juce::ScopedLock lock (processor.getStateLock());
    const auto& filters = store.filters;

    const auto bankNamed = [&store] (const juce::String& name) -> std::shared_ptr<CorvellPresetManager::Bank>
    {
        for (const auto& bank : store.banks)
            if (bank != nullptr && bank->name == name)
                return bank;

        return {};
    };

    if (filters.prefix.isEmpty())
        return filters.includeSubfolders ? nullptr : bankNamed (PresetBanks::noBankName);

    // Banks are told apart by case ("factory" beside "Factory"), and so is
    // the filter; the store's own lookup ignores case, which only a prefix
    // that names no bank exactly falls back to.
    const auto slash = filters.prefix.indexOfChar ('/');

    if (auto exact = bankNamed (slash >= 0 ? filters.prefix.substring (0, slash) : filters.prefix))
        return exact;

    return store.getSelectedBank();
}

std::array<int, 5> PresetLibraryPage::parseColumnWidths (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "\"");

    std::array<int, 5> widths {};

    for (int i = 0; i < (int) widths.size(); ++i)
        widths[(size_t) i] = i < tokens.size() ? (int) juce::jlimit<juce::int64> (0, maxColumnWidth, leadingInteger (tokens[i])) : 0;

    return widths;
}

void PresetLibraryPage::saveColumnWidths()
{
    if (! resultsSection.columnWidthsChanged)
        return;

    juce::StringArray widths;

    for (auto width : resultsSection.getColumnWidths())
        widths.add (juce::String (width));

    processor.getSessionProperties().setValue (columnWidthsKey, widths.joinIntoString (","));
}

//==============================================================================
// What the store says.

void PresetLibraryPage::presetManagerFilteredPresetsChanged (CorvellPresetManager&)
{
    updateSearchBar();
    rebuildResults();
    rebuildFilterTags();
    banksSection.rebuild();
}

void PresetLibraryPage::presetManagerFavoritesChanged (CorvellPresetManager&)
{
    resultsSection.updateFavourites();
}

void PresetLibraryPage::presetManagerCurrentPresetChanged (CorvellPresetManager& store)
{
    std::shared_ptr<Preset> current;

    {
        const juce::ScopedLock lock (processor.getStateLock());
        current = store.currentPreset;
    }

    resultsSection.setCurrentPreset (std::move (current));
}

//==============================================================================
// The search field.

void PresetLibraryPage::searchBarBanksClicked (PresetSearchBar&)
{
}

void PresetLibraryPage::searchBarFiltersClicked (PresetSearchBar&)
{
}

void PresetLibraryPage::searchBarTextChanged (PresetSearchBar& bar)
{
    auto& store = getPresetManager();
    const auto text = bar.textEditor.getText();

    {
        const juce::ScopedLock lock (processor.getStateLock());

        if (store.filters.phrase == text)
            return;

        store.filters.phrase = text;
    }

    store.saveFilters();
    store.applyFilters();
}

void PresetLibraryPage::searchBarClearClicked (PresetSearchBar&)
{
    getPresetManager().clearFilters();
}
