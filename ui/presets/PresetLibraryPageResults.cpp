/*
 * Shows the filtered presets as a scrolling table that keeps row components only for the indices
 * in view and one more on either side. rebuildResults copies the list under the state lock, passes
 * it to setPresets and calls resized, which sizes the container and has updateVisibleRows bind
 * rows to indices; scrolling leads to the same method. The vectors rows and rowIndices run in
 * parallel and must grow and shrink together. Clicks on rows and headers change the preset
 * manager's state or the page's mode.
 */
#include "ui/presets/PresetLibraryPage.h"

#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/PresetBrowserIcons.h"

#include <algorithm>

namespace
{
// At scale 1 a row of 24 at a pitch of 28 leaves a gap of 4 below it.
constexpr float rowPitch = 28.0f;
constexpr float rowHeight = 24.0f;

// The order matters: the sort marks and both header click handlers address these columns by
// number, from 0 for the heart to 4 for the bank.
std::vector<AdjustableTableHeader::ColumnDescription> columnsOf (const std::array<int, 5>& widths)
{
    return { { {}, widths[0], true, createHeartIcon() },
             { "NAME", widths[1], false, createSlidersIcon() },
             { "CATEGORY", widths[2], false, createCategoryIcon() },
             { "AUTHOR", widths[3], false, createPersonIcon() },
             { "BANK", widths[4], false, createBankIcon() } };
}

juce::String captionFor (size_t count, bool filtered)
{
    if (filtered)
        return count == 1 ? juce::String ("1 PRESET MATCHING CRITERIA")
                          : juce::String ((juce::int64) count) + " PRESETS MATCHING CRITERIA";

    return count == 1 ? juce::String ("1 PRESET") : juce::String ((juce::int64) count) + " PRESETS";
}
} // namespace

//==============================================================================
PresetLibraryPage::ResultsSection::Viewport::Viewport (ResultsSection& owner)
    : section (owner)
{
}

PresetLibraryPage::ResultsSection::Viewport::~Viewport() = default;

// Reports each key as unused, so the viewport does not scroll on arrow keys and the press travels
// on to the parent components.
bool PresetLibraryPage::ResultsSection::Viewport::keyPressed (const juce::KeyPress&)
{
    return false;
}

void PresetLibraryPage::ResultsSection::Viewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    section.updateVisibleRows();
}

//==============================================================================
PresetLibraryPage::ResultsSection::ResultsSection (PresetLibraryPage& owner, CorvellParameterFloat* uiScaleParameter,
                                                   const std::array<int, 5>& columnWidths, bool widthsFromUser)
    : page (owner),
      uiScale (uiScaleParameter),
      resultsLabel ("RESULTS", "RESULTS", uiScaleParameter),
      header (columnsOf (columnWidths), uiScaleParameter),
      emptyLabel ({}, {}, nullptr),
      viewport (*this),
      columnWidthsChanged (widthsFromUser)
{
    addAndMakeVisible (resultsLabel);
    addAndMakeVisible (header);
    addAndMakeVisible (viewport);
    // Shown over the list while it is empty.
    addChildComponent (emptyLabel);

    viewport.setScrollBarsShown (true, false, false, false);
    // The container belongs to this section, so the viewport is told not to delete it.
    viewport.setViewedComponent (&rowsContainer, false);

    setWantsKeyboardFocus (true);
    emptyLabel.setText ("No presets matching criteria", juce::dontSendNotification);
}

PresetLibraryPage::ResultsSection::~ResultsSection()
{
    // The container is detached before its rows are destroyed, so the viewport no longer refers to
    // it while they go.
    viewport.setViewedComponent (nullptr, false);
    rows.clear();
}

float PresetLibraryPage::ResultsSection::scale() const
{
    return uiScaleOf (uiScale);
}

void PresetLibraryPage::ResultsSection::lookAndFeelChanged()
{
    resultsLabel.setColour (juce::Label::backgroundColourId, findColour (CorvellLookAndFeel::highlightColourId));
}

std::vector<int> PresetLibraryPage::ResultsSection::getColumnWidths() const
{
    std::vector<int> widths;

    for (const auto& column : header.columns)
        widths.push_back (column.width);

    return widths;
}

// Each top is worked out from the index and not by adding up rounded heights, so rounding errors
// do not pile up. At scale 1.1 row 3 starts at 92 (from 92.4), where three steps of 30 would give
// 90.
juce::Rectangle<int> PresetLibraryPage::ResultsSection::getRowBounds (int index) const
{
    const float s = scale();
    return { 0, (int) ((float) index * rowPitch * s), viewport.getWidth(), (int) (rowHeight * s) };
}

