// The macro knob with its destination strip, the strip's button drawing,
// and the compact parameter page with its shadow.

#include "ControlPageTestSupport.h"

#include "ui/editor/DestinationPatcher.h"
#include "ui/editor/MacroPatchKnob.h"
#include "ui/editor/ModAcceptingButton.h"
#include "ui/editor/Shadow.h"

#include <gtest/gtest.h>

using namespace controlpagetest;

namespace
{
// Builds each macro knob on the rig's parameters, timers, scale and modulation page. A knob made
// here is a local of its test, so it is gone before the fixture that holds the rig.
class MacroKnobTest : public RigTest
{
protected:
    std::unique_ptr<MacroPatchKnob> makeKnob (const char* id = "shape", int decimals = 0)
    {
        // The cast gives null when the id names a parameter that is not a CorvellParameterFloat,
        // so pass only ids of that type.
        return std::make_unique<MacroPatchKnob> (dynamic_cast<CorvellParameterFloat*> (&rig.parameter (id)),
                                                 &rig.timers, rig.context.uiScale, &rig.modulationPage,
                                                 rig.context.midiLearn, decimals);
    }
};

using R = juce::Rectangle<int>;
} // namespace

// Checks the layout as a function of scale and size. Margin and gap are 7 and 3 pixels times the
// scale, cut to whole pixels: at 1.5 they are 10.5 and 4.5, giving 10 and 4.
TEST_F (MacroKnobTest, KnobAndStripFollowTheScale)
{
    struct Case
    {
        float scale;
        int width, height;
        R knob, patcher;
        int margin, gap;
    };

    // First row: 100 wide less two margins of 7 leaves a knob 86 square, and the strip starts at 7
    // + 86 + 3 = 96. At scale 2 the strip's 38 pixels become the odd 37. In the last row the knob
    // takes all 43 pixels under its top margin, so the strip is left at the bottom edge with no
    // height.
    const Case cases[] {
        { 1.0f, 100, 140, { 7, 7, 86, 86 }, { 7, 96, 86, 19 }, 7, 3 },
        // 19 x 1.5 = 28.5 gives 28, taken down to the odd 27.
        { 1.5f, 150, 200, { 10, 10, 130, 130 }, { 10, 144, 130, 27 }, 10, 4 },
        { 2.0f, 100, 300, { 14, 14, 72, 72 }, { 14, 92, 72, 37 }, 14, 6 },
        // Too short for its margin: nothing left for knob or strip.
        { 1.0f, 100, 5, { 7, 5, 86, 0 }, { 7, 5, 86, 0 }, 7, 3 },
        { 1.0f, 4, 4, { 4, 4, 0, 0 }, { 4, 4, 0, 0 }, 7, 3 },
        // A wide, low knob keeps the strip below a shorter knob.
        { 1.0f, 100, 50, { 7, 7, 86, 43 }, { 7, 50, 86, 0 }, 7, 3 },
    };

    auto knob = makeKnob();

    for (const auto& c : cases)
    {
        // The scale has to be set before the bounds, because the layout checked below is the one
        // made by the last resize.
        rig.setReal ("uiscale", c.scale);
        // JUCE calls resized() only when the size changes. Going through a size one pixel larger
        // forces a fresh layout at the new scale, even if two neighbouring cases share a size.
        knob->setBounds (0, 0, c.width + 1, c.height + 1);
        knob->setBounds (0, 0, c.width, c.height);

        EXPECT_EQ (knob->knob->getBounds(), c.knob) << c.scale << " " << c.width << "x" << c.height;
        EXPECT_EQ (knob->patcher->getBounds(), c.patcher) << c.scale << " " << c.width << "x" << c.height;
        EXPECT_EQ (knob->margin, c.margin);
        EXPECT_EQ (knob->patcherGap, c.gap);
    }
}

