/*
 * Paints the brackets, and the frequency marker built from them, into images and checks bounds,
 * colours and single pixels. The bracket test describes a style as three pixel runs and scans the
 * whole image against them. The marker tests share a fixture that puts one look and feel on a
 * widget bound to a float parameter, then check how a width is divided, how the scheme's accent
 * reaches the parts and how highlighting changes the strip. A scheme must be set before a colour
 * is looked up, since the expected colours come from that same look and feel.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/Bracket.h"
#include "ui/displays/FrequencyWidget.h"

#include "DisplayTestSupport.h"

using uitest::nearColour;

namespace
{
// A run of whole pixels along a row or a column, both ends included.
struct PixelRun
{
    bool vertical;
    int at;           // the column of a vertical run, the row of a horizontal one
    int from, to;

    bool contains (int x, int y) const
    {
        return vertical ? (x == at && y >= from && y <= to) : (y == at && x >= from && x <= to);
    }

    // Grows the run by one pixel on every side, corners included: column 0 from 0 to 5 touches (1,
    // 6) but not (2, 3).
    bool touches (int x, int y) const
    {
        return vertical ? (std::abs (x - at) <= 1 && y >= from - 1 && y <= to + 1)
                        : (std::abs (y - at) <= 1 && x >= from - 1 && x <= to + 1);
    }
};

PixelRun column (int x, int from, int to) { return { true, x, from, to }; }
PixelRun row (int y, int from, int to) { return { false, y, from, to }; }
} // namespace

TEST (BracketTest, EachStyleDrawsItsThreeLinesOnWholePixels)
{
    uitest::FixedDisplayScale display;
    CorvellLookAndFeel lnf (nullptr);
    lnf.setColourScheme (1);
    const auto foreground = lnf.findColour (CorvellLookAndFeel::foregroundColourId);

    // 21 x 11: the last column is 20, the last row 10, the middles 10 and 5.
    const std::vector<PixelRun> styles[] = {
        { column (0, 0, 10), column (20, 0, 10), row (10, 0, 20) },   // 0 open at the top
        { column (0, 0, 10), column (20, 0, 10), row (0, 0, 20) },    // 1 open at the bottom
        { column (0, 0, 5), column (20, 5, 10), row (5, 0, 20) },     // 2 step down
        { column (0, 5, 10), column (20, 0, 5), row (5, 0, 20) },     // 3 step up
        { row (0, 0, 20), row (10, 0, 20), column (20, 0, 10) },      // 4 open at the left
        { row (0, 0, 20), row (10, 0, 20), column (0, 0, 10) },       // 5 open at the right
        { row (0, 0, 10), row (10, 10, 20), column (10, 0, 10) },     // 6 step right
        { row (0, 10, 20), row (10, 0, 10), column (10, 0, 10) },     // 7 step left
    };

    Bracket bracket;
    bracket.setLookAndFeel (&lnf);
    // Both sizes are odd, so each middle falls on one pixel and no line has to straddle two.
    bracket.setSize (21, 11);

    for (int style = 0; style < 8; ++style)
    {
        SCOPED_TRACE (style);
        bracket.style = style;
        const auto image = uitest::paintComponent (bracket);
        const auto& runs = styles[style];

        for (int y = 0; y < 11; ++y)
        {
            for (int x = 0; x < 21; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // The two end pixels of a run don't count as inside, which leaves open how lines
                // join at the corners. In style 2 the left column must show the foreground in rows
                // 1 to 4, while (0, 0) and (0, 5) go unchecked.
                const bool inside = std::any_of (runs.begin(), runs.end(), [&] (const PixelRun& r)
                                                 { return r.contains (x, y) && (r.vertical ? y > r.from && y < r.to : x > r.from && x < r.to); });
                // A pixel that is near a run but not inside one is not checked. Any other pixel
                // must be fully transparent, so a stray line fails the test: in style 2 that
                // already holds for (3, 0).
                const bool near = std::any_of (runs.begin(), runs.end(), [&] (const PixelRun& r) { return r.touches (x, y); });

                if (inside)
                {
                    ASSERT_TRUE (nearColour (pixel, foreground, 3)) << x << ", " << y;
                }
                else if (! near)
                {
                    ASSERT_EQ (pixel.getAlpha(), 0) << x << ", " << y;
                }
            }
        }
    }

    // Numbers just past either end of 0 to 7, and one far off, must draw nothing instead of
    // falling back to some style.
    for (int style : { 8, -1, 100 })
    {
        bracket.style = style;
        EXPECT_FALSE (uitest::anyInk (uitest::paintComponent (bracket), { 0, 0, 21, 11 })) << style;
    }

    // Faded as the separator lines are.
    bracket.style = 1;
    // A quarter of the way from the foreground to the background. The pixel at (0, 5) is halfway
    // down the left column of style 1, clear of its ends.
    bracket.fade = 0.25f;
    const auto faded = foreground.interpolatedWith (lnf.findColour (CorvellLookAndFeel::backgroundColourId), 0.25f);
    EXPECT_TRUE (nearColour (uitest::paintComponent (bracket).getPixelAt (0, 5), faded, 3));

    bracket.setLookAndFeel (nullptr);
}

namespace
{
// The member order matters: lnf takes the page's scale and widget takes the parameter and the
// page's context, so those are built first and destroyed last.
struct MarkerTest : public ::testing::Test
{
    uitest::FixedDisplayScale display;
    displaytest::PageContext page;
    std::unique_ptr<CorvellParameterFloat> crossover = displaytest::makeFloat ("outxflow", "Tone Freq Low", 20, 1000, 120, " Hz");
    CorvellLookAndFeel lnf { page.uiScale.get() };
    FrequencyWidget widget { crossover.get(), page.context };

    MarkerTest()
    {
        lnf.setColourScheme (0);
        widget.setLookAndFeel (&lnf);
    }

    ~MarkerTest() override { widget.setLookAndFeel (nullptr); }
};
} // namespace

TEST_F (MarkerTest, BracketsTakeAThirdEachAndTheRuleTheMiddle)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> left, right, middle;
    };

    // A bracket gets a third of the width rounded down and the middle keeps the rest. For 17 the
    // third is 5, the right bracket starts at 17 - 5 = 12 and 7 pixels remain. For 2 the third is
    // 0, so the brackets are empty and the middle takes both pixels.
    const Case cases[] = {
        { 90, { 0, 0, 30, 20 }, { 60, 0, 30, 20 }, { 30, 0, 30, 20 } },
        { 17, { 0, 0, 5, 20 }, { 12, 0, 5, 20 }, { 5, 0, 7, 20 } },
        { 2, { 0, 0, 0, 20 }, { 2, 0, 0, 20 }, { 0, 0, 2, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        widget.setSize (c.width, 20);
        EXPECT_EQ (widget.leftBracket.getBounds(), c.left);
        EXPECT_EQ (widget.rightBracket.getBounds(), c.right);
        EXPECT_EQ (widget.highlightArea, c.middle);
        EXPECT_EQ (widget.line.getBounds(), c.middle);
    }

    EXPECT_EQ (widget.leftBracket.style, Bracket::openLeft);
    EXPECT_EQ (widget.rightBracket.style, Bracket::openRight);
    EXPECT_EQ (widget.slider.parameter, crossover.get());
    EXPECT_EQ (widget.slider.getParentComponent(), nullptr);
}

TEST_F (MarkerTest, PartsTakeTheAccentOfTheSchemeInUse)
{
    widget.setSize (90, 20);

    // The fixture starts in scheme 0, so beginning with 1 makes each pass a real change.
    for (int scheme : { 1, 2, 0 })
    {
        SCOPED_TRACE (scheme);
        lnf.setColourScheme (scheme);
        // The scheme changes inside an object the widget already uses, so the widget has to be
        // told before its parts are checked.
        widget.sendLookAndFeelChange();

        const auto accent = lnf.findColour (CorvellLookAndFeel::accentColourId);

        // The elements of a braced list in a range for must share one type, hence the casts.
        for (juce::Component* part : { (juce::Component*) &widget.leftBracket, (juce::Component*) &widget.rightBracket,
                                       (juce::Component*) &widget.line })
            EXPECT_EQ (part->findColour (CorvellLookAndFeel::foregroundColourId), accent);

        // The bracket draws in it.
        EXPECT_TRUE (nearColour (uitest::paintComponent (widget.leftBracket).getPixelAt (10, 0), accent, 3));
    }
}

TEST_F (MarkerTest, PaintsATranslucentStripLitInTheMiddleWhenHighlighted)
{
    // Translucent pixels come back through premultiplied alpha, a few
    // steps off in each channel.
    widget.setSize (90, 20);
    const auto background = lnf.findColour (CorvellLookAndFeel::backgroundColourId);
    const auto strip = background.withAlpha ((juce::uint8) 0xbf);

    auto image = uitest::paintComponent (widget);
    EXPECT_TRUE (nearColour (image.getPixelAt (45, 10), strip, 3));
    EXPECT_TRUE (nearColour (image.getPixelAt (5, 10), strip, 3));

    widget.setHighlighted (true);
    EXPECT_TRUE (widget.highlighted);
    image = uitest::paintComponent (widget);

    const auto lit = strip.overlaidWith (lnf.findColour (CorvellLookAndFeel::secondaryAccentColourId).withAlpha ((juce::uint8) 0x40));
    // The two colours must be clearly apart, or the tolerance of 3 below could let one pixel pass
    // for both.
    ASSERT_FALSE (nearColour (lit, strip, 8));
    // At width 90 the middle third covers columns 30 to 59, so only 45 is lit; 5 and 65 lie in the
    // brackets' thirds and keep the plain strip.
    EXPECT_TRUE (nearColour (image.getPixelAt (45, 10), lit, 3));
    EXPECT_TRUE (nearColour (image.getPixelAt (5, 10), strip, 3));
    EXPECT_TRUE (nearColour (image.getPixelAt (65, 10), strip, 3));
}
