/*
 * Runs the preset library screen: a search strip on top, one of three panels below it (preview,
 * banks or filters) and the results in the lower half. Buttons, keys and typed text change the
 * store's filters or current preset, and the store's listener callbacks then refresh the panels
 * from it. Direct reads of the store's filters, banks, current preset and filtered list take the
 * processor's state lock. The open panel is held in mode, which setMode changes and applyMode
 * carries over to the components. Favourites and column widths are saved when the page is hidden
 * or destroyed.
 */
#include "ui/presets/PresetLibraryPage.h"

#include "presets/PresetBanks.h"
#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/ActiveToggle.h"
#include "ui/presets/ComponentAlpha.h"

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
        // One sign at most is taken: "-12" gives -12, while "+-12" gives 0, because the second
        // sign is not a digit.
        negative = *p == '-';
        ++p;
    }

    // The cap is applied after each digit, so value * 10 + 9 stays near 21 billion at most and
    // fits easily in 64 bits. The result also fits an int with either sign.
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

    // The presence of the key tells a session with stored widths from one without. A stored but
    // empty text does not bring these defaults back; it goes through the parser and gives five
    // zeros.
    if (! properties.containsKey (PresetLibraryPage::columnWidthsKey))
        return { 30, 130, 130, 130, 130 };

    return PresetLibraryPage::parseColumnWidths (properties.getValue (PresetLibraryPage::columnWidthsKey, {}));
}
} // namespace