// isVisible() reports a component's own flag, not whether its parents show. Hiding the knob must
// therefore set the strip's flag itself, and showing the knob must set it back.
TEST_F (MacroKnobTest, TheKnobIsNamedAfterItsParameterAndHidesWithItsStrip)
{
    auto knob = makeKnob ("rmsattack", 1);

    EXPECT_EQ (knob->control, knob->knob.get());
    EXPECT_EQ (knob->knob->nameLabel.getText(), "Attack");
    // The second label carries the same text as the name label but starts hidden.
    EXPECT_EQ (knob->knob->extraLabel.getText(), "Attack");
    EXPECT_FALSE (knob->knob->extraLabel.isVisible());
    EXPECT_EQ (knob->knob->decimals, 1);
    EXPECT_EQ (knob->knob->midiLearn, rig.context.midiLearn);
    EXPECT_EQ (knob->knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // The strip shows, but nothing in it does.
    EXPECT_TRUE (knob->patcher->isVisible());
    EXPECT_FALSE (knob->patcher->button.isVisible());
    EXPECT_FALSE (knob->patcher->label.isVisible());
    EXPECT_FALSE (knob->patcher->ellipsis.isVisible());
    EXPECT_EQ (knob->patcher->label.getName(), "AltDisplayLabel");
    EXPECT_EQ (knob->patcher->label.getText(), " . . .");
    EXPECT_EQ (knob->patcher->button.getTooltip(),
               "Click this button to turn all Modulation Outputs into knobs which route that output to this control, "
               "click again to turn them back.");

    knob->setVisible (false);
    EXPECT_FALSE (knob->patcher->isVisible());
    knob->setVisible (true);
    EXPECT_TRUE (knob->patcher->isVisible());
}

// The button is as wide as the smaller of a quarter of the strip and the strip's height, and as
// tall as the strip. At 100 x 19 that is 19 wide at (100 - 19) / 2 = 40; at 100 x 40 it is 25 wide
// at 37; at 10 x 19 the quarter is cut to 2, at 4.
TEST_F (MacroKnobTest, TheStripCentresItsButtonInOneOfFourCells)
{
    DestinationPatcher strip (&rig.timers, &rig.modulationPage, rig.context.uiScale);

    const std::vector<std::pair<juce::Point<int>, R>> cases {
        { { 100, 19 }, { 40, 0, 19, 19 } },
        { { 100, 40 }, { 37, 0, 25, 40 } },
        { { 10, 19 }, { 4, 0, 2, 19 } },
        { { 0, 0 }, { 0, 0, 0, 0 } },
    };

    for (const auto& [size, button] : cases)
    {
        strip.setSize (size.x, size.y);
        EXPECT_EQ (strip.button.getBounds(), button) << size.toString();
    }
}

// The frame of a 20-pixel button runs from 1.5 to 18.5 across and 1.5 to
// 17.5 down, open between 5.5 and 14.5 at top and bottom, round a plus
// centred at (10.5, 9.5).
TEST_F (MacroKnobTest, TheDestinationButtonDrawsAnOpenFrameRoundAPlus)
{
    ModAcceptingButton button;
    button.setSize (20, 20);

    const juce::Colour frame (0xff102030), plus (0xffa0b0c0);
    button.setColour (CorvellLookAndFeel::accentColourId, frame);
    button.setColour (CorvellLookAndFeel::tertiaryAccentColourId, plus);

    // Calls paintButton directly with both state arguments false, so a hovered look can come only
    // from the button's own mouseOver member, set further down.
    const auto paint = [&button]
    { return uitest::paintImage (20, 20, [&] (juce::Graphics& g) { button.paintButton (g, false, false); }); };

    struct Pixel
    {
        int x, y;
        const char* what;  // "frame", "plus" or "none"
    };

    // A one-pixel stroke centred on 1.5 covers pixel 1 exactly, which is why full colours can be
    // expected instead of blends. (10, 1) and (7, 1) fall in the top opening, (3, 1) on the corner
    // piece beside it, and (4, 4) inside the frame but clear of the plus.
    const Pixel pixels[] {
        { 1, 1, "frame" },   { 1, 10, "frame" },  { 18, 10, "frame" }, { 18, 17, "frame" }, { 3, 1, "frame" },
        { 16, 17, "frame" }, { 10, 1, "none" },   { 10, 17, "none" },  { 7, 1, "none" },    { 12, 17, "none" },
        { 10, 9, "plus" },   { 6, 9, "plus" },    { 13, 9, "plus" },   { 10, 6, "plus" },   { 10, 12, "plus" },
        { 19, 10, "none" },  { 10, 18, "none" },  { 0, 10, "none" },   { 4, 4, "none" },
    };

    // Only the frame's colour varies between states; the plus is expected in its own colour each
    // time. Alpha 0 means that nothing was painted there.
    const auto check = [&] (const juce::Image& image, juce::Colour frameColour, const char* state)
    {
        for (const auto& p : pixels)
        {
            const auto pixel = image.getPixelAt (p.x, p.y);
            // Made a juce::String so that == compares the text; on the plain pointers it would
            // compare addresses.
            const juce::String what (p.what);

            if (what == "none")
                EXPECT_EQ (pixel.getAlpha(), 0) << state << " " << p.x << "," << p.y;
            else
                EXPECT_EQ (pixel, what == "frame" ? frameColour : plus) << state << " " << p.x << "," << p.y;
        }
    };

    check (paint(), frame, "idle");

    // While patching is active, the frame takes the colour of the plus.
    button.patchingActive = true;
    check (paint(), plus, "patching");

    // Disabled: both at half alpha.
    button.patchingActive = false;
    // Half of 255 is 127.5, which rounds to 0x80. One pixel is taken from the frame's left side
    // and one from the plus's right arm.
    button.setEnabled (false);
    const auto disabled = paint();
    EXPECT_EQ (disabled.getPixelAt (1, 10).getAlpha(), 0x80);
    EXPECT_EQ (disabled.getPixelAt (12, 9).getAlpha(), 0x80);

    // Hovering thickens every stroke to two pixels.
    button.setEnabled (true);
    // A two-pixel stroke round 1.5 runs from 0.5 to 2.5 and covers pixel 2 only by half, so the
    // checks ask for some alpha rather than an exact colour.
    button.mouseOver = true;
    const auto hovered = paint();
    EXPECT_NE (hovered.getPixelAt (2, 10).getAlpha(), 0);
    EXPECT_NE (hovered.getPixelAt (11, 5).getAlpha(), 0);

    // A click toggles it without telling anyone.
    button.mouseOver = false;
    // Runs the handler alone, without JUCE's own click handling, so the toggle state seen next was
    // set by the handler.
    button.onClick();
    EXPECT_TRUE (button.getToggleState());

    // As a destination it starts untargeted; setting it tells the callback.
    EXPECT_FALSE (button.isModulationTarget);
    EXPECT_TRUE (button.acceptsModulation);
    EXPECT_EQ (&button.destinationComponent, &button);
    bool heard = false;
    // The callback has to run inside setModulationTarget(), since its result is read straight
    // afterwards.
    button.onTargetChanged = [&] (bool target) { heard = target; };
    button.setModulationTarget (true);
    EXPECT_TRUE (button.isModulationTarget);
    EXPECT_TRUE (heard);
}

// A column is 700 / 7 = 100 wide. Six hold knobs, and the two meters share the seventh as 40 and
// 60, which is 20 for each of their two and three channels. Attack and release split the 100-pixel
// row round a gap of 7: (100 - 7) / 2 is cut to 46, so release starts at 153.
TEST_F (MacroKnobTest, TheParameterPageLaysOutOneRowOfSevenColumns)
{
    auto page = rig.makeParameterPage();
    page->setBounds (0, 0, 700, 300);
    auto& p = *page;

    const std::vector<std::pair<juce::Component*, R>> expected {
        { &p.shadow, { 0, 0, 700, 300 } },   { &p.title, { 0, 275, 700, 25 } },
        { &p.inputMeter, { 0, 100, 40, 100 } }, { &p.gainKnob, { 40, 100, 100, 100 } },
        { &p.morphKnob, { 140, 100, 100, 100 } }, { &p.attackKnob, { 240, 100, 100, 46 } },
        { &p.releaseKnob, { 240, 153, 100, 46 } }, { &p.shapeKnob, { 340, 100, 100, 100 } },
        { &p.scFilterKnob, { 440, 100, 100, 100 } }, { &p.mixKnob, { 540, 100, 100, 100 } },
        { &p.outputMeter, { 640, 100, 60, 100 } },
    };

    for (const auto& [child, bounds] : expected)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // A remainder is split, half before the row.
    page->setBounds (0, 0, 705, 100);
    // 705 / 7 leaves 5 over, and half of it, cut to 2, goes before the row. The 700 pixels of
    // columns then end at 702.
    EXPECT_EQ (p.inputMeter.getX(), 2);
    EXPECT_EQ (p.outputMeter.getRight(), 702);

    // Tiny pages keep every size at zero or more.
    for (const auto size : { juce::Point<int> { 0, 0 }, { 6, 3 }, { 70, 5 } })
    {
        // At heights 3 and 5 the 7-pixel gap between attack and release is already more than the
        // page has, so an unclamped half would come out negative.
        page->setBounds (0, 0, size.x, size.y);
        EXPECT_GE (p.releaseKnob.getHeight(), 0);
        EXPECT_LE (p.releaseKnob.getBottom(), std::max (p.attackKnob.getBottom(), size.y));
    }

    // Texts, and the meters' channels: two each side, reduction first on
    // the output.
    EXPECT_EQ (p.title.getText(), "ZESTREL");
    EXPECT_EQ (p.gainKnob.knob->nameLabel.getText(), "GAIN");
    // The name label breaks the text over two lines, while the extra label has it on one.
    EXPECT_EQ (p.morphKnob.knob->nameLabel.getText(), "MODE\nMORPH");
    EXPECT_EQ (p.morphKnob.knob->extraLabel.getText(), "MODE MORPH");
    EXPECT_EQ (p.attackKnob.nameLabel.getText(), "ATTACK");
    EXPECT_EQ (p.releaseKnob.nameLabel.getText(), "RELEASE");
    EXPECT_EQ (p.scFilterKnob.knob->nameLabel.getText(), "SC FILTER");
    EXPECT_EQ (p.scFilterKnob.knob->extraLabel.getText(), "SC FILTER");
    EXPECT_EQ (p.shapeKnob.knob->nameLabel.getText(), "SHAPE");
    EXPECT_EQ (p.mixKnob.knob->nameLabel.getText(), "MIX");

    auto& meters = rig.meters();
    // The sizes are asserted, not just expected, because the test must stop before indexing a list
    // that is too short.
    ASSERT_EQ (p.inputMeter.sources.size(), 2u);
    EXPECT_EQ (p.inputMeter.sources[1], &meters.inputPeak[1]);
    ASSERT_EQ (p.outputMeter.sources.size(), 3u);
    EXPECT_EQ (p.outputMeter.sources[0], &meters.reduction);
    EXPECT_EQ (p.outputMeter.channels[0]->kind, 1);
    EXPECT_EQ (p.outputMeter.channels[0]->style, 3);
    EXPECT_EQ (p.outputMeter.channels[2]->column, 2);
}

// The page tints itself from its parent's accent, each channel divided by
// 1.15 and truncated (computed here as n x 20 / 23 in integers).
TEST_F (MacroKnobTest, TheParameterPageTakesItsColoursFromTheAccent)
{
    // Declared before the parent and the page so that it is destroyed after them; components refer
    // to a look-and-feel without owning it.
    CorvellLookAndFeel lookAndFeel (rig.context.uiScale);
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    parent.setSize (700, 200);

    auto page = rig.makeParameterPage();
    page->setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (*page);

    for (int scheme = 0; scheme < CorvellLookAndFeel::numSchemes; ++scheme)
    {
        lookAndFeel.setColourScheme (scheme);
        // Carries the change from the parent down to the page and its children, so that the page
        // has worked out its tint again before the colours are read.
        parent.sendLookAndFeelChange();

        const auto accent = lookAndFeel.findColour (CorvellLookAndFeel::accentColourId);
        // 1.15 is 23 / 20, so dividing by it equals n x 20 / 23, and whole numbers avoid any float
        // rounding in the expected value. A channel of 255 gives 5100 / 23 = 221. Alpha is kept as
        // it is.
        const juce::Colour tint ((juce::uint8) (accent.getRed() * 20 / 23), (juce::uint8) (accent.getGreen() * 20 / 23),
                                 (juce::uint8) (accent.getBlue() * 20 / 23), accent.getAlpha());

        EXPECT_EQ (page->findColour (CorvellLookAndFeel::backgroundColourId), tint.withMultipliedAlpha (0.035f)) << scheme;
        EXPECT_EQ (page->shadow.findColour (CorvellLookAndFeel::translucentForegroundColourId), tint) << scheme;

        // The page's background is the tint at 3.5% alpha, whereas the meters get the scheme's
        // background moved 3.5% of the way to the tint.
        const auto meterBackground = lookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId).interpolatedWith (tint, 0.035f);
        EXPECT_EQ (page->inputMeter.findColour (CorvellLookAndFeel::backgroundColourId), meterBackground);
        EXPECT_EQ (page->outputMeter.findColour (CorvellLookAndFeel::backgroundColourId), meterBackground);
    }

    parent.removeChildComponent (page.get());
    parent.setLookAndFeel (nullptr);
}

