/*
 * Draws the model's presets as rows under a sortable header and turns clicks into calls on the
 * model. Selection and sort order are read from the model: its listener callbacks redraw title,
 * buttons and header through update(), and build new rows as well when the list or its order
 * changed. Column widths live in the header, and applyHeaderWidths copies them to the rows. A
 * row's width derives from the viewport, so the viewport needs its bounds before rows are placed
 * or columns measured.
 */
#include "libvq/dataset/DatasetContentPage.h"

#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetPageFrame.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

namespace vq
{
DatasetContentPage::DatasetContentPage (DatasetContentModel& m)
    : model (m),
      header ({ { "ID", 30, false }, { "NAME", 130, false }, { "AUTHOR", 130, false } })
{
    addAndMakeVisible (titleLabel);
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (header);
    addAndMakeVisible (viewport);
    DatasetPageFrame::addButtons (*this, *this, { &exitButton, &nextButton }, true);

    addAndMakeVisible (reasonLabel);
    reasonLabel.setJustificationType (juce::Justification::centred);
    reasonLabel.setColour (juce::Label::textColourId, VqLookAndFeel::VqVintageAmber);

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (10);
    // The content is a member of the page, so the viewport is told not to delete it.
    viewport.setViewedComponent (&contentComponent, false);

    setWantsKeyboardFocus (true);

    // The page fills itself from the model's present state before it listens, since no callback
    // reports what is already there.
    rebuildPresetComponents();
    update();

    model.addListener (this);
    header.addListener (this);
}

DatasetContentPage::~DatasetContentPage()
{
    model.removeListener (this);
    header.removeListener (this);
    // This only detaches the rows; presetComponents owns them and destroys them in the next step.
    contentComponent.removeAllChildren();
    presetComponents.clear();
}

void DatasetContentPage::lookAndFeelChanged()
{
    if (auto* vqLookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel()))
    {
        auto& bar = viewport.getVerticalScrollBar();
        bar.setColour (juce::ScrollBar::backgroundColourId, vqLookAndFeel->findColour (VqLookAndFeel::scrollbarTrackColourId));
        bar.setColour (juce::ScrollBar::thumbColourId, vqLookAndFeel->findColour (VqLookAndFeel::tableHeaderTextColourId));
        titleLabel.setColour (juce::Label::textColourId, vqLookAndFeel->findColour (VqLookAndFeel::tableHeaderTextColourId));
    }

    // Done under any look-and-feel, because fonts and label borders, and with them the text
    // widths, may have changed.
    computeAutoColumnWidths();
}

void DatasetContentPage::resized()
{
    const DatasetPageFrame frame (getLocalBounds());
    frame.place (titleLabel, exitButton, { &nextButton });
    reasonLabel.setBounds (frame.buttons.withTrimmedLeft (frame.left.getWidth() + 8)
                                         .withTrimmedRight (frame.right.getWidth() + 8));

    // The header ends where the rows end, clear of the scroll bar's lane,
    // so that its last title stands over its column only.
    auto middle = frame.middle;
    header.setBounds (middle.removeFromTop (20).withTrimmedRight (scrollBarLane));
    middle.removeFromTop (2);
    viewport.setBounds (middle);

    // Rows take the new viewport width first; the columns are then measured afresh, which replaces
    // the widths the header had before the resize.
    placeRows();
    computeAutoColumnWidths();
}

int DatasetContentPage::rowWidth() const
{
    // Before the first layout the viewport is 0 wide, and subtracting the lane would make the
    // width negative.
    return std::max (0, viewport.getWidth() - scrollBarLane);
}

void DatasetContentPage::placeRows()
{
    const int width = rowWidth();

    for (size_t i = 0; i < presetComponents.size(); ++i)
        presetComponents[i]->setBounds (0, rowPitch * (int) i, width, rowHeight);

    // The height ends at the last row, without the gap below it: ten rows give 9 * 22 + 20 = 218.
    const int height = presetComponents.empty() ? 0 : presetComponents.back()->getBottom();
    // Resizing the content puts the table back at its first row.
    contentComponent.setBounds (0, 0, viewport.getWidth(), height);
    viewport.setViewPosition (0, 0);
}

void DatasetContentPage::datasetContentPresetListChanged()
{
    rebuildPresetComponents();
    update();
}

void DatasetContentPage::datasetContentPresetOrderChanged()
{
    rebuildPresetComponents();
    update();
}

// The rows stay, and with them the scroll position.
void DatasetContentPage::datasetContentPresetSelectionChanged()
{
    update();
}

void DatasetContentPage::tableHeaderSelectorClicked (AdjustableTableHeader&)
{
    model.toggleAllSelected();
}

void DatasetContentPage::tableHeaderColumnClicked (AdjustableTableHeader&, int column)
{
    // The column index is cast straight to a SortField, so the enum must number the fields in the
    // header's column order; update() relies on the same match.
    if (column >= DatasetContentModel::sortById && column <= DatasetContentModel::sortByAuthor)
        model.setSortFieldOrToggleOrder ((DatasetContentModel::SortField) column);
}

