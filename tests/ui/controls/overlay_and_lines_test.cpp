/*
 * Paints the text overlay and the separator lines into images and checks single pixels against the
 * look-and-feel's colours. The overlay tests share a fixture with one scale parameter and one
 * look-and-feel, and change either between paints to show that the next paint picks it up. Glyph
 * counts and font heights can't be read from pixels, so for those the overlay paints into a
 * context that records them.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/HorizontalLine.h"
#include "ui/controls/TextOverlayComponent.h"
#include "ui/controls/VerticalLine.h"

#include "ControlTestSupport.h"

using uitest::sameColour;

namespace
{
// Records what the overlay draws its text with.
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

    // Called once for each glyph drawn. The height recorded is that of the current font, without
    // the transform, and the call is passed on so the image is still drawn.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        fontHeights.add (getFont().getHeight());
        ++glyphs;
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    juce::Array<float> fontHeights;
    int glyphs = 0;
};

// Members are built in the order declared, so `uiScale` exists before `lnf` takes its pointer. The
// constructor body then selects scheme 1, the starting point of each test.
struct OverlayTest : public ::testing::Test
{
    OverlayTest() { lnf.setColourScheme (1); }

    uitest::FixedDisplayScale display;
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
};
} // namespace

TEST_F (OverlayTest, EmptyTextOnlyDimsByHalf)
{
    TextOverlayComponent overlay ({});
    overlay.setLookAndFeel (&lnf);
    overlay.setSize (200, 100);

    // A colour set on the component is not what the overlay uses.
    overlay.setColour (CorvellLookAndFeel::backgroundColourId, juce::Colours::red);

    const auto image = uitest::paintComponent (overlay);
    // Half of 255 is 127.5, rounded to 128.
    const auto wash = lnf.findColour (CorvellLookAndFeel::backgroundColourId).withAlpha ((juce::uint8) 128);

    for (const auto& point : { juce::Point<int> (0, 0), { 100, 50 }, { 199, 99 } })
        EXPECT_TRUE (uitest::nearColour (image.getPixelAt (point.x, point.y), wash, 1));

    overlay.setLookAndFeel (nullptr);
}

TEST_F (OverlayTest, WashAlphaIsClampedAndRounded)
{
    TextOverlayComponent overlay ({});
    overlay.setLookAndFeel (&lnf);
    overlay.setSize (10, 10);

    // Values outside 0 to 1 are clamped: -0.5 gives 0 and 2.0 gives 255. In between, 0.3 x 255 =
    // 76.5 is rounded to 77.
    for (const auto& [alpha, expected] : { std::pair { -0.5f, 0 }, { 0.0f, 0 }, { 0.3f, 77 }, { 1.0f, 255 }, { 2.0f, 255 } })
    {
        overlay.washAlpha = alpha;
        EXPECT_NEAR (uitest::paintComponent (overlay).getPixelAt (5, 5).getAlpha(), expected, 1) << alpha;
    }

    overlay.setLookAndFeel (nullptr);
}

TEST_F (OverlayTest, TextIsFortyHighAtEveryScaleAndShortenedWhenTooWide)
{
    // Calls paint() directly with the recording context, so only the overlay's own drawing is
    // counted. The image must outlive the context that draws into it.
    const auto drawnGlyphs = [&] (TextOverlayComponent& overlay, juce::Array<float>* heights = nullptr)
    {
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        RecordingContext context (image);
        juce::Graphics g (context);
        overlay.paint (g);

        if (heights != nullptr)
            *heights = context.fontHeights;

        return context.glyphs;
    };

    for (const float scale : { 1.0f, 2.0f, 4.0f })
    {
        // Changes the parameter that `lnf` already points to. The expected height stays at 40, so
        // the overlay's text must not follow the scale.
        uiScale->value = scale;
        TextOverlayComponent overlay ("BYPASSED");
        overlay.setLookAndFeel (&lnf);
        overlay.setSize (400, 100);

        juce::Array<float> heights;
        // "BYPASSED" has eight letters, and a width of 400 has room for all of them.
        EXPECT_EQ (drawnGlyphs (overlay, &heights), 8) << scale;
        // Without this the loop below would pass on an empty list.
        ASSERT_FALSE (heights.isEmpty());

        for (float height : heights)
            EXPECT_FLOAT_EQ (height, 40.0f) << scale;

        // Too narrow for the word: fewer letters and an ellipsis.
        overlay.setSize (120, 100);
        const int shortened = drawnGlyphs (overlay);
        // The exact count depends on the font's glyph widths, so only its limits are checked.
        EXPECT_GT (shortened, 1);
        EXPECT_LT (shortened, 8);

        overlay.setLookAndFeel (nullptr);
    }
}

TEST_F (OverlayTest, ColoursFollowASchemeChangeAtTheNextPaint)
{
    TextOverlayComponent overlay ("BYPASSED");
    overlay.setLookAndFeel (&lnf);
    overlay.setSize (400, 100);

    // The fixture starts in scheme 1, so both passes are real changes. The overlay is neither
    // rebuilt nor given the look-and-feel again.
    for (const int scheme : { 0, 2 })
    {
        lnf.setColourScheme (scheme);
        const auto image = uitest::paintComponent (overlay);
        const auto text = lnf.findColour (CorvellLookAndFeel::foregroundColourId);

        // This corner lies outside the centred text, so it holds the wash alone.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 128);
        // The alpha is replaced to compare the colour alone. Pixels are stored multiplied by their
        // alpha, which costs some precision at 128, hence the tolerance.
        EXPECT_TRUE (uitest::nearColour (image.getPixelAt (2, 2).withAlpha ((juce::uint8) 255),
                                         lnf.findColour (CorvellLookAndFeel::backgroundColourId), 2));
        // The area is the middle of the 400 x 100 overlay, where the text is. Glyph edges are
        // blended, so the strongest pixel is the one to compare.
        EXPECT_TRUE (uitest::nearColour (controltest::strongestPixel (image, { 100, 30, 200, 40 }), text, 2));
    }

    overlay.setLookAndFeel (nullptr);
}

TEST (SeparatorLines, OnePixelThroughTheMiddle)
{
    CorvellLookAndFeel lnf (nullptr);
    lnf.setColourScheme (1);

    HorizontalLine horizontal;
    horizontal.setLookAndFeel (&lnf);
    horizontal.setSize (100, 9);
    auto image = uitest::paintComponent (horizontal);

    // At y 4.5 from x 0.5: row 4 only, the first column half covered.
    const auto foreground = lnf.findColour (CorvellLookAndFeel::foregroundColourId);
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (50, 4), foreground, 3));
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (99, 4), foreground, 3));
    // Half coverage of the first column gives 0.5 x 255, about 128.
    EXPECT_NEAR (image.getPixelAt (0, 4).getAlpha(), 128, 2);
    EXPECT_FALSE (uitest::anyInk (image, { 0, 0, 100, 4 }));
    EXPECT_FALSE (uitest::anyInk (image, { 0, 5, 100, 4 }));

    VerticalLine vertical;
    vertical.setLookAndFeel (&lnf);
    vertical.setSize (10, 50);
    image = uitest::paintComponent (vertical);

    // At a width of 10 the line falls in column 5; columns 0 to 4 and 6 to 9 stay empty.
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (5, 25), foreground, 3));
    EXPECT_FALSE (uitest::anyInk (image, { 0, 0, 5, 50 }));
    EXPECT_FALSE (uitest::anyInk (image, { 6, 0, 4, 50 }));

    horizontal.setLookAndFeel (nullptr);
    vertical.setLookAndFeel (nullptr);
}

TEST (SeparatorLines, FadeMovesTowardsTheBackgroundAndFollowsTheScheme)
{
    CorvellLookAndFeel lnf (nullptr);
    HorizontalLine line;
    line.setLookAndFeel (&lnf);
    // A height of 3 puts the line in row 1, the row read below.
    line.setSize (20, 3);
    line.fade = 0.5f;

    // MODERN: halfway between 0xffc1c1c1 and 0xff1a1a1a.
    lnf.setColourScheme (1);
    // 0xc1 is 193 and 0x1a is 26. Halfway is 109.5, and 0x6d is 109.
    EXPECT_TRUE (sameColour (uitest::paintComponent (line).getPixelAt (10, 1), juce::Colour (0xff6d6d6du)));

    // Nothing is cached: another scheme shows at the next paint.
    lnf.setColourScheme (0);
    const auto expected = lnf.findColour (CorvellLookAndFeel::foregroundColourId)
                              .interpolatedWith (lnf.findColour (CorvellLookAndFeel::backgroundColourId), 0.5f);
    EXPECT_TRUE (sameColour (uitest::paintComponent (line).getPixelAt (10, 1), expected));

    // The ends of the range give the pure colours: 0 the foreground, 1 the background. Scheme 0 is
    // still set here.
    for (const auto& [fade, id] : { std::pair { 0.0f, CorvellLookAndFeel::foregroundColourId },
                                    { 1.0f, CorvellLookAndFeel::backgroundColourId } })
    {
        line.fade = fade;
        EXPECT_TRUE (sameColour (uitest::paintComponent (line).getPixelAt (10, 1), lnf.findColour (id)));
    }

    line.setLookAndFeel (nullptr);
}
