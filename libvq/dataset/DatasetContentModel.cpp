/*
 * Holds the preset list behind the first step's table, with its selection, its sort order and the
 * anchor from which a shift click extends. selectedCount mirrors the presets' own selected flags
 * and decides whether the user may go on, so each change of a flag here is matched by a change of
 * the count. The anchor is kept as an id, not a row, and is dropped when the order or the whole
 * selection changes. Listeners are told after the state they will read has been updated.
 */
#include "libvq/dataset/DatasetContentModel.h"

#include <algorithm>

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace
{
const juce::String& sortText (const Preset& preset, DatasetContentModel::SortField field)
{
    switch (field)
    {
        case DatasetContentModel::sortByName:   return preset.name;
        case DatasetContentModel::sortByAuthor: return preset.author;
        case DatasetContentModel::sortById:     break;
    }

    return preset.id;
}
} // namespace

DatasetContentModel::DatasetContentModel (DatasetBuilder& owner, std::function<juce::var()> presetListReader)
    : DatasetBuilderStepModel (owner), getPresetList (std::move (presetListReader))
{
}

void DatasetContentModel::reset()
{
    // The list, its order and the sort field stay as they are.
    for (const auto& preset : presets)
        preset->setSelected (true);

    selectedCount = (int) presets.size();
    anchorId.clear();
    sendPresetSelectionChanged();
}

bool DatasetContentModel::isNextAllowed() const
{
    return selectedCount >= minimumSelection;
}

void DatasetContentModel::selectPreset (Preset& preset, bool selected, bool exclusive)
{
    // Listeners hear of the cleared selection first. Selecting one preset this way with five
    // chosen reports a count of 0, then 1.
    if (exclusive)
    {
        for (const auto& p : presets)
            p->setSelected (false);

        selectedCount = 0;
        anchorId.clear();
        sendPresetSelectionChanged();
    }

    // Without this return, a preset already in the wanted state would be counted twice.
    if (preset.selected == selected)
        return;

    preset.setSelected (selected);

    if (selected)
    {
        ++selectedCount;
        anchorId = preset.id;
    }
    else
    {
        --selectedCount;

        // Deselecting some other preset leaves the anchor in place.
        if (anchorId == preset.id)
            anchorId.clear();
    }

    sendPresetSelectionChanged();
}

void DatasetContentModel::selectPresetRange (Preset& preset)
{
    const auto byId = [] (const juce::String& id)
    {
        // The id is captured by reference, so it must outlive the search; both callers pass a
        // member string.
        return [&id] (const std::shared_ptr<Preset>& p) { return p->id == id; };
    };

    const auto clicked = std::find_if (presets.begin(), presets.end(), byId (preset.id));

    if (clicked == presets.end())
        return;

    auto anchor = presets.begin();

    if (anchorId.isNotEmpty())
    {
        anchor = std::find_if (presets.begin(), presets.end(), byId (anchorId));

        // An anchor id not found in the list stands for the last row. Stepping back from the end
        // is valid because the clicked preset was found, so the list is not empty.
        if (anchor == presets.end())
            anchor = std::prev (presets.end());
    }

    // The click may be above or below the anchor: anchor at row 5 and click at row 2 select rows 2
    // to 5, both ends included. The anchor does not move, so a further shift click extends from
    // the same row.
    const auto first = std::min (anchor, clicked);
    const auto last = std::max (anchor, clicked);

    for (auto it = first; it <= last; ++it)
    {
        if (! (*it)->selected)
        {
            (*it)->setSelected (true);
            ++selectedCount;
        }
    }

    sendPresetSelectionChanged();
}

void DatasetContentModel::toggleAllSelected()
{
    // With 3 of 12 chosen all 12 become selected; with 12 of 12 the count drops to 0. An empty
    // list stays at 0.
    const bool selectAll = selectedCount != (int) presets.size();

    for (const auto& preset : presets)
        preset->setSelected (selectAll);

    selectedCount = selectAll ? (int) presets.size() : 0;
    anchorId.clear();
    sendPresetSelectionChanged();
}

void DatasetContentModel::setSortFieldOrToggleOrder (SortField field)
{
    if (field == sortField)
    {
        descending = ! descending;
    }
    else
    {
        sortField = field;
        descending = false;
    }

    sort();
    // A range is taken by row position, so an anchor from the old order would span different
    // presets.
    anchorId.clear();
    sendPresetOrderChanged();
}

void DatasetContentModel::sort()
{
    const auto field = sortField;
    const auto down = descending;

    // Empty texts are equal to each other and beyond every other text, at
    // the bottom ascending and the top descending.
    std::sort (presets.begin(), presets.end(), [field, down] (const std::shared_ptr<Preset>& a, const std::shared_ptr<Preset>& b)
    {
        const auto& x = sortText (*a, field);
        const auto& y = sortText (*b, field);

        if (x.isEmpty() != y.isEmpty())
            return down ? x.isEmpty() : y.isEmpty();

        const auto order = x.compareNatural (y, false);
        // Descending tests for greater rather than negating the ascending test, which would call
        // equal texts less than each other and break std::sort's ordering rule.
        return down ? order > 0 : order < 0;
    });
}

void DatasetContentModel::replacePresets (std::vector<std::shared_ptr<Preset>> newPresets)
{
    presets = std::move (newPresets);
    // Counted from the incoming flags, so the first two notifications already see a count that
    // fits the new list. The reset() at the end selects everything and reports the selection
    // again.
    selectedCount = 0;

    for (const auto& preset : presets)
        if (preset->selected)
            ++selectedCount;

    sendPresetListChanged();
    sendPresetSelectionChanged();
    sort();
    anchorId.clear();
    sendPresetOrderChanged();
    reset();
}

void DatasetContentModel::sendPresetListChanged()
{
    listeners.call ([] (Listener& l) { l.datasetContentPresetListChanged(); });
}

void DatasetContentModel::sendPresetSelectionChanged()
{
    listeners.call ([] (Listener& l) { l.datasetContentPresetSelectionChanged(); });
}

void DatasetContentModel::sendPresetOrderChanged()
{
    listeners.call ([] (Listener& l) { l.datasetContentPresetOrderChanged(); });
}
} // namespace vq