void DatasetContentPage::tableHeaderWidthsChanged (AdjustableTableHeader&)
{
    applyHeaderWidths();
}

void DatasetContentPage::applyHeaderWidths()
{
    const auto widths = header.getColumnWidths();

    if (widths.size() < 3)
        return;

    for (auto& row : presetComponents)
    {
        row->columnWidths = { widths[0], widths[1], widths[2] };
        // New column widths leave the row's bounds as they are, so JUCE would not lay it out by
        // itself.
        row->resized();
    }
}

void DatasetContentPage::presetComponentClicked (PresetComponent& row, juce::ModifierKeys mods)
{
    auto& preset = *row.preset;

    // A click without Shift asks for the opposite of the preset's present state.
    if (mods.isShiftDown())
        model.selectPresetRange (preset);
    else
        model.selectPreset (preset, ! preset.selected, mods.isCommandDown());
}

void DatasetContentPage::buttonClicked (juce::Button* button)
{
    if (button == &exitButton)
        model.builder.exit();
    else if (button == &nextButton && model.isNextAllowed())
        model.next();
}

juce::String DatasetContentPage::nextBlockedReason() const
{
    if (model.presets.empty())
        return "The host has no presets";

    if (! model.isNextAllowed())
        return "Select at least " + juce::String (DatasetContentModel::minimumSelection) + " presets";

    return {};
}

void DatasetContentPage::update()
{
    nextButton.setEnabled (model.isNextAllowed());
    reasonLabel.setText (nextBlockedReason(), juce::dontSendNotification);
    titleLabel.setText ("[1/4]: Select presets (" + juce::String (model.selectedCount) + " selected)", juce::dontSendNotification);

    for (size_t i = 0; i < header.sortFields.size(); ++i)
    {
        const bool sorted = (int) i == (int) model.sortField;
        header.sortFields[i]->setSortState (sorted ? (model.descending ? 2 : 1) : 0);
    }

    const int count = (int) model.presets.size();
    const int selected = model.selectedCount;
    // 0 is none, 1 some, 2 all. Zero is tested first, so an empty list shows none although 0 >= 0
    // would also pass for all.
    header.setSelectionState (selected == 0 ? 0 : selected >= count ? 2 : 1);
}

void DatasetContentPage::rebuildPresetComponents()
{
    contentComponent.removeAllChildren();

    while (! presetComponents.empty())
        presetComponents.pop_back();

    presetComponents.reserve (model.presets.size());

    for (const auto& preset : model.presets)
    {
        auto row = std::make_unique<PresetComponent> (preset);
        row->addListener (this);
        contentComponent.addAndMakeVisible (*row);
        // Sent after the row has its parent, through which it finds the page's look-and-feel.
        row->sendLookAndFeelChange();
        presetComponents.push_back (std::move (row));
    }

    // New rows take the widths the header has now, so sorting does not move the columns.
    applyHeaderWidths();
    placeRows();
}

void DatasetContentPage::computeAutoColumnWidths()
{
    auto& lookAndFeel = getLookAndFeel();
    const int gap = 2;
    const auto need = [&lookAndFeel] (juce::Label& label, int extra)
    {
        const auto font = lookAndFeel.getLabelFont (label);
        const auto border = lookAndFeel.getLabelBorderSize (label);
        return (int) std::ceil (font.getStringWidthFloat (label.getText())) + border.getLeftAndRight() + extra;
    };

    int widestId = 0, widestName = 0, widestAuthor = 0;

    for (auto& row : presetComponents)
    {
        widestId = std::max (widestId, need (row->idLabel, gap));
        widestName = std::max (widestName, need (row->nameLabel, gap));
        widestAuthor = std::max (widestAuthor, need (row->authorLabel, gap / 2));
    }

    if (header.sortFields.size() < 3 || header.columns.size() < 3)
        return;

    // The widths share what a row (and the header, as wide) leaves its
    // columns: the row less its selector column. Measured from the whole
    // page instead, the author column would lose the header's selector and
    // the scroll-bar lane (32 pixels) and cut the authors.
    const int idWidth = std::max (header.sortFields[0]->getMinimumWidth(), widestId);
    // The name column gets the slack. With 350 left and needs of 150 and 120, author gets 120 and
    // name 230; with a name need of 400, the cap gives name 262 and author 88. Both always add up
    // to the rest.
    const int rest = rowWidth() - AdjustableTableHeader::selectorWidth - idWidth;
    const int nameNeed = std::min (std::max (header.sortFields[1]->getMinimumWidth(), widestName), (3 * rest) / 4);
    const int authorNeed = std::max (header.sortFields[2]->getMinimumWidth(), widestAuthor);
    const int authorWidth = std::min (rest - nameNeed, authorNeed);
    const int nameWidth = rest - authorWidth;

    header.columns[0].first = idWidth;
    header.columns[1].first = nameWidth;
    header.columns[2].first = authorWidth;
    header.resized();

    applyHeaderWidths();
}
} // namespace vq
