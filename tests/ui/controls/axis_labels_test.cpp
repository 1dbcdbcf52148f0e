/*
 * Checks where YAxisLabelComponent puts its ticks and labels, what it paints, and which font and
 * colour its labels use. The first two tests share a small unpadded axis at scale 1, so expected
 * pixels follow from simple sums; the last builds its own axis at UI scale 2.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/YAxisLabelComponent.h"

#include "tests/ui/controls/UiTestSupport.h"

namespace
{
struct AxisFixture : public ::testing::Test
{
    // Declared before the axis so that the fixed scale is in place when the axis is built and
    // until it is destroyed.
    uitest::FixedDisplayScale display;
    YAxisLabelComponent axis { nullptr };

    AxisFixture()
    {
        // Without padding, a proportion p falls on row 200 * (1 - p), so 0.5 gives row 100.
        axis.topPadding = axis.bottomPadding = 0;
        axis.setSize (60, 200);
    }
};
} // namespace

TEST_F (AxisFixture, TicksSitAtTheirProportionsAndLabelsStayInside)
{
    axis.addTick (8, "mid", 0.5f);
    axis.addTick (8, "top", 1.0f);
    axis.addTick (8, "bottom", 0.0f);
    axis.addTick (4, "", 0.25f);

    ASSERT_EQ (axis.ticks.size(), 4);
    ASSERT_EQ (axis.labels.size(), 4) << "a label for every tick, empty text included";
    EXPECT_EQ (axis.ticks[0]->y, 100);
    EXPECT_EQ (axis.ticks[1]->y, 0);
    // Row 200 is one past the last visible row, 199.
    EXPECT_EQ (axis.ticks[2]->y, 200) << "the tick keeps its row";
    EXPECT_EQ (axis.longestTick, 8);

    for (auto* label : axis.labels)
        EXPECT_TRUE (axis.getLocalBounds().contains (label->getBounds())) << label->getText();

    // 12 px labels centred on their rows, except at the ends.
    EXPECT_EQ (axis.labels[0]->getY(), 94);
    // Centring on row 0 would start the label at -6, so it is pushed down to 0. At the bottom, 194
    // becomes 200 - 12 = 188.
    EXPECT_EQ (axis.labels[1]->getY(), 0);
    EXPECT_EQ (axis.labels[2]->getY(), 188);

    // Left side: right-aligned, ending 2 px before the ticks at the right
    // edge.
    EXPECT_EQ (axis.labels[0]->getRight(), 60 - 8 - 2);
    EXPECT_EQ (axis.labels[0]->getJustificationType(), juce::Justification::centredRight);
}

TEST_F (AxisFixture, SidesTickLengthsAndHiddenTicks)
{
    axis.side = 1;
    axis.addTick (8, "+6dB", 0.5f);

    // Right side: labels start 2 px after the ticks at the left edge.
    EXPECT_EQ (axis.labels[0]->getX(), 10);
    EXPECT_EQ (axis.labels[0]->getJustificationType(), juce::Justification::centredLeft);

    // Only the axis's own painting is captured, not its child labels, so the ink found here is the
    // tick's.
    const auto image = uitest::paintComponent (axis);
    EXPECT_TRUE (uitest::anyInk (image, { 0, 100, 8, 1 }));
    EXPECT_FALSE (uitest::anyInk (image, { 9, 0, 51, 200 }));

    // Shorter ticks bring the labels closer.
    axis.clearTicks();
    // The longest length must be reset too: a remembered 8 would keep the next label at 10 instead
    // of 4 + 2 = 6.
    EXPECT_EQ (axis.labels.size(), 0);
    EXPECT_EQ (axis.longestTick, 0);
    axis.addTick (4, "+6dB", 0.5f);
    EXPECT_EQ (axis.labels[0]->getX(), 6);

    // Without ticks nothing but the labels shows, 2 px from the edge.
    axis.showTicks = false;
    // The flag is a plain field, so the test asks for the new layout itself.
    axis.resized();
    EXPECT_EQ (axis.labels[0]->getX(), 2);
    EXPECT_FALSE (uitest::anyInk (uitest::paintComponent (axis), axis.getLocalBounds()));
}

TEST (AxisLabels, LabelsKeepTheScaledFontThroughALookAndFeelChange)
{
    uitest::FixedDisplayScale display;
    auto uiScale = uitest::makeUiScale (2.0f);
    CorvellLookAndFeel lnf (uiScale.get());
    YAxisLabelComponent axis (uiScale.get());
    axis.setSize (100, 400);
    axis.addTick (16, "0dB", 0.0f);

    // The 12 px font doubles at UI scale 2.
    EXPECT_FLOAT_EQ (axis.labels[0]->getFont().getHeight(), 24.0f);
    EXPECT_EQ (axis.labels[0]->getHeight(), 24);

    axis.setLookAndFeel (&lnf);
    EXPECT_FLOAT_EQ (axis.labels[0]->getFont().getHeight(), 24.0f);
    // The text colour lies three tenths of the way from foreground to background: channels of 200
    // and 100 would give 170.
    EXPECT_TRUE (uitest::sameColour (axis.labels[0]->findColour (juce::Label::textColourId),
                                     lnf.findColour (CorvellLookAndFeel::foregroundColourId)
                                         .interpolatedWith (lnf.findColour (CorvellLookAndFeel::backgroundColourId), 0.3f)));
    axis.setLookAndFeel (nullptr);
}