//==============================================================================
PresetLibraryPage::NavComponent::NavComponent (CorvellParameterBool* activeParameter, ManagedTimerSource* timers,
                                              CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      importButton ("IMPORT", uiScaleParameter),
      rescanButton ("RESCAN", uiScaleParameter),
      scanningLabel ("scanning", "scanning", uiScaleParameter),
      exitButton (2, uiScaleParameter)
{
    importButton.setButtonText ("IMPORT");
    rescanButton.setButtonText ("RESCAN");
    scanningLabel.setJustificationType (juce::Justification::right);

    addAndMakeVisible (importButton);
    addAndMakeVisible (rescanButton);
    addAndMakeVisible (scanningLabel);

    // The toggle can be null. resized() makes the same check and then leaves out both the toggle
    // and its gap.
    activeButton = makeActiveToggle (activeParameter, timers, uiScaleParameter);

    if (activeButton != nullptr)
        addAndMakeVisible (*activeButton);

    addAndMakeVisible (exitButton);

    // Only the frame and the text: the bar behind them shows through.
    importButton.setBodyAlpha (0.0f);
    rescanButton.setBodyAlpha (0.0f);
}

PresetLibraryPage::NavComponent::~NavComponent() = default;

int PresetLibraryPage::NavComponent::getPreferredWidth()
{
    // Not multiplied by the UI scale here. At scale 1 the row with the toggle takes 4 + 18 + 3 *
    // (8 + 50) = 196 of these 240 units.
    return 240;
}

void PresetLibraryPage::NavComponent::resized()
{
    const float s = uiScaleOf (uiScale);
    const int W = getWidth();
    const int H = getHeight();

    // Everything from the right edge leftwards, one height for all.
    int c = W - juce::jmin (W, (int) (4.0f * s));
    // The margin above and below a row 18 units high. At scale 1 a height of 30 gives e = 6 and f
    // = 18. A height of 10 gives e = -4, and f is still 18, so the row sticks out evenly at both
    // edges instead of shrinking.
    const int e = (int) (((float) H - 18.0f * s) * 0.5f);
    const int y0 = juce::jmin (H, e);
    const int f = H - y0 - juce::jmin (H - y0, e);

    // c is the right edge of the space still free, and each call moves it left by the width it
    // hands out. Limiting the width to c keeps c from going below 0, so in a narrow bar the
    // components placed last shrink to nothing first. At scale 1 and width 240, exit takes 218 to
    // 236, the toggle 160 to 210, rescan 152 to 202 and import 94 to 144.
    const auto takeRight = [&] (juce::Component& component, int wanted)
    {
        const int w = juce::jmin (c, wanted);
        c -= w;
        component.setBounds (c, y0, w, f);
    };

    const auto gap = [&] { c -= juce::jmin (c, (int) (8.0f * s)); };

    takeRight (exitButton, (int) (18.0f * s));

    if (activeButton != nullptr)
    {
        gap();
        takeRight (*activeButton, (int) (50.0f * s));
    }

    gap();
    // The scan status spans what the two buttons share.
    scanningLabel.setBounds (0, y0, c, f);
    takeRight (rescanButton, (int) (50.0f * s));
    gap();
    takeRight (importButton, (int) (50.0f * s));
}

//==============================================================================
PresetLibraryPage::SearchSection::Connector::Connector()
{
    // The connectors are decoration, so clicks on them pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void PresetLibraryPage::SearchSection::Connector::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::accentColourId));
}

PresetLibraryPage::SearchSection::SearchSection (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      banksButton ("BANKS", uiScaleParameter),
      searchBar (uiScaleParameter),
      filtersButton ("FILTERS", uiScaleParameter)
{
    banksButton.setButtonText ("BANKS");
    filtersButton.setButtonText ("FILTERS");

    addAndMakeVisible (banksButton);
    addAndMakeVisible (banksConnector);
    addAndMakeVisible (searchBar);
    addAndMakeVisible (filtersConnector);
    addAndMakeVisible (filtersButton);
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

    // The strip has a side margin b and a free band t at the top, and the controls are centred in
    // the height c that is left. At scale 1 and height 76 that is 32 for the band and 44 for the
    // controls, which puts y at 32 + (44 - 28) / 2 = 40.
    const int b = (int) (16.0f * s);
    const int m = juce::jmax (W - 2 * b, 0);
    const int t = juce::jmin (H, (int) (32.0f * s));
    const int c = H - t;
    const int bw = (int) (50.0f * s);
    const int bh = (int) (28.0f * s);
    const int y = t + (c - bh) / 2;

    // The field in the middle, the two buttons centred in the parts on
    // either side of it.
    const int o = juce::jmin (m - (4 * (int) (24.0f * s) + 2 * bw), (int) (500.0f * s));
    // The field gets at most 500 units, after room is set aside for two buttons with a 24 unit gap
    // on both sides of each. At scale 1 and width 1000, m is 968, o is 500 and r is 234. When
    // space is short, o shrinks and r stays at 98, which is 24 + 50 + 24. Below that o turns
    // negative, which is why the field's width is held at 0 or more.
    const int r = (m - o) / 2;
    const int left = juce::jmin (m, r);
    const int right = juce::jmin (m - left, r);

    banksButton.setBounds (b + (left - bw) / 2, y, bw, bh);
    filtersButton.setBounds (b + m - right + (right - bw) / 2, y, bw, bh);
    searchBar.setBounds (b + left + (m - left - right - o) / 2, y, juce::jmax (o, 0), bh);

    // Each connector bridges the space between a button and the field. In the example of width
    // 1000, the left one runs from 158 to 250 and the right one from 750 to 842. The widths are
    // held at 0 or more for when the parts meet or overlap.
    const int lineY = t + c / 2;
    banksConnector.setBounds (banksButton.getRight(), lineY, juce::jmax (0, b + left - banksButton.getRight()), 1);
    filtersConnector.setBounds (b + m - right, lineY, juce::jmax (0, filtersButton.getX() - (b + m - right)), 1);
}

//==============================================================================
PresetLibraryPage::PresetLibraryPage (CorvellAudioProcessor& processorToUse, std::unique_ptr<juce::Component> preview,
                                      CorvellParameterBool* activeParameter, CorvellParameterFloat* uiScaleParameter,
                                      ManagedTimerSource* timers)
    : processor (processorToUse),
      uiScale (uiScaleParameter),
      navComponent (activeParameter, timers, uiScaleParameter),
      searchSection (uiScaleParameter),
      previewSection (std::move (preview), uiScaleParameter),
      resultsSection (*this, uiScaleParameter, restoredColumnWidths (processorToUse),
                      processorToUse.getSessionProperties().containsKey (columnWidthsKey)),
      filtersSection (uiScaleParameter),
      banksSection (*this, uiScaleParameter),
      scanMessage ({}, {}, uiScaleParameter),
      lastImportFolder (processorToUse.presetManager->presetRoot)
{
    chooseImportFile = [this] (const juce::File& startFolder, std::function<void (const juce::File&)> done)
    {
        // Asynchronous: a modal loop inside the host's callback would stall
        // its window. The chooser goes with the page, which cancels it.
        importChooser = std::make_unique<juce::FileChooser> ("Select preset to import...", startFolder, "*.crv;*.wick");
        // The callback runs after launchAsync has returned. A cancelled dialog also gets here,
        // with an empty File as its result, so the function passed as done has to handle that.
        importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [done] (const juce::FileChooser& chooser) { done (chooser.getResult()); });
    };

    showImportFailure = [this] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (title)
                                          .withMessage (message)
                                          .withButton ("OK")
                                          .withAssociatedComponent (this),
                                      nullptr);
    };

    // The page listens to its own keys, which brings them to the two-argument keyPressed below.
    // The destructor removes this registration again.
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    getPresetManager().addListener (this);

    addAndMakeVisible (searchSection);
    searchSection.searchBar.addListener (this);
    searchSection.banksButton.addListener (this);
    searchSection.filtersButton.addListener (this);

    addAndMakeVisible (previewSection);
    // Added hidden, like the banks panel and the scan message. applyMode and updateScanMessage
    // decide later what is shown.
    addChildComponent (filtersSection);

    for (auto* bag : { &filtersSection.categoryBag, &filtersSection.authorBag, &filtersSection.tagsBag })
        bag->addListener (this);

    filtersSection.onShown = [this] { rebuildFilterTags(); };

    addChildComponent (banksSection);

    addChildComponent (scanMessage);
    scanMessage.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    scanMessage.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (resultsSection);
    resultsSection.header.addListener (this);

    // The listener callbacks report only later changes, so the present state is fetched once by
    // hand. applyMode is called directly because setMode does nothing when the mode stays the
    // same.
    updateScanStatus();
    updatePreview();
    updateSearchBar();
    rebuildResults();
    rebuildFilterTags();
    banksSection.rebuild();
    applyMode();
    updateScanMessage();

    navComponent.importButton.addListener (this);
    navComponent.rescanButton.addListener (this);
    navComponent.exitButton.addListener (this);
}

