// Where the control page puts its children: the design size worked out by
// hand, the parts that depend on text widths by their relations, and pages
// of every scale and size without a negative length.

#include "ControlPageTestSupport.h"

#include <gtest/gtest.h>

using namespace controlpagetest;
using crv::Zestrel::LoneUIPage;

namespace
{
class ControlPageLayoutTest : public RigTest
{
};

using R = juce::Rectangle<int>;
} // namespace

// 757 wide at scale 1: a 70-pixel input column (60 of content), the output
// column at 670, 87 wide, and a middle area of 570 from x 80 with columns
// of 81 (the remainder of 3 puts x0 at 81, G at 569), half a column 40, a
// knob 106 high and the mix column's small rows 17 high.
TEST_F (ControlPageLayoutTest, TheDesignSizeAtScaleOne)
{
    rig.setReal ("uiscale", 1.0f);
    auto page = rig.makeControlPage();
    page->setBounds (0, 0, 757, 864);
    auto& p = *page;

    const std::vector<std::pair<juce::Component*, R>> expected {
        { &p.inputTitle, { 0, 0, 60, 14 } },
        { &p.inputGainKnob, { -1, 17, 62, 21 } },
        { &p.inputMeter, { 0, 43, 60, 821 } },
        { &p.inputDivider, { 70, 39, 10, 820 } },
        { &p.outputTitle, { 670, 0, 87, 14 } },
        { &p.outputGainKnob, { 669, 17, 74, 21 } },
        { &p.outputMeter, { 670, 43, 87, 821 } },
        { &p.outputDivider, { 650, 39, 10, 820 } },
        // Tone strip above the 8-pixel margin, headings, signal-flow row.
        { &p.toneBands, { 81, 756, 569, 100 } },
        { &p.sensitivityBands, { 81, 756, 569, 100 } },
        { &p.flowTopBracket, { 81, 666, 569, 10 } },
        { &p.flowBottomBracket, { 81, 726, 569, 10 } },
        // Knob sections: 226 high, hanging from 656.
        { &p.levelDetectorTitle, { 81, 430, 162, 14 } },
        { &p.waveformDisplay, { 81, 444, 162, 212 } },
        { &p.attackKnob, { 81, 444, 81, 106 } },
        { &p.releaseKnob, { 162, 444, 81, 106 } },
        { &p.antiPumpKnob, { 81, 550, 81, 106 } },
        { &p.linkKnob, { 162, 550, 81, 106 } },
        { &p.detectorDivider, { 243, 430, 40, 226 } },
        { &p.mixKnob, { 283, 430, 162, 226 } },
        { &p.compensateButton, { 283, 592, 162, 17 } },
        { &p.compensateLine, { 283, 609, 162, 4 } },
        { &p.compensateBracket, { 283, 613, 162, 4 } },
        { &p.nominalLevelKnob, { 283, 617, 77, 17 } },
        { &p.learnLine, { 360, 617, 8, 17 } },
        { &p.learnButton, { 368, 617, 77, 17 } },
        { &p.muteDryButton, { 283, 642, 162, 17 } },
        { &p.curveDivider, { 445, 430, 40, 226 } },
        { &p.curveTitle, { 485, 430, 162, 14 } },
        { &p.curveDisplay, { 485, 444, 162, 212 } },
        { &p.shapeKnob, { 485, 444, 81, 106 } },
        { &p.squashKnob, { 566, 444, 81, 106 } },
        { &p.gateKnob, { 525, 550, 81, 106 } },
        { &p.radar, { 81, 0, 569, 414 } },
    };

    for (const auto& [child, bounds] : expected)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName() << " " << child->getBounds().toString();

    // The mix column's contents take no more than their 69 pixels.
    EXPECT_LE (p.muteDryButton.getBottom() - p.compensateButton.getY(), 69);

    // The signal-flow row: each selector as wide as its text in the label
    // font, rounded up, with the paths 20 pixels above them.
    const auto font = p.dynamicsLabel.getLookAndFeel().getLabelFont (p.dynamicsLabel);
    const std::vector<std::pair<FilledRadioButton*, const char*>> selectors {
        { &p.sensitivitySelector, "SENSITIVITY" }, { &p.exciterSelector, "INPUT EXCITER" }, { &p.toneSelector, "OUTPUT TONE" }
    };

    for (const auto& [selector, text] : selectors)
    {
        EXPECT_EQ (selector->getWidth(), (int) std::ceil (font.getStringWidthFloat (text))) << text;
        EXPECT_EQ (selector->getY(), 696);
        EXPECT_EQ (selector->getHeight(), 20);
    }

    EXPECT_EQ (p.sensitivityPath.getBounds(), p.sensitivitySelector.getBounds().translated (0, -20));
    EXPECT_EQ (p.exciterPath.getBounds(), p.exciterSelector.getBounds().translated (0, -20));
    EXPECT_EQ (p.tonePath.getBounds(), p.toneSelector.getBounds().translated (0, -20));

    // The row's items follow each other without gaps and sit centred.
    const juce::Component* row[] = { &p.sensitivitySelector, &p.selectorDivider, &p.exciterSelector, &p.arrowIn,
                                     &p.dynamicsLabel, &p.arrowOut, &p.toneSelector };
    for (size_t i = 1; i < std::size (row); ++i)
        EXPECT_EQ (row[i]->getX(), row[i - 1]->getRight());

    EXPECT_EQ (p.selectorDivider.getWidth(), 20);
    EXPECT_EQ (p.arrowIn.getBounds(), R (p.arrowIn.getX(), 701, 20, 10));
    EXPECT_LE (std::abs ((p.sensitivitySelector.getX() - 81) - (650 - p.toneSelector.getRight())), 1);

    // The steps from the selectors meet in the middle of the area (x 365).
    EXPECT_EQ (p.sensitivityBracket.getRight(), 81 + 569 / 2);
    EXPECT_EQ (p.exciterBracket.getRight(), 81 + 569 / 2);
    EXPECT_EQ (p.toneBracket.getX(), 81 + 569 / 2);
    EXPECT_EQ (p.toneBracket.getRight(), p.toneSelector.getX() + p.toneSelector.getWidth() / 2);
    EXPECT_EQ (p.flowStemBracket.getBounds(), R (365, 676, p.dynamicsLabel.getBounds().getCentreX() - 365, 20));

    // Headings: a 13-pixel switch, 5 pixels, then the title as wide as its
    // text, the pair centred in the area.
    for (const auto& [title, toggle] : { std::pair { &p.sensitivityTitle, &p.sensitivitySwitch },
                                         std::pair { &p.exciterTitle, &p.exciterSwitch },
                                         std::pair { &p.toneTitle, &p.toneSwitch } })
    {
        EXPECT_EQ (toggle->getBounds().withX (0), R (0, 736, 13, 20));
        EXPECT_EQ (title->getX(), toggle->getRight() + 5);
        EXPECT_EQ (title->getWidth(), title->getTextWidth());
        EXPECT_EQ (title->getY(), 736);
        EXPECT_LE (std::abs ((toggle->getX() - 81) - (650 - title->getRight())), 12) << title->getText();
    }
}