void PresetLibraryPage::ResultsSection::resized()
{
    const float s = scale();
    const int W = getWidth();

    viewport.setScrollBarThickness ((int) (10.0f * s));

    auto area = getLocalBounds();
    // Takes no more than is left, so in a section that is too low the later parts end up with no
    // height instead of a negative one. Calls whose result is dropped only make gaps.
    const auto take = [&area] (int wanted) { return area.removeFromTop (juce::jmin (area.getHeight(), wanted)); };

    resultsLabel.setBounds (take ((int) (22.0f * s)));
    take ((int) (2.0f * s));
    take (1);
    header.setBounds (take ((int) (22.0f * s)));
    take (2);
    viewport.setBounds (area);

    const int count = (int) presets.size();
    // The container ends with the last row and not with a full pitch: three presets at scale 1
    // need 2 * 28 + 24 = 80.
    rowsContainer.setSize (viewport.getWidth(), count > 0 ? getRowBounds (count - 1).getBottom() : 0);
    emptyLabel.setBounds (viewport.getBounds());

    // Until the user sets widths, the columns share the space anew on each layout. Widths are kept
    // unscaled: 630 wide at scale 1 leaves 600 beside the heart's 30, which gives 240, 120, 120
    // and 120.
    if (! columnWidthsChanged && s > 0.0f)
    {
        const int v = (int) ((float) W / s) - 30;
        const int widths[] = { 30, (int) (0.4f * (float) v), (int) (0.2f * (float) v), (int) (0.2f * (float) v),
                               (int) (0.2f * (float) v) };

        for (size_t i = 0; i < header.columns.size() && i < 5; ++i)
            header.columns[i].width = widths[i];

        // The widths were written straight into the columns, so the header has to be laid out by
        // hand.
        header.resized();
    }

    updateVisibleRows();
    // Rows bound just now took the widths in bindRow; the ones that kept their index get them
    // here.
    applyColumnWidths();
}

// Only swaps the data and unbinds the rows, so the caller has to run resized afterwards, as
// rebuildResults does. The index -1 lies outside every range, which makes each row a spare on the
// next update.
void PresetLibraryPage::ResultsSection::setPresets (CorvellPresetManager::PresetList presetsToShow,
                                                    std::shared_ptr<Preset> current)
{
    presets = std::move (presetsToShow);
    currentPreset = std::move (current);

    // Every row shows something else now.
    std::fill (rowIndices.begin(), rowIndices.end(), -1);

    emptyLabel.setVisible (presets.empty());
}

// The index must lie within presets. A null entry is allowed and gives a row without bank,
// selection or favourite mark. Everything that depends on the preset is set again, because a
// reused row still carries the state of its former one.
void PresetLibraryPage::ResultsSection::bindRow (CorvellPresetComponent& row, int index)
{
    auto& store = page.getPresetManager();
    const auto& preset = presets[(size_t) index];

    row.showPreset (preset, preset != nullptr ? store.getBankName (preset->file) : juce::String());
    row.setSelected (preset != nullptr && preset == currentPreset);
    row.favouriteButton.setHighlighted (preset != nullptr && store.isFavorite (preset->hash));
    row.setBounds (getRowBounds (index));

    const auto widths = getColumnWidths();

    if (row.columnWidths != widths)
        row.setColumnWidths (widths);
}