PresetLibraryPage::~PresetLibraryPage()
{
    auto& store = getPresetManager();
    // Leaving the store's listener list comes first, so that nothing the store announces while
    // saving can call into a page that is being torn down. pageHidden saves the same two things;
    // doing it here as well covers a page that is deleted without being hidden first.
    store.removeListener (this);
    store.writeFavorites();
    saveColumnWidths();

    navComponent.importButton.removeListener (this);
    navComponent.rescanButton.removeListener (this);
    navComponent.exitButton.removeListener (this);
    resultsSection.header.removeListener (this);

    for (auto* bag : { &filtersSection.categoryBag, &filtersSection.authorBag, &filtersSection.tagsBag })
        bag->removeListener (this);

    searchSection.banksButton.removeListener (this);
    searchSection.filtersButton.removeListener (this);
    searchSection.searchBar.removeListener (this);
    removeKeyListener (this);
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

void PresetLibraryPage::pageShown (CorvellPageHost* editorShowingThePage)
{
    CorvellPage::pageShown (editorShowingThePage);
    // Each showing starts on the filters, whatever panel was open when the page was last left.
    setMode (Mode::filters);
}

void PresetLibraryPage::pageHidden (CorvellPageHost* editorShowingThePage)
{
    CorvellPage::pageHidden (editorShowingThePage);
    getPresetManager().writeFavorites();
    saveColumnWidths();
}

void PresetLibraryPage::lookAndFeelChanged()
{
    updatePreview();
}

void PresetLibraryPage::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

void PresetLibraryPage::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    // An empty page keeps its previous layout instead of passing zero or negative sizes on to the
    // sections.
    if (W <= 0 || H <= 0)
        return;

    const float s = scale();
    const int top = (int) (76.0f * s);
    // The upper panel ends at the middle of the page. With height 700 and scale 1, top is 76 and
    // half is 274, so the panel runs from 76 to 350 and the results start at 274 + 76 = 350.
    const int half = H / 2 - top;

    searchSection.setBounds (0, 0, W, top);
    previewSection.setBounds (0, top, W, half);
    // The copy of the main page is drawn at the page's own size.
    previewSection.pageSize = { W, H };
    // Called by hand because setBounds ran before pageSize was set, and it calls resized() only
    // when the size changes. Going from height 700 to 701 at scale 1 leaves half at 274, so
    // without this call the preview would keep its layout for the old page size.
    previewSection.resized();
    filtersSection.setBounds (0, top, W, half);
    // The three panels share one area, which works because applyMode makes just one of them
    // visible.
    banksSection.setBounds (filtersSection.getBounds());

    const int resultsTop = (int) ((float) half + 76.0f * s);
    resultsSection.setBounds (0, resultsTop, W, H - resultsTop);
    scanMessage.setBounds (0, 0, W, H);
}

