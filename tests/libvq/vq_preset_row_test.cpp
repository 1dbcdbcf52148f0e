/*
 * These tests drive a single PresetComponent through RowBench, which gives it a preset, a parent
 * with the look-and-feel, column widths and a listener. Mouse releases go straight to the row, and
 * the listener records what it reports. Selection travels the other way: the test changes the
 * preset, and the row, registered as one of its listeners, updates its dot and label colours. The
 * row shares the preset with the test, and it must be destroyed before the look-and-feel and the
 * listener that it uses.
 */
#include "libvq/VqUiTestSupport.h"
#include "libvq/dataset/PresetComponent.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <memory>

// One row of the preset table: which releases count as clicks, how it
// follows its preset's selection, and its columns.
namespace
{
using vq::PresetComponent;
using vq::VqLookAndFeel;

// Keeps the modifiers in the order they arrive, so a test can check both how many clicks were
// reported and what each carried.
struct Clicks : public PresetComponent::Listener
{
    void presetComponentClicked (PresetComponent&, juce::ModifierKeys mods) override { received.push_back (mods); }
    std::vector<juce::ModifierKeys> received;
};

struct RowBench
{
    explicit RowBench (juce::String id = "12", juce::String name = "Glue Bus", juce::String author = "Ana")
    {
        preset = std::make_shared<vq::Preset>();
        preset->id = id;
        preset->name = name;
        preset->author = author;
        row = std::make_unique<PresetComponent> (preset);
        row->addListener (&clicks);
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 500, 100);
        parent.addAndMakeVisible (*row);
        row->sendLookAndFeelChange();
        // Set before the bounds, because the columns are placed in resized, which setBounds
        // triggers when the size changes.
        row->columnWidths = { 30, 130, 130 };
        row->setBounds (0, 0, 400, 20);
    }

    // Takes the row apart explicitly, because member order alone would not do: clicks is declared
    // after row and would be destroyed while the row still had it as a listener.
    ~RowBench()
    {
        row->removeListener (&clicks);
        parent.removeChildComponent (row.get());
        row.reset();
        parent.setLookAndFeel (nullptr);
    }

    // Builds a release at a fixed point inside the row. The last argument of the event says
    // whether the mouse was dragged since the press, which is what separates a click from a drag.
    juce::MouseEvent release (juce::ModifierKeys mods, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 10.0f }, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, row.get(), row.get(), now, { 50.0f, 10.0f }, now, 1, dragged };
    }

    VqLookAndFeel lookAndFeel;
    juce::Component parent;
    std::shared_ptr<vq::Preset> preset;
    std::unique_ptr<PresetComponent> row;
    Clicks clicks;
};

TEST (PresetRows, ReportUndraggedReleasesWithTheirModifiers)
{
    RowBench bench;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);

    // The dragged release comes first, while the list is still empty, so any report from it shows
    // at once.
    bench.row->mouseUp (bench.release (shift, true));
    EXPECT_TRUE (bench.clicks.received.empty());

    bench.row->mouseUp (bench.release (shift, false));
    bench.row->mouseUp (bench.release (command, false));
    ASSERT_EQ (bench.clicks.received.size(), 2u);
    EXPECT_TRUE (bench.clicks.received[0].isShiftDown());
    EXPECT_FALSE (bench.clicks.received[0].isCommandDown());
    EXPECT_TRUE (bench.clicks.received[1].isCommandDown());

    // The row reports; it never selects.
    EXPECT_FALSE (bench.preset->selected);

    // The dot and the labels let every press through to the row.
    bool self = true, children = true;
    // The call overwrites both flags; only the first, which concerns the component itself, is
    // checked.
    bench.row->idLabel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    bench.row->selectorButton.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST (PresetRows, FollowTheirPresetsSelectionWithoutTheOwner)
{
    RowBench bench;
    auto& row = *bench.row;
    const auto plain = bench.lookAndFeel.findColour (VqLookAndFeel::presetTextColourId);
    const auto chosen = bench.lookAndFeel.findColour (VqLookAndFeel::presetSelectedTextColourId);
    // If the two colours were equal, the colour checks below would pass without the row doing
    // anything.
    ASSERT_NE (plain, chosen);

    EXPECT_EQ (row.selectorButton.state, 0);
    EXPECT_EQ (row.nameLabel.findColour (juce::Label::textColourId), plain);

    bench.preset->setSelected (true);
    EXPECT_EQ (row.selectorButton.state, 1);

    for (auto* label : { &row.idLabel, &row.nameLabel, &row.authorLabel })
        EXPECT_EQ (label->findColour (juce::Label::textColourId), chosen);

    bench.preset->setSelected (false);
    EXPECT_EQ (row.selectorButton.state, 0);
    EXPECT_EQ (row.authorLabel.findColour (juce::Label::textColourId), plain);

    // A row made for a selected preset starts with the dot on.
    auto selected = std::make_shared<vq::Preset>();
    // Written directly and before the row exists, so no notification is involved: the row has to
    // read the state when it is constructed.
    selected->selected = true;
    {
        PresetComponent other (selected);
        EXPECT_EQ (other.selectorButton.state, 1);
        // The row registers with its preset on construction and must leave again in its
        // destructor; otherwise the preset, which outlives it, would keep a dangling listener.
        EXPECT_EQ (selected->listeners.size(), 1);
    }
    EXPECT_EQ (selected->listeners.size(), 0);
}