void PresetLibraryPage::ResultsSection::updateVisibleRows()
{
    const int count = (int) presets.size();
    const int top = viewport.getViewPositionY();
    const int visibleHeight = viewport.getViewHeight();

    // This empty range stays in force when there are no presets or the view has no height; all
    // rows then become spares and are removed.
    int from = 0;
    int to = -1;

    if (count > 0 && visibleHeight > 0)
    {
        const float s = scale();
        const int height = (int) (rowHeight * s);
        const auto rowTop = [this] (int i) { return getRowBounds (i).getY(); };

        // First row reaching below the top of the view, last row starting
        // above its bottom; the estimates from the pitch are then made exact.
        int first = juce::jlimit (0, count - 1, (int) ((float) (top - height) / (rowPitch * s)));

        // Example at scale 1 with the view at 100: the estimate is (100 - 24) / 28, so 2. Row 2
        // ends at 80, above the view, and the second loop moves on to row 3, which ends at 108.
        while (first > 0 && rowTop (first - 1) + height > top)
            --first;

        while (first < count - 1 && rowTop (first) + height <= top)
            ++first;

        // With the view's bottom at 300 the estimate is 10, and row 10 starts at 280, so it stays.
        // With the bottom at 308 the estimate is 11, but row 11 starts exactly there and is not
        // visible, so the last loop goes back to 10.
        int last = juce::jlimit (0, count - 1, (int) ((float) (top + visibleHeight) / (rowPitch * s)));

        while (last < count - 1 && rowTop (last + 1) < top + visibleHeight)
            ++last;

        while (last > first && rowTop (last) >= top + visibleHeight)
            --last;

        // One row more on either side, so a small scroll shows a row that is
        // already there.
        from = juce::jmax (0, first - 1);
        to = juce::jmin (count - 1, last + 1);
    }

    // Rows outside the range become spares; every index in the range gets a
    // row, spares first; spares left over go.
    std::vector<bool> covered ((size_t) juce::jmax (0, to - from + 1), false);
    std::vector<size_t> spares;

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const int index = rowIndices[r];

        // A second row with an index already covered becomes a spare too, so each index ends up
        // with one row.
        if (index >= from && index <= to && ! covered[(size_t) (index - from)])
        {
            covered[(size_t) (index - from)] = true;
            // The view may have changed width.
            rows[r]->setBounds (getRowBounds (index));
        }
        else
            spares.push_back (r);
    }

    for (int index = from; index <= to; ++index)
    {
        if (covered[(size_t) (index - from)])
            continue;

        size_t r;

        if (! spares.empty())
        {
            r = spares.back();
            spares.pop_back();
        }
        else
        {
            auto row = std::make_unique<CorvellPresetComponent> (uiScale);
            row->addListener (&page);
            rowsContainer.addAndMakeVisible (*row);
            // Sent once the row has a parent, because a component finds its look through its
            // parents.
            row->sendLookAndFeelChange();
            rows.push_back (std::move (row));
            // A placeholder that keeps both vectors the same length until the index is set below.
            rowIndices.push_back (-1);
            r = rows.size() - 1;
        }

        rowIndices[r] = index;
        bindRow (*rows[r], index);
    }

    if (! spares.empty())
    {
        std::sort (spares.begin(), spares.end());

        // Removal goes from the highest position down, so the positions still to come stay valid:
        // of 1 and 4, erasing 4 first leaves 1 where it was. Both vectors lose the same entry.
        for (auto it = spares.rbegin(); it != spares.rend(); ++it)
        {
            rows.erase (rows.begin() + (std::ptrdiff_t) *it);
            rowIndices.erase (rowIndices.begin() + (std::ptrdiff_t) *it);
        }
    }
}

// Gives null for an index that has no row at the moment, which is normal for presets scrolled out
// of view.
CorvellPresetComponent* PresetLibraryPage::ResultsSection::findRow (int index) const
{
    for (size_t r = 0; r < rows.size(); ++r)
        if (rowIndices[r] == index)
            return rows[r].get();

    return nullptr;
}

void PresetLibraryPage::ResultsSection::applyColumnWidths()
{
    const auto widths = getColumnWidths();

    for (auto& row : rows)
        if (row->columnWidths != widths)
            row->setColumnWidths (widths);
}

// Touches only the rows that exist; presets out of view get their mark from bindRow when they
// scroll in.
void PresetLibraryPage::ResultsSection::updateFavourites()
{
    auto& store = page.getPresetManager();

    for (auto& row : rows)
        row->favouriteButton.setHighlighted (row->preset != nullptr && store.isFavorite (row->preset->hash));
}

void PresetLibraryPage::ResultsSection::setCurrentPreset (std::shared_ptr<Preset> current)
{
    currentPreset = std::move (current);

    for (auto& row : rows)
        row->setSelected (row->preset != nullptr && row->preset == currentPreset);

    // Null has cleared the selection above and leaves the scroll position alone.
    if (currentPreset == nullptr)
        return;

    const auto found = std::find (presets.begin(), presets.end(), currentPreset);

    if (found == presets.end())
        return;

    // Scrolls by the least amount that shows the whole row. With a view of 200 at position 100 and
    // scale 1, row 12 (336 to 360) moves it to 160 and row 2 (56 to 80) moves it to 56.
    const auto bounds = getRowBounds ((int) (found - presets.begin()));
    const int viewTop = viewport.getViewPositionY();
    const int viewHeight = viewport.getViewHeight();
    int newTop = viewTop;

    if (bounds.getY() < viewTop)
        newTop = bounds.getY();
    else if (bounds.getBottom() > viewTop + viewHeight)
        newTop = bounds.getBottom() - viewHeight;

    if (newTop != viewTop)
        viewport.setViewPosition (0, newTop);
}