//==============================================================================
// The upper panel.

void PresetLibraryPage::setMode (Mode newMode)
{
    // Choosing the open panel again does no work, so callers can set a mode without checking it
    // first.
    if (newMode == mode)
        return;

    mode = newMode;
    applyMode();
}

void PresetLibraryPage::applyMode()
{
    previewSection.setVisible (mode == Mode::preview);
    banksSection.setVisible (mode == Mode::banks);
    filtersSection.setVisible (mode == Mode::filters);

    searchSection.banksButton.setLit (mode == Mode::banks);
    searchSection.filtersButton.setLit (mode == Mode::filters);

    auto& bar = searchSection.searchBar;
    const bool banksOpen = mode == Mode::banks;
    const bool filtersOpen = mode == Mode::filters;

    // The bar keeps its own copy of which panel is open, and is dimmed and repainted again only
    // when that copy changes.
    if (bar.banksOpen != banksOpen || bar.filtersOpen != filtersOpen)
    {
        bar.banksOpen = banksOpen;
        bar.filtersOpen = filtersOpen;
        bar.updateDimming();
        bar.repaint();
    }

    // Keeps the scan message above the panels. The false stops it from taking the keyboard focus.
    scanMessage.toFront (false);
    updateConnectors();
}

void PresetLibraryPage::updateConnectors()
{
    const auto filters = getPresetManager().getFilters();
    constexpr float half = 128.0f / 255.0f;

    // A connector is hidden while its filter is not in use, and drops to about half strength (128
    // / 255) while the other side's panel is open. With a bank chosen, the bank line is at 1 in
    // preview and banks mode and at 0.5 in filters mode.
    const float bankAlpha = getShownBank() == nullptr ? 0.0f : (mode == Mode::filters ? half : 1.0f);
    const float filterAlpha = ! hasChipFilters (filters) ? 0.0f : (mode == Mode::banks ? half : 1.0f);

    setAlphaIfChanged (searchSection.banksConnector, bankAlpha);
    setAlphaIfChanged (searchSection.filtersConnector, filterAlpha);
}

//==============================================================================
// The scan.

void PresetLibraryPage::updateScanStatus()
{
    auto& store = getPresetManager();
    const bool scanning = store.isScanning();

    // The label lies over the same space as the two buttons, so either it or they are visible,
    // never both.
    navComponent.importButton.setVisible (! scanning);
    navComponent.rescanButton.setVisible (! scanning);
    navComponent.scanningLabel.setVisible (scanning);

    // The progress is held to 0 to 1 and then cut, not rounded: 0.999 shows as 99%, and 100%
    // appears only when the progress reaches 1.
    const int percent = (int) (juce::jlimit (0.0f, 1.0f, store.getScanProgress()) * 100.0f);
    navComponent.scanningLabel.setText ("scanning " + juce::String (percent) + "%", juce::dontSendNotification);
}

