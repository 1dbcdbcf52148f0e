/*
 * Fits vector shapes into buttons and checks the result through bounds, path points and painted
 * pixels. setSize fits a shape into the area inside the scaled inset, and paintButton then draws
 * the fitted copy, filled and outlined for the closed kind, stroked for the open kind. The exit
 * button's cross comes from a static function of size, inset and scale. The fixture owns the scale
 * parameter and the look-and-feel, which the buttons use through pointers.
 */
#include "ui/controls/CorvellClosedPathButton.h"
#include "ui/controls/CorvellExitButton.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellOpenPathButton.h"

#include "ControlTestSupport.h"

using uitest::sameColour;

namespace
{
// A heart of bounds 10 x 9 at (0, 0).
juce::Path heart()
{
    juce::Path path;
    path.startNewSubPath (5.0f, 9.0f);
    path.lineTo (0.0f, 3.0f);
    path.lineTo (2.5f, 0.0f);
    path.lineTo (5.0f, 2.0f);
    path.lineTo (7.5f, 0.0f);
    path.lineTo (10.0f, 3.0f);
    path.closeSubPath();
    return path;
}

juce::Path square (float x, float y, float side)
{
    juce::Path path;
    path.addRectangle (x, y, side, side);
    return path;
}

// Ten wide and zero high, so a scale taken from the height would divide by zero.
juce::Path flatLine()
{
    juce::Path path;
    path.startNewSubPath (0.0f, 5.0f);
    path.lineTo (10.0f, 5.0f);
    return path;
}

// Fitting works in floats, where products such as 9 x 2.6 are not exact, hence the tolerance on
// each edge.
void expectRectangle (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-4f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-4f);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-4f);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-4f);
}

struct PathButtonTest : public ::testing::Test
{
    PathButtonTest() { lnf.setColourScheme (2); }

    juce::Colour colour (int id) { return lnf.findColour (id); }

    // Calls paintButton directly, with hover and press passed as plain flags, so no mouse or
    // window is involved. The image takes the button's size, so the button has to be sized first.
    template <typename Button>
    juce::Image paint (Button& button, bool hover = false, bool down = false)
    {
        return uitest::paintImage (button.getWidth(), button.getHeight(),
                                   [&] (juce::Graphics& g) { button.paintButton (g, hover, down); });
    }

    // Declared before lnf: members are built in this order and destroyed in reverse, so the raw
    // pointer given to lnf stays valid for as long as lnf lives.
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
};
} // namespace

TEST_F (PathButtonTest, ShapeIsScaledUniformlyAndCentredInsideTheInset)
{
    struct Case
    {
        const char* name;
        juce::Path shape;
        int inset;
        float scale;
        juce::Rectangle<float> expected;
    };

    const Case cases[] = {
        // 26 / 10 = 2.6 across; 9 x 2.6 = 23.4 high, centred in (2, 2, 26, 26).
        { "heart", heart(), 2, 1.0f, { 2.0f, 3.3f, 26.0f, 23.4f } },
        // 3 x 1.5 = 4.5, truncated to 4.
        { "inset at 1.5", square (0.0f, 0.0f, 10.0f), 3, 1.5f, { 4.0f, 4.0f, 22.0f, 22.0f } },
        // The shape's own offset does not matter.
        { "offset shape", square (100.0f, -50.0f, 4.0f), 0, 1.0f, { 0.0f, 0.0f, 30.0f, 30.0f } },
        // Nothing left inside the inset: drawn where it stands.
        { "no room", square (1.0f, 1.0f, 4.0f), 15, 1.0f, { 1.0f, 1.0f, 4.0f, 4.0f } },
        // A flat shape has no area to fit.
        { "flat shape", flatLine(), 2, 1.0f, { 0.0f, 5.0f, 10.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the button is built and sized, because the fit is made while setSize runs and
        // uses the scale of that moment.
        uiScale->value = c.scale;

        CorvellClosedPathButton button (c.shape, c.inset, uiScale.get());
        // Construction alone fits nothing: without a size there is no area to fit into.
        EXPECT_TRUE (button.fittedShape.isEmpty());
        button.setSize (30, 30);
        expectRectangle (button.fittedShape.getBounds(), c.expected);
    }
}

TEST_F (PathButtonTest, WithoutScaleTheInsetIsInPixels)
{
    // Inset 5 leaves 30 x 20 of the 40 x 30. The height limits the square to 20, and centring it
    // across gives x = 5 + (30 - 20) / 2 = 10.
    CorvellOpenPathButton button (square (0.0f, 0.0f, 1.0f), 5, nullptr);
    button.setSize (40, 30);
    expectRectangle (button.fittedShape.getBounds(), { 10.0f, 5.0f, 20.0f, 20.0f });
}

TEST_F (PathButtonTest, ClosedShapeIsFilledAndOutlinedAndAllAccentWhileHighlighted)
{
    CorvellClosedPathButton button (square (0.0f, 0.0f, 10.0f), 5, uiScale.get());
    // Without a parent the button would draw with the default look-and-feel. The call takes no
    // ownership, so the test detaches lnf at its end while both objects still exist.
    button.setLookAndFeel (&lnf);
    button.setSize (30, 30); // the square fills (5, 5) to (25, 25)
    EXPECT_EQ (button.getName(), "");

    auto* repaints = controltest::countRepaints (button);

    for (const bool highlighted : { false, true })
    {
        SCOPED_TRACE (highlighted ? "highlighted" : "plain");
        button.setHighlighted (highlighted);
        const auto image = paint (button);

        const auto fill = colour (highlighted ? CorvellLookAndFeel::accentColourId : CorvellLookAndFeel::backgroundColourId);
        const auto outline = colour (highlighted ? CorvellLookAndFeel::accentColourId : CorvellLookAndFeel::textColourId);

        // The centre is far from any edge, so the fill has to match exactly. The outline pixel can
        // be partly covered, so its alpha is forced to opaque and the colour compared within 2.
        EXPECT_TRUE (sameColour (image.getPixelAt (15, 15), fill));
        // The outline straddles the edge at 5: half on each side of it.
        EXPECT_TRUE (uitest::nearColour (image.getPixelAt (15, 4).withAlpha ((juce::uint8) 0xff), outline, 2));
        // The background is transparent unless the owner sets one.
        EXPECT_FALSE (uitest::anyInk (image, { 0, 0, 3, 3 }));
    }

    // Hover and press change nothing.
    EXPECT_TRUE (uitest::sameImage (paint (button, true, true), paint (button)));

    // setHighlighted has run twice, first with false, which the button already was, then with
    // true. Only the real change repaints, and so the repeated true below adds nothing.
    EXPECT_EQ (repaints->count, 1);
    button.setHighlighted (true);
    EXPECT_EQ (repaints->count, 1);

    // A background set on the button shows behind the shape.
    button.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    EXPECT_TRUE (sameColour (paint (button).getPixelAt (1, 1), juce::Colours::red));

    button.setLookAndFeel (nullptr);
}

TEST_F (PathButtonTest, OpenShapeIsOnlyStroked)
{
    CorvellOpenPathButton button (square (0.0f, 0.0f, 10.0f), 5, uiScale.get());
    button.setLookAndFeel (&lnf);
    button.setSize (30, 30);
    button.setHighlighted (true); // means nothing to the open kind

    const auto image = paint (button, true, true);
    // The area from 8 to 22 lies inside the square's edges at 5 and 25, three pixels clear of
    // them, so any ink there would be a fill.
    EXPECT_FALSE (uitest::anyInk (image, { 8, 8, 14, 14 }));
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (15, 4).withAlpha ((juce::uint8) 0xff),
                                     colour (CorvellLookAndFeel::textColourId), 2));

    button.setLookAndFeel (nullptr);
}