TEST (PresetRows, LineTheirColumnsUpWithTheHeader)
{
    RowBench bench;
    auto& row = *bench.row;

    EXPECT_EQ (row.selectorButton.getBounds(), juce::Rectangle<int> (0, 0, 19, 20));
    // Columns start at 20, and each label sits 1 pixel inside its column on both sides. ID runs
    // from 20 to 50, giving x 21 and width 28; NAME starts at 50, giving 51 and 128. AUTHOR starts
    // at 180, giving 181, and its 219 pixels reach the right edge at 400 instead of following its
    // width of 130.
    EXPECT_EQ (row.idLabel.getBounds(), juce::Rectangle<int> (21, 0, 28, 20));
    EXPECT_EQ (row.nameLabel.getBounds(), juce::Rectangle<int> (51, 0, 128, 20));
    EXPECT_EQ (row.authorLabel.getBounds(), juce::Rectangle<int> (181, 0, 219, 20));
    EXPECT_EQ (row.idLabel.getText(), "12");
    EXPECT_EQ (row.nameLabel.getText(), "Glue Bus");
    EXPECT_EQ (row.authorLabel.getText(), "Ana");

    // Columns narrower than the gap show nothing; the author still reaches
    // the right edge whatever its own width says.
    row.columnWidths = { 1, 0, 5 };
    // Called by hand, since changing the widths alone does not lay the row out.
    row.resized();
    EXPECT_EQ (row.idLabel.getWidth(), 0);
    EXPECT_EQ (row.nameLabel.getWidth(), 0);
    // The start at 20, plus widths of 1 and 0, plus the 1 pixel inset. The ID label would be 1 - 2
    // = -1 wide and is held at 0.
    EXPECT_EQ (row.authorLabel.getX(), 22);
    EXPECT_EQ (row.authorLabel.getRight(), 400);
}

TEST (PresetRows, CutALongIdInsteadOfSqueezingIt)
{
    RowBench bench ("1234567890123456789012345");
    auto& id = bench.row->idLabel;
    // A scale of 1 forbids the label to squeeze its text horizontally to make it fit.
    EXPECT_EQ (id.getMinimumHorizontalScale(), 1.0f);

    const auto font = bench.lookAndFeel.getLabelFont (id);
    const auto glyph = font.getStringWidthFloat ("0");
    // The text has to be more than twice as wide as the label, or the painted check could not tell
    // cutting from fitting.
    ASSERT_GT (font.getStringWidthFloat (id.getText()), (float) id.getWidth() * 2.0f);

    // Painted, the text's ink stays inside the label and its glyphs keep
    // their width: at most as many as fit are drawn.
    const auto image = vquitest::paintAll (id);
    const auto background = image.getPixelAt (0, 0);
    const auto ink = vquitest::inkBounds (image, [&] (juce::Colour c) { return ! vquitest::nearColour (c, background, 24); });
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getRight(), id.getWidth());
    // Only whole digits that fit may be drawn. With digits 8 pixels wide, a 28 pixel label holds
    // 3, so the ink may span at most 24 + 1 pixels, the extra one for soft edges.
    EXPECT_LE ((float) ink.getWidth(), glyph * std::floor ((float) id.getWidth() / glyph) + 1.0f);
    EXPECT_GE ((float) ink.getWidth(), glyph * 0.5f);
}
} // namespace