void PresetLibraryPage::updateScanMessage()
{
    auto& store = getPresetManager();
    scanMessage.setVisible (store.isScanning());
    scanMessage.setText ("Preset scan in progress\n" + juce::String (store.getNumPresetsFound()) + " presets found so far",
                         juce::dontSendNotification);
}

std::shared_ptr<CorvellPresetManager::Bank> PresetLibraryPage::getShownBank() const
{
    auto& store = getPresetManager();
    // The lock covers the filters and the walk through the banks, so both belong to the same
    // state. The result is a shared pointer, so the bank stays alive for the caller after the lock
    // is released.
    const juce::ScopedLock lock (processor.getStateLock());
    const auto& filters = store.filters;

    const auto bankNamed = [&store] (const juce::String& name) -> std::shared_ptr<CorvellPresetManager::Bank>
    {
        for (const auto& bank : store.banks)
            if (bank != nullptr && bank->name == name)
                return bank;

        return {};
    };

    // With no prefix there are two cases: including subfolders means the whole library, so no bank
    // is shown, and excluding them means the bank that holds presets without one.
    if (filters.prefix.isEmpty())
        return filters.includeSubfolders ? nullptr : bankNamed (PresetBanks::noBankName);

    // Banks are told apart by case ("factory" beside "Factory"), and so is
    // the filter; the store's own lookup ignores case, which only a prefix
    // that names no bank exactly falls back to.
    const auto slash = filters.prefix.indexOfChar ('/');

    // Only the part before the first slash names the bank: "Factory/Bass" looks for "Factory".
    if (auto exact = bankNamed (slash >= 0 ? filters.prefix.substring (0, slash) : filters.prefix))
        return exact;

    // The lock is still held here. A juce::CriticalSection can be entered again by the same
    // thread, so the store may take it once more.
    return store.getSelectedBank();
}

std::array<int, 5> PresetLibraryPage::parseColumnWidths (const juce::String& text)
{
    juce::StringArray tokens;
    // Commas inside double quotes do not split the text.
    tokens.addTokens (text, ",", "\"");

    std::array<int, 5> widths {};

    // Missing entries become 0 and those after the fifth are ignored. "40,abc,-5" gives 40, 0, 0,
    // 0, 0 if the maximum allows 40: the text has no leading digits, the negative number is raised
    // to 0, and the last two are absent.
    for (int i = 0; i < (int) widths.size(); ++i)
        widths[(size_t) i] = i < tokens.size() ? (int) juce::jlimit<juce::int64> (0, maxColumnWidth, leadingInteger (tokens[i])) : 0;

    return widths;
}

bool PresetLibraryPage::hasChipFilters (const CorvellPresetManager::Filters& filters)
{
    return filters.category.isNotEmpty() || filters.author.isNotEmpty() || ! filters.tags.isEmpty();
}

void PresetLibraryPage::saveColumnWidths()
{
    // While the widths count as unchanged nothing is written, so a session without the key stays
    // without it and keeps getting the default widths.
    if (! resultsSection.columnWidthsChanged)
        return;

    juce::StringArray widths;

    for (auto width : resultsSection.getColumnWidths())
        widths.add (juce::String (width));

    // Written in the form parseColumnWidths reads, such as "30,130,130,130,130".
    processor.getSessionProperties().setValue (columnWidthsKey, widths.joinIntoString (","));
}

//==============================================================================
// What the store says.

void PresetLibraryPage::presetManagerFilteredPresetsChanged (CorvellPresetManager&)
{
    updatePreview();
    updateSearchBar();
    rebuildResults();
    rebuildFilterTags();
    banksSection.rebuild();
}

