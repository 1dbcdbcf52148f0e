/*
 * Checks how the controls are drawn at two levels. The Shapes tests give CorvellShapes plain sizes
 * and compare the resulting points and rectangles exactly, or nearly so where they are computed
 * from a proportion. The DrawingTest cases then let the look-and-feel paint into an image and read
 * single pixels, which also shows colours and the order of painting. Controls that are handed the
 * fixture's look-and-feel let go of it again before they are destroyed.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellShapes.h"

#include "UiTestSupport.h"

using uitest::sameColour;
using uitest::SubPaths;
using uitest::subPathsOf;
using P = juce::Point<float>;

namespace
{
// The display scale is declared before lnf, so it is in place when lnf is built and outlasts it.
class DrawingTest : public ::testing::Test
{
protected:
    uitest::FixedDisplayScale display;
    CorvellLookAndFeel lnf { nullptr };

    // Looked up on each call and not stored, so a test that switches the colour scheme gets the
    // new colours.
    juce::Colour background() const { return lnf.findColour (CorvellLookAndFeel::backgroundColourId); }
    juce::Colour accent() const { return lnf.findColour (CorvellLookAndFeel::accentColourId); }
};

// A pixel that a shape covers: JUCE's rasteriser leaves a pixel on the far
// edge of a shape a step or two short of full coverage.
::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected)
{
    // The position is added to the result, so a failure names the pixel as well as the colours.
    return uitest::nearColour (image.getPixelAt (x, y), expected, 3) << " at " << x << ", " << y;
}
} // namespace

TEST (Shapes, LinearTrackOfAPlainSlider)
{
    // 12 px clear at each end; the value part runs to the slider position.
    const auto horizontal = CorvellShapes::linearTrack (juce::Slider::LinearHorizontal, 200, 20, 20, 100, 24);
    // The line ends at 200 - 12 + 0.5 = 188.5 and runs at 20 / 2 + 0.5 = 10.5. On a half
    // coordinate a 1-pixel stroke fills one row of pixels instead of half of two.
    EXPECT_EQ (subPathsOf (horizontal.whole), (SubPaths { { P (12.5f, 10.5f), P (188.5f, 10.5f) } }));
    EXPECT_EQ (subPathsOf (horizontal.value), (SubPaths { { P (12.5f, 10.5f), P (100.5f, 10.5f) } }));

    // A slider position of 0 lies before the clear end and is held at 12. The value part shrinks
    // to two equal points but is still a sub-path, not an empty path.
    const auto bar = CorvellShapes::linearTrack (juce::Slider::LinearBar, 200, 20, 20, 0, 24);
    EXPECT_EQ (subPathsOf (bar.value), (SubPaths { { P (12.5f, 10.5f), P (12.5f, 10.5f) } }));

    const auto vertical = CorvellShapes::linearTrack (juce::Slider::LinearVertical, 40, 200, 200, 100, 24);
    EXPECT_EQ (subPathsOf (vertical.whole), (SubPaths { { P (20.5f, 12.5f), P (20.5f, 188.5f) } }));
    // The value part starts at the bottom, because y grows downwards and a vertical slider has its
    // low end there.
    EXPECT_EQ (subPathsOf (vertical.value), (SubPaths { { P (20.5f, 188.5f), P (20.5f, 100.5f) } }));

    // Styles without a single linear thumb get empty shapes from both functions. That includes the
    // two- and three-value sliders, although they are linear.
    for (auto style : { juce::Slider::Rotary, juce::Slider::RotaryHorizontalDrag, juce::Slider::IncDecButtons,
                        juce::Slider::TwoValueHorizontal, juce::Slider::ThreeValueVertical })
    {
        const auto none = CorvellShapes::linearTrack (style, 200, 20, 20, 100, 24);
        EXPECT_TRUE (none.whole.isEmpty());
        EXPECT_TRUE (none.value.isEmpty());

        const auto thumb = CorvellShapes::linearThumb (style, 200, 20, 100, 36);
        EXPECT_TRUE (thumb.frame.isEmpty());
        EXPECT_TRUE (thumb.textArea.isEmpty());
    }
}

TEST (Shapes, LinearThumbFrames)
{
    // At the start of a 200 x 20 slider: the empty 36 px box of a plain slider.
    const auto start = CorvellShapes::linearThumb (juce::Slider::LinearHorizontal, 200, 20, 0, 36);
    // A thumb centred on position 0 would hang out of the slider, so it is moved in until its
    // centre is at 18.5. The frame lines lie 17 to each side, at 1.5 and 35.5, and the arms are 5
    // px long.
    EXPECT_EQ (subPathsOf (start.frame), (SubPaths { { P (1.5f, 6.5f), P (1.5f, 1.5f), P (35.5f, 1.5f), P (35.5f, 6.5f) },
                                                     { P (1.5f, 14.5f), P (1.5f, 19.5f), P (35.5f, 19.5f), P (35.5f, 14.5f) } }));
    // The backdrop is the full 36 px around the same centre: 18.5 - 18 = 0.5. The text area keeps
    // to whole pixels.
    EXPECT_EQ (start.backdrop, (juce::Rectangle<float> (0.5f, 0.0f, 36.0f, 20.0f)));
    EXPECT_EQ (start.textArea, (juce::Rectangle<int> (0, 0, 36, 20)));

    // At the end its right line lies at W - 0.5.
    const auto end = CorvellShapes::linearThumb (juce::Slider::LinearHorizontal, 200, 20, 200, 36);
    // Held at the other end, the centre is at 182.5, and 182.5 + 17 = 199.5.
    EXPECT_EQ (end.frame.getBounds().getRight(), 199.5f);

    // On a slider taller than the thumb the box still sits around the frame
    // (and so over the track in the middle).
    const auto tall = CorvellShapes::linearThumb (juce::Slider::LinearHorizontal, 200, 48, 0, 36);
    // The thumb is 24 high and centred: (48 - 24) / 2 = 12. The frame begins 1.5 below that, at
    // 13.5.
    EXPECT_EQ (tall.frame.getBounds().getY(), 13.5f);
    EXPECT_EQ (tall.backdrop, (juce::Rectangle<float> (0.5f, 12.0f, 36.0f, 24.0f)));
    EXPECT_EQ (tall.textArea, (juce::Rectangle<int> (0, 12, 36, 24)));

    // Vertical: 8 px arms left and right, 24 high.
    const auto vertical = CorvellShapes::linearThumb (juce::Slider::LinearVertical, 40, 200, 100, 36);
    // The centre is at (20.5, 100.5). The frame lies 17 to each side and 11 above and below it,
    // which gives x 3.5 and 37.5 and y 89.5 and 111.5.
    EXPECT_EQ (subPathsOf (vertical.frame), (SubPaths { { P (11.5f, 89.5f), P (3.5f, 89.5f), P (3.5f, 111.5f), P (11.5f, 111.5f) },
                                                        { P (29.5f, 89.5f), P (37.5f, 89.5f), P (37.5f, 111.5f), P (29.5f, 111.5f) } }));
    EXPECT_EQ (vertical.backdrop, (juce::Rectangle<float> (2.5f, 88.5f, 36.0f, 24.0f)));

    // A vertical slider narrower than the box gets a box exactly its width.
    const auto narrow = CorvellShapes::linearThumb (juce::Slider::LinearBarVertical, 20, 200, 0, 36);
    // The box would be 36 wide, but the slider has only 20, so the smaller width is used for both
    // the backdrop and the text area.
    EXPECT_EQ (narrow.backdrop.getWidth(), 20.0f);
    EXPECT_EQ (narrow.textArea.getWidth(), 20);
}

TEST (Shapes, RotaryGaugeWalksTheSquareClockwise)
{
    // Starts on the bottom edge, goes left to the corner, then up, across and down, and ends on
    // the bottom edge again. The stretch from x = 20 to x = 80 stays open.
    const SubPaths track { { P (20, 100), P (0, 100), P (0, 0), P (100, 0), P (100, 100), P (80, 100) } };
    EXPECT_EQ (subPathsOf (CorvellShapes::rotaryGauge (100, 100, 0.3f).track), track);

    // The track is 340 long; the value point decides the corners turned.
    struct Case
    {
        float proportion;
        std::vector<P> value;
    };

    // The value point lies at proportion x 340 along the track. 0.2 gives 68: 20 to the first
    // corner and 48 up the left side, so y = 52. 0.95 gives 323, which is 3 past the last corner,
    // so x = 97. 0 still yields two points, and 1.5 is held at the end of the track.
    const Case cases[] = {
        { 0.0f,  { P (20, 100), P (20, 100) } },
        { 0.05f, { P (20, 100), P (3, 100) } },
        { 0.2f,  { P (20, 100), P (0, 100), P (0, 52) } },
        { 0.5f,  { P (20, 100), P (0, 100), P (0, 0), P (50, 0) } },
        { 0.8f,  { P (20, 100), P (0, 100), P (0, 0), P (100, 0), P (100, 52) } },
        { 0.95f, { P (20, 100), P (0, 100), P (0, 0), P (100, 0), P (100, 100), P (97, 100) } },
        { 1.0f,  { P (20, 100), P (0, 100), P (0, 0), P (100, 0), P (100, 100), P (80, 100) } },
        { 1.5f,  { P (20, 100), P (0, 100), P (0, 0), P (100, 0), P (100, 100), P (80, 100) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proportion);
        const auto gauge = CorvellShapes::rotaryGauge (100, 100, c.proportion);
        const auto value = subPathsOf (gauge.value);

        // Both sizes are asserted, because the loop below indexes the two lists side by side.
        ASSERT_EQ (value.size(), 1u);
        ASSERT_EQ (value[0].size(), c.value.size());

        for (size_t i = 0; i < c.value.size(); ++i)
            EXPECT_LT (value[0][i].getDistanceFrom (c.value[i]), 0.001f) << i;

        // The needle runs from the value point to the centre, so it starts exactly where the value
        // part ends.
        EXPECT_LT (gauge.needle.getStart().getDistanceFrom (c.value.back()), 0.001f);
        EXPECT_EQ (gauge.needle.getEnd(), P (50, 50));
    }

    // In a wide area the gauge is the largest centred square.
    const auto wide = CorvellShapes::rotaryGauge (200, 100, 0.0f);
    // In 200 x 100 the square is 100 a side and begins at x = 50. The start point moves with it
    // from 20 to 70, and the centre is at (100, 50).
    EXPECT_EQ (wide.track.getBounds(), (juce::Rectangle<float> (50, 0, 100, 100)));
    EXPECT_EQ (wide.needle, (juce::Line<float> (70, 100, 100, 50)));
}

TEST (Shapes, ToggleComboAndTick)
{
    const auto square = CorvellShapes::toggleButton (20, 20);
    // Two brackets, open towards each other. For a side of 20 the arms are 6, so they end at 6 -
    // 0.5 = 5.5 on the left and, mirrored, at 14.5 on the right.
    EXPECT_EQ (subPathsOf (square.brackets), (SubPaths { { P (5.5f, 0.5f), P (0.5f, 0.5f), P (0.5f, 19.5f), P (5.5f, 19.5f) },
                                                         { P (14.5f, 0.5f), P (19.5f, 0.5f), P (19.5f, 19.5f), P (14.5f, 19.5f) } }));
    // The dot is centred in the square: (20 - 7) / 2 = 6.5.
    EXPECT_EQ (square.dot, (juce::Rectangle<float> (6.5f, 6.5f, 7.0f, 7.0f)));

    // A wide button centres its square.
    const auto wide = CorvellShapes::toggleButton (40, 20);
    // The square is as large as the height allows and starts at (40 - 20) / 2 = 10, so each x is
    // 10 more than in the square button.
    EXPECT_EQ (subPathsOf (wide.brackets), (SubPaths { { P (15.5f, 0.5f), P (10.5f, 0.5f), P (10.5f, 19.5f), P (15.5f, 19.5f) },
                                                       { P (24.5f, 0.5f), P (29.5f, 0.5f), P (29.5f, 19.5f), P (24.5f, 19.5f) } }));
    EXPECT_EQ (wide.dot, (juce::Rectangle<float> (16.5f, 6.5f, 7.0f, 7.0f)));

    // Arms are 0.3 of the side rounded half up: 5 for 15 (4.5 -> 5).
    const auto small = CorvellShapes::toggleButton (15, 15);
    // The arm of 5 ends at 5 - 0.5 = 4.5; rounding 4.5 down to 4 would give 3.5.
    EXPECT_EQ (subPathsOf (small.brackets)[0][0], P (4.5f, 0.5f));

    // The arms measure 5 px at the top, from 0.5 to 5.5, and 4 px at the bottom, from 15.5 to
    // 19.5.
    EXPECT_EQ (subPathsOf (CorvellShapes::comboBoxFrame (100, 20)),
               (SubPaths { { P (0.5f, 5.5f), P (0.5f, 0.5f), P (99.5f, 0.5f), P (99.5f, 5.5f) },
                           { P (0.5f, 15.5f), P (0.5f, 19.5f), P (99.5f, 19.5f), P (99.5f, 15.5f) } }));
    // The arguments are the button area at the right end of the box. The chevron is 10 wide around
    // x = 90.5 and 5 high around the middle of the area at y = 10.
    EXPECT_EQ (subPathsOf (CorvellShapes::comboBoxChevron (80, 0, 20, 20)),
               (SubPaths { { P (85.5f, 7.5f), P (90.5f, 12.5f), P (95.5f, 7.5f) } }));

    // The tick's bounds never shrink below the unit square, so a fitted
    // tick is a centred dot of 0.4 of the box.
    for (float h : { 0.5f, 1.0f, 2.5f })
        EXPECT_EQ (CorvellShapes::tickShape (h).getBounds(), (juce::Rectangle<float> (-0.5f, -0.5f, 1.0f, 1.0f))) << h;

    // Above 2.5 the dot itself is larger than the unit square and sets the bounds: 0.4 x 5 = 2.
    EXPECT_EQ (CorvellShapes::tickShape (5.0f).getBounds(), (juce::Rectangle<float> (-1.0f, -1.0f, 2.0f, 2.0f)));

    // Filled into a 100 px box (as a ticked menu item is), it is a centred
    // dot 40 across.
    const auto tick = CorvellShapes::tickShape (1.0f);
    // The transform fits the path's bounds to the box, not the visible dot. With bounds of 1 and a
    // dot of 0.4, the scale of 100 gives 40 px, from 30 to 70.
    const auto image = uitest::paintImage (100, 100, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::black);
        g.fillPath (tick, tick.getTransformToScaleToFit (0, 0, 100, 100, true));
    });

    // The clear areas stop a pixel short of the dot, because its rounded edge may leave faint ink
    // right at the border.
    EXPECT_FALSE (uitest::anyInk (image, { 0, 0, 29, 100 }));
    EXPECT_TRUE (uitest::anyInk (image, { 30, 49, 2, 2 }));
    EXPECT_TRUE (uitest::anyInk (image, { 68, 49, 2, 2 }));
    EXPECT_FALSE (uitest::anyInk (image, { 71, 0, 29, 100 }));
    EXPECT_FALSE (uitest::anyInk (image, { 0, 0, 100, 29 }));
}

TEST_F (DrawingTest, PlainHorizontalSlider)
{
    // At 20 px the thumb takes the whole height. At 48 px it is shorter than the slider, so the
    // track also has to be hidden behind a thumb that does not reach the edges.
    for (int height : { 20, 48 })
    {
        SCOPED_TRACE (height);
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lnf);
        slider.setSize (200, height);

        // Position 100: the thumb box spans x 82.5 to 118.5.
        const auto image = uitest::paintImage (200, height, [&] (juce::Graphics& g)
        {
            lnf.drawLinearSlider (g, 0, 0, 200, height, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
        });

        const int trackRow = height / 2;
        EXPECT_TRUE (pixelIs (image, 40, trackRow, accent()));                                       // value part
        // The track beyond the thumb is the accent colour mixed half and half with the background.
        EXPECT_TRUE (pixelIs (image, 160, trackRow, accent().interpolatedWith (background(), 0.5f))); // the rest
        // The track crosses this pixel, so finding the background colour here means that the
        // thumb's backdrop is painted after the track.
        EXPECT_TRUE (pixelIs (image, 100, trackRow, background()));                                  // under the thumb
        // The thumb's centre is at 100.5 and its left line at 100.5 - 17 = 83.5, which fills
        // column 83. Eight rows above the track the pixel lies on the upper bracket at both
        // heights.
        EXPECT_TRUE (pixelIs (image, 83, trackRow - 8, accent()));                                    // thumb frame
        EXPECT_EQ (image.getPixelAt (5, trackRow).getAlpha(), 0);                                    // the clear end
        // The slider ends with this pass of the loop, so it lets go of lnf here and not after the
        // loop.
        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (DrawingTest, RotarySliderStrokesTrackThenValueAndNeedle)
{
    juce::Slider slider (juce::Slider::Rotary, juce::Slider::NoTextBox);
    // As the pixels below show, the fill colour is used for the track as a whole, while the
    // outline colour is used for the passed part and the needle on top of it.
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::blue);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::red);

    const auto image = uitest::paintImage (100, 100, [&] (juce::Graphics& g)
    {
        lnf.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, 0.0f, 1.0f, slider);
    });

    // At a proportion of 0.5 the value point is in the middle of the top edge, at (50, 0). The
    // left side and the left half of the top are passed; the rest of the track is not.
    EXPECT_TRUE (pixelIs (image, 0, 50, juce::Colours::red));   // left side: passed
    EXPECT_TRUE (pixelIs (image, 25, 0, juce::Colours::red));   // top, before the value point
    EXPECT_TRUE (pixelIs (image, 75, 0, juce::Colours::blue));  // top, after it
    EXPECT_TRUE (pixelIs (image, 99, 50, juce::Colours::blue)); // right side
    // The needle drops straight from (50, 0) to the centre at (50, 50), so it crosses this pixel.
    EXPECT_TRUE (pixelIs (image, 50, 25, juce::Colours::red));  // needle to the centre
    // The bottom edge has no track between x = 20 and x = 80.
    EXPECT_EQ (image.getPixelAt (50, 99).getAlpha(), 0);        // the opening
}

TEST_F (DrawingTest, ToggleButtonShowsItsStateAsADot)
{
    juce::ToggleButton button;
    button.setSize (20, 20);
    button.setLookAndFeel (&lnf);

    for (bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);

        for (bool highlighted : { false, true })
        {
            const auto image = uitest::paintImage (20, 20, [&] (juce::Graphics& g)
            {
                // The same flag is given for highlighted and for pressed. The expectations do not
                // depend on it, so the mouse must not change these pixels.
                lnf.drawToggleButton (g, button, highlighted, highlighted);
            });

            EXPECT_TRUE (pixelIs (image, 0, 0, accent()));
            EXPECT_TRUE (pixelIs (image, 19, 19, accent()));
            EXPECT_EQ (image.getPixelAt (10, 0).getAlpha(), 0); // between the arms

            // Off leaves the centre transparent instead of painting it in the background colour,
            // so what is behind the button shows through.
            if (on)
                EXPECT_TRUE (pixelIs (image, 10, 10, accent()));
            else
                EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
        }
    }

    button.setLookAndFeel (nullptr);
}

TEST_F (DrawingTest, ComboBoxFrameIsUnfilledHereAndFilledForValues)
{
    juce::ComboBox box;
    box.setSize (100, 20);

    // Attaches the box to the look-and-feel that paints it, so colours looked up through the box
    // come from the same one. It is detached again before returning, which leaves the box free for
    // the next call and for its own destruction.
    const auto paintWith = [&] (juce::LookAndFeel& lookAndFeel)
    {
        box.setLookAndFeel (&lookAndFeel);
        auto image = uitest::paintImage (100, 20, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawComboBox (g, 100, 20, false, 80, 0, 20, 20, box);
        });
        box.setLookAndFeel (nullptr);
        return image;
    };

    // The scheme is set on lnf only. The second image, painted by its valueLookAndFeel, is still
    // compared with lnf's colours, so both have to agree after the switch.
    lnf.setColourScheme (1);
    const auto plain = paintWith (lnf);
    EXPECT_TRUE (pixelIs (plain, 0, 0, accent()));   // frame in the outline colour
    EXPECT_TRUE (pixelIs (plain, 99, 19, accent()));
    EXPECT_EQ (plain.getPixelAt (0, 10).getAlpha(), 0); // open middle of the side
    EXPECT_EQ (plain.getPixelAt (40, 10).getAlpha(), 0); // no background
    // The area just encloses the chevron, which spans x 85.5 to 95.5 and y 7.5 to 12.5.
    EXPECT_TRUE (uitest::anyInk (plain, { 85, 7, 11, 6 }));

    const auto values = paintWith (lnf.valueLookAndFeel);
    // The same pixel that was transparent above is now filled, while the frame keeps its colour.
    EXPECT_TRUE (pixelIs (values, 40, 10, background()));
    EXPECT_TRUE (pixelIs (values, 0, 0, accent()));
}

TEST_F (DrawingTest, TextEditorBackgroundCornersAreAtMostFive)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&lnf);

    // The radius is half the shorter side, but at most 5: 6 / 2 = 3, then 40 / 2 = 20 cut to 5,
    // and 4 / 2 = 2.
    for (const auto& [width, height, radius] : { std::tuple { 100, 6, 3.0f }, { 100, 40, 5.0f }, { 4, 40, 2.0f } })
    {
        SCOPED_TRACE (height);
        const auto colour = editor.findColour (juce::TextEditor::backgroundColourId);

        const auto actual = uitest::paintImage (width, height, [&] (juce::Graphics& g)
        {
            lnf.fillTextEditorBackground (g, width, height, editor);
            // Called as well, although the expected image holds only the filled shape: the outline
            // must not add anything to the background.
            lnf.drawTextEditorOutline (g, width, height, editor);
        });
        const auto expected = uitest::paintImage (width, height, [&] (juce::Graphics& g)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, radius);
        });

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ (actual.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
    }

    editor.setLookAndFeel (nullptr);
}

TEST_F (DrawingTest, ScrollBarThumbBrightensUnderTheMouse)
{
    // The bar is only passed along as an argument and never gets lnf as its own look-and-feel, so
    // there is nothing to detach.
    juce::ScrollBar bar (true);
    const auto highlight = lnf.currentColours.highlight;

    // The thumb is painted over the track; into a clear image the result
    // has alpha thumb + track x (1 - thumb).
    const auto compositeAlpha = [] (int thumb) { return thumb + 0x26 * (255 - thumb) / 255.0; };

    // Hovering and pressing each brighten the thumb on their own and to the same alpha.
    struct Case { bool over, down; int thumbAlpha; };
    for (const auto& c : { Case { false, false, 0x59 }, Case { true, false, 0xbf }, Case { false, true, 0xbf } })
    {
        const auto image = uitest::paintImage (10, 100, [&] (juce::Graphics& g)
        {
            // The thumb starts at 20 and is 30 long, so y = 30 lies on it, while y = 80 shows the
            // bare track.
            lnf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, c.over, c.down);
        });

        const auto track = image.getPixelAt (5, 80);
        EXPECT_EQ (track.getAlpha(), 0x26);
        // The colour is compared with its alpha taken out. At an alpha of only 38 the stored
        // premultiplied channels are coarse, so more rounding is allowed here than for the thumb.
        EXPECT_TRUE (uitest::nearColour (track.withAlpha ((juce::uint8) 0xff), highlight.withAlpha ((juce::uint8) 0xff), 3));

        const auto thumb = image.getPixelAt (5, 30);
        EXPECT_NEAR (thumb.getAlpha(), compositeAlpha (c.thumbAlpha), 1.0);
        EXPECT_TRUE (uitest::nearColour (thumb.withAlpha ((juce::uint8) 0xff), highlight.withAlpha ((juce::uint8) 0xff), 2));
    }

    // Horizontal bars run their thumb along x.
    const auto horizontal = uitest::paintImage (100, 10, [&] (juce::Graphics& g)
    {
        // The bar was created vertical; the direction passed in the call is what decides how the
        // thumb runs.
        lnf.drawScrollbar (g, bar, 0, 0, 100, 10, false, 20, 30, false, false);
    });
    EXPECT_GT (horizontal.getPixelAt (30, 5).getAlpha(), 0x26);
    EXPECT_EQ (horizontal.getPixelAt (80, 5).getAlpha(), 0x26);
}

TEST_F (DrawingTest, TooltipsStayBesideTheMouseInsideTheParent)
{
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    // The mouse is left of and above the centre at (500, 400), so the tip goes 10 to the right and
    // 6 below: (110, 106).
    const auto tip = lnf.getTooltipBounds ("Gain", { 100, 100 }, parent);

    EXPECT_EQ (tip.getPosition(), (juce::Point<int> (110, 106)));
    EXPECT_GT (tip.getWidth(), 10);

    // Right of and below the centre: left of and above the mouse.
    const auto lowerRight = lnf.getTooltipBounds ("Gain", { 900, 700 }, parent);
    // The same distances mirrored: 900 - 10 = 890 and 700 - 6 = 694. The width must not depend on
    // the side.
    EXPECT_EQ (lowerRight.getRight(), 890);
    EXPECT_EQ (lowerRight.getBottom(), 694);
    EXPECT_EQ (lowerRight.getWidth(), tip.getWidth());

    // Wider than the parent: cut to it and placed at its left edge.
    const juce::Rectangle<int> narrow (300, 0, 20, 800);
    const auto cut = lnf.getTooltipBounds ("A rather long tool tip", { 315, 100 }, narrow);
    EXPECT_EQ (cut.getX(), 300);
    EXPECT_EQ (cut.getWidth(), 20);

    // Long texts wrap into balanced lines no wider than 400.
    const juce::String longText = juce::String ("word ").repeatedString ("word ", 60);
    const auto wrapped = lnf.getTooltipBounds (longText, { 100, 100 }, parent);
    // 410 is the text limit of 400 plus 10 of padding. Below, the height of a one-line tip less 6
    // stands for one line, so the wrapped text must have at least two.
    EXPECT_LE (wrapped.getWidth(), 410);
    EXPECT_GE (wrapped.getHeight(), 2 * (tip.getHeight() - 6));

    // The placement rule itself, at the edges of the parent.
    EXPECT_EQ (CorvellShapes::tooltipBounds (50, 20, { 995, 5 }, parent), (juce::Rectangle<int> (935, 11, 50, 20)));
    // Exactly on the centre the tip still goes right and below; only a position beyond the centre
    // turns it round.
    EXPECT_EQ (CorvellShapes::tooltipBounds (50, 20, { 500, 400 }, parent), (juce::Rectangle<int> (510, 406, 50, 20)));
    // The two directions are decided apart: x = 2 gives 2 + 10 = 12, while y = 795 gives 795 - 6 -
    // 20 = 769.
    EXPECT_EQ (CorvellShapes::tooltipBounds (50, 20, { 2, 795 }, parent), (juce::Rectangle<int> (12, 769, 50, 20)));
    // With a parent that starts at x = 100 the centre is at 550, and 990 - 10 - 50 = 930.
    EXPECT_EQ (CorvellShapes::tooltipBounds (50, 20, { 990, 795 }, juce::Rectangle<int> (100, 0, 900, 800)),
               (juce::Rectangle<int> (930, 769, 50, 20)));
}

TEST_F (DrawingTest, TooltipDrawsOwnColours)
{
    // The expected colours are looked up after each switch, so the tip has to follow the current
    // scheme.
    for (int scheme : { 0, 2 })
    {
        lnf.setColourScheme (scheme);
        const auto image = uitest::paintImage (60, 24, [&] (juce::Graphics& g) { lnf.drawTooltip (g, "i", 60, 24); });

        EXPECT_TRUE (pixelIs (image, 0, 0, lnf.findColour (CorvellLookAndFeel::foregroundColourId)));
        EXPECT_TRUE (pixelIs (image, 3, 3, lnf.findColour (juce::TooltipWindow::backgroundColourId)));
        // A single narrow letter, centred in the 60 px, falls within x 20 to 40 and stays clear of
        // the corner pixels checked above.
        EXPECT_TRUE (uitest::anyInk (image, { 20, 4, 20, 16 }));
    }
}