// The selectors widen with the scale through their font.
TEST_F (ControlPageLayoutTest, SelectorsWidenWithTheScale)
{
    auto page = rig.makeControlPage();

    rig.setReal ("uiscale", 1.0f);
    page->setBounds (0, 0, 757, 864);
    const int atOne = page->exciterSelector.getWidth();

    rig.setReal ("uiscale", 2.0f);
    page->setBounds (0, 0, 1514, 1728);
    const int atTwo = page->exciterSelector.getWidth();

    EXPECT_GT (atTwo, atOne * 3 / 2);
    EXPECT_EQ (page->radar.getX(), 161);
    EXPECT_EQ (page->inputTitle.getBounds(), R (0, 0, 120, 28));
}

TEST_F (ControlPageLayoutTest, NoScaleOrSizeAsksForANegativeLength)
{
    auto page = rig.makeControlPage();

    const std::vector<juce::Point<int>> sizes { { 757, 864 }, { 1514, 1728 }, { 3028, 3456 }, { 0, 0 },  { 1, 1 },
                                                { 12, 9 },    { 80, 60 },     { 300, 120 },   { 757, 40 }, { 40, 864 },
                                                { 200, 864 }, { 757, 300 } };

    for (const float scale : { 0.5f, 1.0f, 1.5f, 2.0f, 4.0f })
    {
        rig.setReal ("uiscale", scale);

        for (const auto size : sizes)
        {
            // Another size first, so every layout really runs.
            page->setBounds (0, 0, size.x + 1, size.y + 1);
            page->setBounds (0, 0, size.x, size.y);
            EXPECT_GE (page->smallestRequestedSize, 0) << scale << " " << size.toString();
        }
    }
}