void PresetLibraryPage::presetManagerFavoritesChanged (CorvellPresetManager&)
{
    // Only the favourite marks are refreshed; the result rows are not rebuilt.
    resultsSection.updateFavourites();
}

void PresetLibraryPage::presetManagerFeaturedChanged (CorvellPresetManager&)
{
    updatePreview();
}

void PresetLibraryPage::presetManagerCurrentPresetChanged (CorvellPresetManager& store)
{
    std::shared_ptr<Preset> current;

    {
        // The pointer is copied under the lock and used after it is released, so the component
        // updates below do not hold up other threads that need the state.
        const juce::ScopedLock lock (processor.getStateLock());
        current = store.currentPreset;
    }

    resultsSection.setCurrentPreset (std::move (current));
    // A newly loaded preset brings up the preview, even over an open banks or filters panel.
    // updatePreview still has to follow, because setMode returns early when the preview is already
    // open.
    setMode (Mode::preview);
    updatePreview();
}

void PresetLibraryPage::presetManagerModifiedChanged (CorvellPresetManager&)
{
    updatePreview();
}

void PresetLibraryPage::presetManagerScanStateChanged (CorvellPresetManager&)
{
    updateScanStatus();
    updateScanMessage();
}

//==============================================================================
// Buttons, the search field and keys.

void PresetLibraryPage::buttonClicked (juce::Button* button)
{
    // The two panel buttons are toggles: a click while their panel is open goes back to the
    // preview, and a click while the other panel is open switches straight across.
    if (button == &navComponent.exitButton)
        returnToMainPage();
    else if (button == &navComponent.importButton)
        importPreset();
    else if (button == &navComponent.rescanButton)
        getPresetManager().rescan();
    else if (button == &searchSection.banksButton)
        setMode (mode == Mode::banks ? Mode::preview : Mode::banks);
    else if (button == &searchSection.filtersButton)
        setMode (mode == Mode::filters ? Mode::preview : Mode::filters);
}

void PresetLibraryPage::searchBarBanksClicked (PresetSearchBar&)
{
    setMode (mode == Mode::banks ? Mode::preview : Mode::banks);
}

void PresetLibraryPage::searchBarFiltersClicked (PresetSearchBar&)
{
    setMode (mode == Mode::filters ? Mode::preview : Mode::filters);
}

void PresetLibraryPage::searchBarTextChanged (PresetSearchBar& bar)
{
    auto& store = getPresetManager();
    const auto text = bar.textEditor.getText();

    {
        const juce::ScopedLock lock (processor.getStateLock());

        // Text equal to the stored phrase ends here without saving or filtering. This also stops a
        // loop if refreshing the field from the filters should report its text again.
        if (store.filters.phrase == text)
            return;

        store.filters.phrase = text;
    }

    // Runs after the lock is released. The new phrase is already stored by then, so both calls
    // work with it.
    store.saveFilters();
    store.applyFilters();
}

void PresetLibraryPage::searchBarClearClicked (PresetSearchBar&)
{
    getPresetManager().clearFilters();
}

bool PresetLibraryPage::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Only the arrows are the page's: every other key goes on to the host,
    // whose shortcuts must keep working while the page has focus.
    const bool up = key == juce::KeyPress::upKey;
    // Comparing with a plain key code matches only when no modifier is held, so Shift or Ctrl with
    // an arrow also goes on to the host.
    const bool down = key == juce::KeyPress::downKey;

    if (! up && ! down)
        return false;

    auto& store = getPresetManager();
    // Held until the load returns, because the iterators point into the store's own list and a
    // change to it would make them invalid. If the load reports the new preset at once,
    // presetManagerCurrentPresetChanged takes the same lock again on this thread, which is
    // allowed.
    const juce::ScopedLock lock (processor.getStateLock());
    const auto& list = store.filteredPresets;

    if (up)
        store.loadPreviousPreset (list.cbegin(), list.cend(), false);
    else
        store.loadNextPreset (list.cbegin(), list.cend(), false);

    // The arrow counts as used even when the list is empty or no preset was loaded, so it does not
    // reach the host.
    return true;
}