//==============================================================================
void PresetLibraryPage::rebuildResults()
{
    auto& store = getPresetManager();
    CorvellPresetManager::PresetList list;
    std::shared_ptr<Preset> current;

    {
        const juce::ScopedLock lock (processor.getStateLock());
        list = store.filteredPresets;
        current = store.currentPreset;
    }

    const auto filters = store.getFilters();
    // Leaving out subfolders narrows the list as well, so it counts as a filter for the caption.
    const bool filtered = filters.prefix.isNotEmpty() || ! filters.includeSubfolders || filters.phrase.isNotEmpty()
                          || hasChipFilters (filters) || filters.favoritesOnly;

    // The size is read before the list is moved away in the next statement.
    resultsSection.resultsLabel.setText (captionFor (list.size(), filtered), juce::dontSendNotification);
    resultsSection.setPresets (std::move (list), std::move (current));

    auto& header = resultsSection.header;
    header.setSortMark (0, store.favoritesFirst.load() ? 1 : 0);

    const int mark = store.sortDescending.load() ? 2 : 1;
    // Column 0 is the heart, so the key's number is shifted by one: key 2 marks column 3. Mark 1
    // stands for ascending, 2 for descending and 0 for none.
    const int sortedColumn = (int) store.sortKey.load() + 1;

    for (int column = 1; column <= 4; ++column)
        header.setSortMark (column, column == sortedColumn ? mark : 0);

    resultsSection.resized();
}

void PresetLibraryPage::presetComponentClicked (CorvellPresetComponent& row)
{
    // Loading moves the list, which may hand this row another preset.
    const auto preset = row.preset;

    if (preset == nullptr)
        return;

    auto& store = getPresetManager();
    store.loadPreset (preset, true, true);
    // Navigation now follows the filtered list the click came from, where an import sets the user
    // presets of the menu.
    store.setNavigationList (store.filteredPresets);
}

void PresetLibraryPage::presetComponentFavoriteClicked (CorvellPresetComponent& row)
{
    // A preset without identity can never be a favourite.
    if (row.preset != nullptr && row.preset->hash.isNotEmpty())
        getPresetManager().toggleFavorite (row.preset->hash);
}

void PresetLibraryPage::tableHeaderWidthsChanged (AdjustableTableHeader&)
{
    // From now on resized keeps these widths instead of sharing out the space again.
    resultsSection.columnWidthsChanged = true;
    resultsSection.applyColumnWidths();
}

void PresetLibraryPage::tableHeaderColumnClicked (AdjustableTableHeader&, int column)
{
    auto& store = getPresetManager();

    if (column == 0)
    {
        store.favoritesFirst = ! store.favoritesFirst.load();
    }
    else
    {
        using SortKey = CorvellPresetManager::SortKey;
        const SortKey keys[] = { SortKey::byName, SortKey::byCategory, SortKey::byAuthor, SortKey::byBank };
        // A column number outside 1 to 4 falls back to the name, which keeps the array index in
        // range.
        const auto key = column >= 1 && column <= 4 ? keys[column - 1] : SortKey::byName;

        // Clicking the sorted column again reverses it, while another column starts ascending:
        // author, then author again, gives ascending and then descending.
        if (store.sortKey.load() == key)
        {
            store.sortDescending = ! store.sortDescending.load();
        }
        else
        {
            store.sortKey = key;
            store.sortDescending = false;
        }
    }

    store.sortPresets();
}

// The bank icon opens the banks, the category and author icons open the filters at their own
// group, and the heart and name icons do nothing.
void PresetLibraryPage::tableHeaderIconClicked (AdjustableTableHeader&, int column)
{
    if (column == 4)
    {
        setMode (Mode::banks);
        return;
    }

    if (column != 2 && column != 3)
        return;

    setMode (Mode::filters);

    // The group's title just below the top of the view.
    const auto& title = column == 3 ? filtersSection.authorLabel : filtersSection.categoryLabel;
    filtersSection.viewport.setViewPosition (0, title.getY() - 10);
}