// Five-pixel bands on each edge, strongest at the edge, gone at the inside.
TEST (ShadowTest, FadesInFromEachEdge)
{
    Shadow shadow;
    shadow.setSize (40, 30);
    const juce::Colour edge (0xff204060);
    shadow.setColour (CorvellLookAndFeel::translucentForegroundColourId, edge);
    shadow.setColour (CorvellLookAndFeel::foregroundColourId, juce::Colours::white);

    const auto image = uitest::paintComponent (shadow);

    // The middle of each outermost row and column, away from the corners where two bands overlap.
    for (const auto at : { juce::Point<int> { 20, 0 }, { 20, 29 }, { 0, 15 }, { 39, 15 } })
        EXPECT_GT (image.getPixelAt (at.x, at.y).getAlpha(), 180) << at.toString();

    // Three pixels in from each edge, as in 29 - 3 = 26 and 39 - 3 = 36: still within the band,
    // but already fainter than the edge.
    for (const auto at : { juce::Point<int> { 20, 3 }, { 20, 26 }, { 3, 15 }, { 36, 15 } })
    {
        const int alpha = image.getPixelAt (at.x, at.y).getAlpha();
        EXPECT_GT (alpha, 0) << at.toString();
        EXPECT_LT (alpha, 180) << at.toString();
    }

    // (6, 6) and (33, 23) lie six pixels in from two edges at once, just past the bands, so they
    // would catch a band that is too wide.
    for (const auto at : { juce::Point<int> { 20, 15 }, { 6, 6 }, { 33, 23 } })
        EXPECT_EQ (image.getPixelAt (at.x, at.y).getAlpha(), 0) << at.toString();
}
