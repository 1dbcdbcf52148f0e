#pragma once

#include "libvq/dataset/DatasetBuilderStepModel.h"
#include "libvq/dataset/Preset.h"

#include <functional>
#include <memory>
#include <vector>

namespace vq
{
// Step 0: the host's presets, which of them are chosen and the order the
// table shows them in. The list is filled once by the builder; afterwards
// only the selection and the order change.
class DatasetContentModel : public DatasetBuilderStepModel
{
public:
    // The table's columns, in the header's order.
    enum SortField
    {
        sortById = 0,
        sortByName = 1,
        sortByAuthor = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void datasetContentPresetListChanged() = 0;
        virtual void datasetContentPresetOrderChanged() = 0;
        virtual void datasetContentPresetSelectionChanged() = 0;
    };

    DatasetContentModel (DatasetBuilder& builder, std::function<juce::var()> getPresetList);

    // Every preset selected, no anchor.
    void reset() override;

    // At least ten presets chosen.
    // A dataset needs at least this many presets.
    static constexpr int minimumSelection = 10;

    bool isNextAllowed() const override;

    // A single click. With `exclusive` (the command key) the selection is
    // cleared first, so a click on a selected preset leaves nothing chosen.
    void selectPreset (Preset& preset, bool selected, bool exclusive);

    // A shift click: selects every row between the anchor (or the first row)
    // and the clicked one; never deselects.
    void selectPresetRange (Preset& preset);

    // Deselects all when all are selected, else selects all.
    void toggleAllSelected();

    // The same column again reverses the order; another sorts ascending.
    void setSortFieldOrToggleOrder (SortField field);

    // Natural order of the sort field's text (numbers by value, so "2"
    // before "10"), not case-sensitive, empty texts at the bottom of an
    // ascending table. std::sort needs a strict weak order: JUCE's natural
    // comparison is one, and an empty text is equal to every other empty
    // one and beyond every other text.
    void sort();

    // The builder's one reading of the host's list: replaces the presets and
    // tells the listeners in the order a table needs (list, selection,
    // order), then selects everything.
    void replacePresets (std::vector<std::shared_ptr<Preset>> newPresets);

    void sendPresetListChanged();
    void sendPresetSelectionChanged();
    void sendPresetOrderChanged();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    std::function<juce::var()> getPresetList;
    std::vector<std::shared_ptr<Preset>> presets;
    int selectedCount = 0;
    juce::String anchorId;
    SortField sortField = sortById;
    bool descending = false;
    juce::ListenerList<Listener> listeners;
};
} // namespace vq
