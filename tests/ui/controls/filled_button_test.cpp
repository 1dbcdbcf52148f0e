/*
 * Tests a button that paints a body, brackets or a full frame, and a text or icon, by drawing it
 * into images and checking pixels. The fixture's attach() gives a button its look-and-feel and
 * size, and paint() then calls paintButton directly with the wanted hover and down flags, so no
 * mouse events are needed. Expected colours are read from the same look-and-feel, not written out.
 * Several tests set fillAlpha to 0 to remove the released body and leave only what is drawn over
 * it.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/FilledButton.h"

#include "ControlTestSupport.h"

using controltest::strongestPixel;
using uitest::nearColour;
using uitest::sameColour;

namespace
{
// Records the font and counts the calls of the content painter.
class RecordingButton : public FilledButton
{
public:
    using FilledButton::FilledButton;

    void paintContent (juce::Graphics& g) override
    {
        ++contentCalls;
        // Read before the base class draws, so this is the font that was already set on g when the
        // content painter was called.
        contentFont = g.getCurrentFont();
        FilledButton::paintContent (g);
    }

    int contentCalls = 0;
    juce::Font contentFont;
};

struct FilledButtonTest : public ::testing::Test
{
    FilledButtonTest()
    {
        lnf.setColourScheme (1);
    }

    // The image is exactly as large as the button, so pixel positions in the tests are button
    // coordinates. attach() must have run first to give it a size.
    juce::Image paint (FilledButton& button, bool hover, bool down)
    {
        return uitest::paintImage (button.getWidth(), button.getHeight(),
                                   [&] (juce::Graphics& g) { button.paintButton (g, hover, down); });
    }

    void attach (FilledButton& button, int width = 80, int height = 40)
    {
        button.setLookAndFeel (&lnf);
        button.setSize (width, height);
    }

    juce::Colour colour (int id) { return lnf.findColour (id); }

    uitest::FixedDisplayScale display;
    // Must be declared before lnf, which takes the raw pointer in its constructor.
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
};

// An SVG drawn in opaque black: a 10 x 10 square.
std::unique_ptr<juce::Drawable> blackSquareIcon()
{
    const auto xml = juce::parseXML (R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
                                     R"(<rect x="0" y="0" width="10" height="10" fill="#000000"/></svg>)");
    return juce::Drawable::createFromSVG (*xml);
}
} // namespace

TEST_F (FilledButtonTest, PressedLooksLikeLitAndHoverChangesNothing)
{
    FilledButton button ("SAVE", uiScale.get());
    attach (button);

    const auto released = paint (button, false, false);
    const auto pressed = paint (button, false, true);

    EXPECT_TRUE (uitest::sameImage (paint (button, true, false), released));
    EXPECT_TRUE (uitest::sameImage (paint (button, true, true), pressed));
    EXPECT_FALSE (uitest::sameImage (pressed, released));

    button.active = true;
    // Lit but not held down: active alone must give the same picture as the down flag.
    EXPECT_TRUE (uitest::sameImage (paint (button, false, false), pressed));

    // Pressed: filled with the accent and framed in the text colour.
    EXPECT_TRUE (sameColour (pressed.getPixelAt (3, 20), colour (juce::ToggleButton::tickColourId)));
    EXPECT_TRUE (sameColour (pressed.getPixelAt (40, 0), colour (juce::ToggleButton::textColourId)));
}

TEST_F (FilledButtonTest, DisabledDimsTextAndBracketsButNotThePressedLook)
{
    // JUCE reports a component as disabled when a parent is, so both ways must dim the button
    // alike.
    for (const bool throughParent : { false, true })
    {
        SCOPED_TRACE (throughParent ? "parent disabled" : "button disabled");

        juce::Component parent;
        FilledButton button ("W", uiScale.get());
        attach (button);
        parent.addAndMakeVisible (button);
        button.fillAlpha = 0.0f; // only brackets and text remain

        (throughParent ? static_cast<juce::Component&> (parent) : button).setEnabled (false);
        ASSERT_FALSE (button.isEnabled());

        const auto released = paint (button, false, false);
        const auto bracket = released.getPixelAt (0, 5);
        // Half of 255 is 127.5, rounded up to 128, or 0x80.
        EXPECT_EQ (bracket.getAlpha(), 0x80);
        // Alpha is put back to full so that only the colour is compared. The tolerance of 2
        // absorbs the rounding of half-transparent pixels, which are stored premultiplied.
        EXPECT_TRUE (nearColour (bracket.withAlpha ((juce::uint8) 0xff), colour (juce::ToggleButton::tickColourId), 2));

        // Antialiased glyph edges are fainter than the text itself, so the strongest pixel in the
        // area stands for the text colour.
        const auto text = strongestPixel (released, { 20, 5, 40, 30 });
        EXPECT_EQ (text.getAlpha(), 0x80);
        EXPECT_TRUE (nearColour (text.withAlpha ((juce::uint8) 0xff), colour (juce::ToggleButton::textColourId), 2));

        const auto pressed = paint (button, false, true);
        // The accent body of a pressed button ignores both the disabled state and fillAlpha, which
        // is 0 here.
        EXPECT_TRUE (sameColour (pressed.getPixelAt (3, 20), colour (juce::ToggleButton::tickColourId)));
        EXPECT_TRUE (sameColour (pressed.getPixelAt (40, 0), colour (juce::ToggleButton::textColourId)));
        EXPECT_EQ (strongestPixel (pressed, { 20, 5, 40, 30 }).getAlpha(), 0xff);

        button.setLookAndFeel (nullptr);
    }
}

TEST_F (FilledButtonTest, UnsetFontIsTheAlertWindowFontAtTwelveTimesTheScale)
{
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // Written straight into the value as a plain scale, not as a normalised number, and before
        // the button is painted.
        uiScale->value = scale;

        RecordingButton button ("SAVE", uiScale.get());
        attach (button);

        paint (button, false, false);
        // An assertion that stops the test, because contentFont means nothing unless the content
        // painter ran.
        ASSERT_EQ (button.contentCalls, 1);
        // At scale 1.5, for example, the height is 18.
        EXPECT_FLOAT_EQ (button.contentFont.getHeight(), 12.0f * scale);
        EXPECT_EQ (button.contentFont.getTypefaceName(), lnf.getAlertWindowFont().getTypefaceName());
        EXPECT_EQ (button.contentFont.getTypefaceStyle(), lnf.getAlertWindowFont().getTypefaceStyle());

        // A font an owner sets is drawn as it is, whatever the scale.
        button.font = lnf.getFont ({}, "Bold", 20.0f);
        paint (button, false, true);
        // Still 20 at scale 2, where scaling would give 40.
        EXPECT_EQ (button.contentFont, lnf.getFont ({}, "Bold", 20.0f));

        button.setLookAndFeel (nullptr);
    }
}

TEST_F (FilledButtonTest, WithoutOutlineTheReleasedButtonHasNoBracketsButThePressedOneIsFramed)
{
    // An empty name and no icon leave only body, brackets and frame to paint. The last argument
    // switches the outline on or off.
    FilledButton outlined ("", nullptr, juce::Colours::transparentBlack, uiScale.get(), true);
    FilledButton bare ("", nullptr, juce::Colours::transparentBlack, uiScale.get(), false);

    for (auto* button : { &outlined, &bare })
    {
        attach (*button);
        button->fillAlpha = 0.0f;
    }

    // Left edge of the top bracket, and the middle of the left edge that no
    // bracket covers.
    EXPECT_TRUE (sameColour (paint (outlined, false, false).getPixelAt (0, 5), colour (juce::ToggleButton::tickColourId)));
    // The strip is column 0, rows 15 to 24.
    EXPECT_FALSE (uitest::anyInk (paint (outlined, false, false), { 0, 15, 1, 10 }));
    EXPECT_FALSE (uitest::anyInk (paint (bare, false, false), bare.getLocalBounds()));

    // The frame of the pressed look does not depend on the outline switch. Columns 0 and 79 are
    // the two outermost of a button 80 wide.
    const auto pressed = paint (bare, false, true);
    EXPECT_TRUE (sameColour (pressed.getPixelAt (0, 20), colour (juce::ToggleButton::textColourId)));
    EXPECT_TRUE (sameColour (pressed.getPixelAt (79, 20), colour (juce::ToggleButton::textColourId)));

    for (auto* button : { &outlined, &bare })
        button->setLookAndFeel (nullptr);
}

TEST_F (FilledButtonTest, BlackSvgIconTakesTheTextColourReleasedAndTheBodyColourPressed)
{
    // The black passed here is the colour the SVG is filled with.
    FilledButton button ("HOME", blackSquareIcon(), juce::Colours::black, uiScale.get(), true);
    attach (button, 40, 40);

    const auto textColour = colour (juce::ToggleButton::textColourId);
    const auto bodyColour = colour (juce::ToggleButton::tickDisabledColourId);

    // Released, pressed and released again: the recolouring must follow
    // the colour it left the icon in.
    for (const bool down : { false, true, false })
    {
        SCOPED_TRACE (down ? "pressed" : "released");
        const auto image = paint (button, false, down);
        const auto expected = down ? bodyColour : textColour;

        EXPECT_TRUE (sameColour (image.getPixelAt (20, 20), expected));
        // Inset by a tenth of the side: the icon spans 4 to 36.
        EXPECT_TRUE (sameColour (image.getPixelAt (5, 20), expected));
        // Column 2 lies in the margin of 4, so it shows the button behind the icon and not the
        // icon's colour.
        EXPECT_FALSE (sameColour (image.getPixelAt (2, 20), expected));
    }

    button.setLookAndFeel (nullptr);
}

TEST_F (FilledButtonTest, LitAndBodyAlphaRepaintOnlyOnChange)
{
    FilledButton button ("A", uiScale.get());
    attach (button);
    // Counting starts after attach(), so the repaints caused by the size and the look-and-feel are
    // left out.
    auto* repaints = controltest::countRepaints (button);

    button.setLit (false);
    button.setBodyAlpha (0.66f);
    // Both calls passed what a new button already has, unlit and a body alpha of 0.66, so neither
    // repaints.
    EXPECT_EQ (repaints->count, 0);

    button.setLit (true);
    EXPECT_TRUE (button.active);
    EXPECT_EQ (repaints->count, 1);
    button.setLit (true);
    EXPECT_EQ (repaints->count, 1);

    button.setBodyAlpha (0.0f);
    EXPECT_EQ (button.fillAlpha, 0.0f);
    // Two in total: one for the first setLit (true) and one for the new alpha.
    EXPECT_EQ (repaints->count, 2);

    button.setLookAndFeel (nullptr);
}
