#pragma once

#include "libvq/dataset/DatasetContentModel.h"
#include "libvq/dataset/PresetComponent.h"
#include "libvq/ui/AdjustableTableHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vq
{
// Step 0: the host's presets as a table with a sortable, resizable header,
// one row per preset; the user picks the presets that become examples.
class DatasetContentPage : public juce::Component,
                           public DatasetContentModel::Listener,
                           public AdjustableTableHeader::Listener,
                           public PresetComponent::Listener,
                           public juce::Button::Listener
{
public:
    explicit DatasetContentPage (DatasetContentModel& model);
    ~DatasetContentPage() override;

    void lookAndFeelChanged() override;
    void resized() override;
    void datasetContentPresetListChanged() override;
    void datasetContentPresetOrderChanged() override;
    void datasetContentPresetSelectionChanged() override;
    void tableHeaderSelectorClicked (AdjustableTableHeader&) override;
    void tableHeaderColumnClicked (AdjustableTableHeader&, int column) override;
    void tableHeaderWidthsChanged (AdjustableTableHeader&) override;
    void presetComponentClicked (PresetComponent& row, juce::ModifierKeys mods) override;
    void buttonClicked (juce::Button*) override;

    // Title, NEXT, the sort arrows and the select-all dot from the model.
    void update();
    // One row per preset in the model's order, the table back at its top.
    void rebuildPresetComponents();
    // Column widths from the widest texts, the name column capped at three
    // quarters of what the id column leaves.
    void computeAutoColumnWidths();

    DatasetContentModel& model;
    juce::Label titleLabel;
    AdjustableTableHeader header;
    juce::Component contentComponent;
    juce::Viewport viewport;
    juce::TextButton exitButton { "EXIT" };
    juce::TextButton nextButton { "NEXT" };

    // Between EXIT and NEXT: why NEXT is off, while it is.
    juce::Label reasonLabel;

    // What reasonLabel says; empty while NEXT may be pressed.
    juce::String nextBlockedReason() const;
    std::vector<std::unique_ptr<PresetComponent>> presetComponents;

    static constexpr int rowHeight = 20;
    static constexpr int rowPitch = 22;
    // Right of the rows and of the header: the 10-pixel scroll bar and a
    // 2-pixel margin.
    static constexpr int scrollBarLane = 12;

private:
    int rowWidth() const;
    void placeRows();
    void applyHeaderWidths();

    JUCE_DECLARE_NON_COPYABLE (DatasetContentPage)
};
} // namespace vq