TEST_F (PathButtonTest, ExitCrossRunsBetweenTheCornersOfItsSquare)
{
    struct Case
    {
        int width, height, inset;
        float scale;
        uitest::SubPaths expected;
    };

    // The square starts at ((width - d) / 2, (height - d) / 2), so the second case gives (9, 4)
    // and the far corner (20, 15). The doubled inset is scaled as a whole, 2 x 3 x 1.5 = 9;
    // truncating 4.5 to 4 per side first would make d 12 instead of 11.
    const Case cases[] = {
        // d = 20 - 3 x 2 = 14.
        { 20, 20, 3, 1.0f, { { { 3, 17 }, { 17, 3 } }, { { 17, 17 }, { 3, 3 } } } },
        // d = 20 - 3 x 3 = 11; halves round toward zero: (30 - 11) / 2 = 9.
        { 30, 20, 3, 1.5f, { { { 9, 15 }, { 20, 4 } }, { { 20, 15 }, { 9, 4 } } } },
        // An inset beyond half the side: d = 10 - 12 = -2, mirrored.
        { 10, 10, 6, 1.0f, { { { 6, 4 }, { 4, 6 } }, { { 4, 4 }, { 6, 6 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (uitest::subPathsOf (CorvellExitButton::cross (c.width, c.height, c.inset, c.scale)), c.expected);
    }
}

TEST_F (PathButtonTest, ExitCrossThickensWhileHovered)
{
    CorvellExitButton button (3, uiScale.get());
    button.setLookAndFeel (&lnf);
    button.setSize (20, 20);
    EXPECT_EQ (button.getName(), "EXIT");

    // Summed alpha measures the inked area, antialiased edges included. The two strokes keep their
    // length, so the ratio of two sums follows the stroke thickness.
    const auto totalAlpha = [] (const juce::Image& image)
    {
        double sum = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getFloatAlpha();

        return sum;
    };

    const auto plain = paint (button);
    const auto hovered = paint (button, true);

    // Stroke ends and the crossing, where both strokes share pixels, do not grow in step with the
    // thickness, so the ratio is held to 1.5 only within 0.1.
    EXPECT_NEAR (totalAlpha (hovered) / totalAlpha (plain), 1.5, 0.1);
    EXPECT_TRUE (uitest::sameImage (paint (button, false, true), plain));
    EXPECT_TRUE (uitest::nearColour (controltest::strongestPixel (plain, plain.getBounds()).withAlpha ((juce::uint8) 0xff),
                                     colour (juce::ToggleButton::textColourId), 3));

    button.setLookAndFeel (nullptr);
}
