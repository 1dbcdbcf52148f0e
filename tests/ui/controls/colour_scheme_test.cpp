/*
 * Checks the colours a CorvellLookAndFeel hands out in its three schemes, and the conversions
 * between RGB and lightness, chroma and hue behind the derived accents. The tables hold the
 * expected colours, and the fixture's tests walk through them after each change of scheme, on the
 * look-and-feel itself and on its value look-and-feel. The LchColour tests compare the conversions
 * with referenceLch(), a separate calculation in double precision, and then test colourAtHue() and
 * deriveAccentColours(), which build on them.
 */
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/LchColour.h"

#include "UiTestSupport.h"

#include <cmath>

using uitest::nearColour;
using uitest::sameColour;
using LnF = CorvellLookAndFeel;

namespace
{
// The three schemes as the product defines them, own id by own id
// (CORVELL, MODERN, TANDEM GLOW), derived colours included.
struct OwnIdRow
{
    int id;
    // Indexed by scheme number, so the order of the three entries is part of the expectation.
    juce::uint32 colours[3];
};

// Values are written 0xAARRGGBB and compared exactly, alpha included. The button fill of scheme 1,
// 0x04c1c1c1, is that scheme's foreground at an alpha of 4 out of 255.
const OwnIdRow ownIdTable[] = {
    { LnF::backgroundColourId,            { 0xfffafaf7, 0xff1a1a1a, 0xff000000 } },
    { LnF::foregroundColourId,            { 0xff58423a, 0xffc1c1c1, 0xff78d9ce } },
    { LnF::accentColourId,                { 0xffc44e28, 0xff00a0b0, 0xff78d9ce } },
    { LnF::secondaryAccentColourId,       { 0xff14643b, 0xffedc951, 0xffdeeae8 } },
    { LnF::tertiaryAccentColourId,        { 0xff14643b, 0xffeb6841, 0xfff9f6ff } },
    { LnF::textColourId,                  { 0xff58423a, 0xffc1c1c1, 0xffdeeae8 } },
    { LnF::meterColour4Id,                { 0xffc44e28, 0xfff5e19e, 0xfff9f6ff } },
    { LnF::meterColour3Id,                { 0xffc44e28, 0xffedc951, 0xfff9f6ff } },
    { LnF::meterColour2Id,                { 0xff6bb124, 0xff00a0b0, 0xffb49dd7 } },
    { LnF::meterColour1Id,                { 0xff0e482a, 0xff00353a, 0xffa066ca } },
    { LnF::backgroundTintColourId,        { 0xfff1f0ed, 0xff4b4b4b, 0xff23403d } },
    { LnF::meterMarkColour1Id,            { 0xff14643b, 0xff00a0b0, 0xffb49dd7 } },
    { LnF::meterMarkColour2Id,            { 0xffc44e28, 0xffedc951, 0xfff9f6ff } },
    { LnF::meterMarkColour3Id,            { 0xff1f5a7d, 0xffeb6841, 0xff78d9ce } },
    { LnF::curveColour1Id,                { 0xff1f5a7d, 0xffedc951, 0xffa066ca } },
    { LnF::curveColour2Id,                { 0xffc44e28, 0xffff0000, 0xffff0000 } },
    { LnF::curveColour3Id,                { 0xff0e482a, 0xff008000, 0xff008000 } },
    { LnF::curveColour4Id,                { 0xff1f5a7d, 0xff0000ff, 0xff0000ff } },
    { LnF::curveColour5Id,                { 0xff6bb124, 0xffffff00, 0xffffff00 } },
    { LnF::foregroundAltColourId,         { 0xff58423a, 0xffc1c1c1, 0xff78d9ce } },
    { LnF::buttonFillColourId,            { 0x0058423a, 0x04c1c1c1, 0x2678d9ce } },
    { LnF::translucentForegroundColourId, { 0x3358423a, 0x66c1c1c1, 0x6678d9ce } },
    { LnF::highlightColourId,             { 0x33c44e28, 0x3300a0b0, 0x3378d9ce } },
    { LnF::panelColourId,                 { 0xfff4e8e1, 0xff172729, 0xff0c1614 } },
    { LnF::panelShade1ColourId,           { 0xfffbfbf9, 0xff141414, 0xff000000 } },
    { LnF::panelShade2ColourId,           { 0xfffcfcfa, 0xff101010, 0xff000000 } },
    { LnF::contrastColourId,              { 0xffffffff, 0xff000000, 0xff000000 } },
};

// Computed in the L*C*h space; each channel may be 1 off.
const OwnIdRow derivedAccentTable[] = {
    { LnF::derivedAccent140ColourId, { 0xff1d6923, 0xff5ca659, 0xff5ea65a } },
    { LnF::derivedAccent70ColourId,  { 0xff9d5e00, 0xffd18522, 0xffc78941 } },
    { LnF::derivedAccent40ColourId,  { 0xffc74a30, 0xffed6648, 0xffe1785f } },
};

// Each is the accent of its scheme at alpha 0x1a, which is 26 of 255 or about a tenth.
const juce::uint32 textEditorBackgrounds[] = { 0x1ac44e28, 0x1a00a0b0, 0x1a78d9ce };
// These match no entry in the tables above, so they are listed by value.
const juce::uint32 tooltipBackgrounds[] = { 0xffd1ccc7, 0xff434343, 0xff1e3633 };

// A framework id and the own id whose colour it takes on the look-and-feel
// and on its value look-and-feel (0: left as it was there).
struct FrameworkRow
{
    int id;
    int onLookAndFeel;
    int onValueLookAndFeel;
};

// The two look-and-feels usually agree where both take a colour; the tooltip text is the
// exception, with the foreground on one and the text colour on the other. Backgrounds of labels,
// text editors and tooltips are missing here because the test checks them separately.
const FrameworkRow frameworkTable[] = {
    { juce::ToggleButton::tickColourId,               LnF::accentColourId,          LnF::accentColourId },
    { juce::ToggleButton::textColourId,               LnF::textColourId,            0 },
    { juce::ToggleButton::tickDisabledColourId,       LnF::backgroundColourId,      0 },
    { juce::Slider::textBoxBackgroundColourId,        LnF::backgroundColourId,      0 },
    { juce::Slider::backgroundColourId,               LnF::backgroundColourId,      0 },
    { juce::Slider::trackColourId,                    LnF::accentColourId,          0 },
    { juce::Slider::thumbColourId,                    LnF::accentColourId,          0 },
    { juce::Slider::textBoxTextColourId,              LnF::textColourId,            0 },
    { juce::Label::textColourId,                      LnF::textColourId,            LnF::textColourId },
    { juce::Label::backgroundWhenEditingColourId,     LnF::foregroundColourId,      LnF::foregroundColourId },
    { juce::Label::textWhenEditingColourId,           LnF::backgroundColourId,      LnF::backgroundColourId },
    { juce::Label::outlineWhenEditingColourId,        LnF::textColourId,            LnF::textColourId },
    { juce::TextEditor::textColourId,                 LnF::foregroundColourId,      LnF::foregroundColourId },
    { juce::TextEditor::highlightColourId,            LnF::foregroundColourId,      LnF::foregroundColourId },
    { juce::TextEditor::highlightedTextColourId,      LnF::backgroundColourId,      LnF::backgroundColourId },
    { juce::CaretComponent::caretColourId,            LnF::accentColourId,          LnF::accentColourId },
    { juce::TextEditor::outlineColourId,              LnF::foregroundColourId,      LnF::foregroundColourId },
    { juce::TextEditor::focusedOutlineColourId,       LnF::accentColourId,          LnF::accentColourId },
    { juce::PopupMenu::textColourId,                  LnF::textColourId,            LnF::textColourId },
    { juce::PopupMenu::headerTextColourId,            LnF::textColourId,            LnF::textColourId },
    { juce::PopupMenu::backgroundColourId,            LnF::backgroundTintColourId,  LnF::backgroundTintColourId },
    { juce::PopupMenu::highlightedTextColourId,       LnF::backgroundColourId,      LnF::backgroundColourId },
    { juce::PopupMenu::highlightedBackgroundColourId, LnF::foregroundColourId,      LnF::foregroundColourId },
    { juce::TooltipWindow::textColourId,              LnF::foregroundColourId,      LnF::textColourId },
    { juce::TooltipWindow::outlineColourId,           LnF::foregroundColourId,      0 },
    { juce::ComboBox::textColourId,                   LnF::textColourId,            LnF::textColourId },
    { juce::ComboBox::backgroundColourId,             LnF::backgroundColourId,      LnF::backgroundColourId },
    { juce::ComboBox::outlineColourId,                LnF::accentColourId,          LnF::accentColourId },
    { juce::ComboBox::buttonColourId,                 LnF::foregroundColourId,      LnF::foregroundColourId },
    { juce::ComboBox::arrowColourId,                  LnF::foregroundColourId,      LnF::foregroundColourId },
    { CorvellLabel::highlightedTextColourId,          LnF::backgroundColourId,      LnF::backgroundColourId },
    { CorvellLabel::highlightedBackgroundColourId,    LnF::accentColourId,          LnF::accentColourId },
    { CorvellLabel::secondaryHighlightColourId,       LnF::secondaryAccentColourId, LnF::secondaryAccentColourId },
};

class ColourSchemeTest : public ::testing::Test
{
protected:
    // Google Test builds a new fixture for each test, so this object exists before the test body
    // creates a look-and-feel and goes after it.
    uitest::FixedDisplayScale display;
};
} // namespace

TEST_F (ColourSchemeTest, EachSchemeSetsItsOwnIds)
{
    LnF lnf (nullptr);

    // Scheme 0 is current from construction on.
    for (int scheme : { -2, 2, 1, 0 })
    {
        // The entry -2 stands for no call at all, which tests the colours set by the constructor.
        // Ending with 0 after 2 and 1 also shows that scheme 0 replaces what the others set.
        if (scheme >= 0)
            lnf.setColourScheme (scheme);

        // Turns the -2 of the first round into table column 0 and leaves real scheme numbers
        // alone.
        const int index = juce::jmax (0, scheme);
        SCOPED_TRACE (index);

        for (const auto& row : ownIdTable)
        {
            // Adds the id to a failure message, since the loop would otherwise report the same
            // line for each row.
            SCOPED_TRACE (juce::String::toHexString (row.id).toStdString());
            EXPECT_TRUE (sameColour (lnf.findColour (row.id), juce::Colour (row.colours[index])));
        }

        for (const auto& row : derivedAccentTable)
        {
            SCOPED_TRACE (juce::String::toHexString (row.id).toStdString());
            EXPECT_TRUE (nearColour (lnf.findColour (row.id), juce::Colour (row.colours[index]), 1));
        }
    }
}

TEST_F (ColourSchemeTest, OutOfRangeSchemesSelectCorvell)
{
    LnF lnf (nullptr);

    for (int scheme : { 3, -1, 1000 })
    {
        // Starting from scheme 2 makes the check meaningful: if the call below were simply
        // ignored, the black background would remain and the comparison would fail.
        lnf.setColourScheme (2);
        lnf.setColourScheme (scheme);

        EXPECT_TRUE (sameColour (lnf.findColour (LnF::backgroundColourId), juce::Colour (0xfffafaf7)));
        EXPECT_TRUE (sameColour (lnf.findColour (LnF::accentColourId), juce::Colour (0xffc44e28)));
        EXPECT_TRUE (sameColour (lnf.currentColours.background, juce::Colour (0xfffafaf7)));
    }

    // A valid number still works after the rejected ones.
    lnf.setColourScheme (2);
    EXPECT_TRUE (sameColour (lnf.findColour (LnF::backgroundColourId), juce::Colour (0xff000000)));
    EXPECT_TRUE (sameColour (lnf.findColour (LnF::accentColourId), juce::Colour (0xff78d9ce)));
}

TEST_F (ColourSchemeTest, FrameworkIdsFollowTheSchemeOnBothLookAndFeels)
{
    LnF lnf (nullptr);
    // Never given a scheme, so it supplies the colours that a row with 0 must still have on the
    // value look-and-feel.
    const ValueLookAndFeel untouched;
    auto& value = lnf.valueLookAndFeel;

    for (int scheme : { 0, 1, 2 })
    {
        lnf.setColourScheme (scheme);
        SCOPED_TRACE (scheme);

        for (const auto& row : frameworkTable)
        {
            // The expected colour is looked up under an own id, whose value
            // EachSchemeSetsItsOwnIds compares with the table; this test only checks that the two
            // ids agree.
            SCOPED_TRACE (juce::String::toHexString (row.id).toStdString());
            EXPECT_TRUE (sameColour (lnf.findColour (row.id), lnf.findColour (row.onLookAndFeel)));

            if (row.onValueLookAndFeel != 0)
                EXPECT_TRUE (sameColour (value.findColour (row.id), lnf.findColour (row.onValueLookAndFeel)));
            else
                EXPECT_TRUE (sameColour (value.findColour (row.id), untouched.findColour (row.id)));
        }

        // The casts give both pointers the common base type that the braced list needs.
        for (auto* target : { (juce::LookAndFeel*) &lnf, (juce::LookAndFeel*) &value })
        {
            EXPECT_TRUE (sameColour (target->findColour (juce::Label::backgroundColourId), juce::Colour (0x00ffffffu)));
            EXPECT_TRUE (sameColour (target->findColour (juce::TextEditor::backgroundColourId),
                                     juce::Colour (textEditorBackgrounds[scheme])));
        }

        // The two differ on purpose: the main look-and-feel has a tint of its own for tooltips,
        // while the value look-and-feel uses the plain background.
        EXPECT_TRUE (sameColour (lnf.findColour (juce::TooltipWindow::backgroundColourId),
                                 juce::Colour (tooltipBackgrounds[scheme])));
        EXPECT_TRUE (sameColour (value.findColour (juce::TooltipWindow::backgroundColourId),
                                 lnf.findColour (LnF::backgroundColourId)));

        // The rotary slider colours stay the framework's.
        EXPECT_TRUE (sameColour (lnf.findColour (juce::Slider::rotarySliderFillColourId),
                                 untouched.findColour (juce::Slider::rotarySliderFillColourId)));
    }
}

TEST_F (ColourSchemeTest, AComponentsOwnColourWinsOverTheScheme)
{
    LnF lnf (nullptr);
    juce::Component component;
    component.setLookAndFeel (&lnf);

    // Set before the scheme changes, so the change has a chance to overwrite it. JUCE asks the
    // component for a colour first and its look-and-feel second, which is why the background, not
    // set here, comes from scheme 1.
    component.setColour (LnF::accentColourId, juce::Colours::red);
    lnf.setColourScheme (1);

    EXPECT_TRUE (sameColour (component.findColour (LnF::accentColourId), juce::Colours::red));
    EXPECT_TRUE (sameColour (component.findColour (LnF::backgroundColourId), juce::Colour (0xff1a1a1a)));
    component.setLookAndFeel (nullptr);
}

namespace
{
// CIE L*a*b* in double precision with the exact CIE constants (216/24389
// and 24389/27), as an independent check of the single-precision code.
LchColour referenceLch (juce::Colour colour)
{
    // Undoes the sRGB transfer curve. The straight part holds up to 0.04045, about 10 of 255: a
    // channel of 5 gives 0.0196 / 12.92 = 0.0015, while 128 takes the power branch.
    const auto linear = [] (int c)
    {
        const double v = c / 255.0;
        return v > 0.04045 ? std::pow ((v + 0.055) / 1.055, 2.4) : v / 12.92;
    };

    const double r = linear (colour.getRed()), g = linear (colour.getGreen()), b = linear (colour.getBlue());
    // Each sum is divided by the white point, which equals the sum of its row, for example
    // 0.4124564 + 0.3575761 + 0.1804375 = 0.95047. White therefore comes out as 1, 1, 1 and greys
    // as three equal values.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / 1.0;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;

    const double epsilon = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    // The two branches meet at epsilon: kappa * epsilon is 8, and (8 + 16) / 116 is 6 / 29, the
    // cube root of 216 / 24389. For 0 the straight branch gives 16 / 116, which makes the
    // lightness of black exactly 0.
    const auto f = [=] (double t) { return t > epsilon ? std::cbrt (t) : (kappa * t + 16.0) / 116.0; };

    const double L = 116.0 * f (y) - 16.0;
    const double a = 500.0 * (f (x) - f (y));
    const double bb = 200.0 * (f (y) - f (z));

    double hue = std::atan2 (bb, a) * 180.0 / juce::MathConstants<double>::pi;

    // atan2 returns -180 to 180 degrees, while hues here run from 0 up to 360. Pure blue comes out
    // near -54 and becomes about 306.
    if (hue < 0.0)
        hue += 360.0;

    return { (float) L, (float) std::sqrt (a * a + bb * bb), (float) hue };
}
} // namespace

TEST (LchColour, MatchesADoublePrecisionReference)
{
    // The last colour is dark without being black, so it goes through the straight branches of
    // both curves with values other than zero.
    const juce::Colour colours[] = { juce::Colour (0xffffffff), juce::Colour (0xff000000), juce::Colour (0xffff0000),
                                     juce::Colour (0xff00ff00), juce::Colour (0xff0000ff), juce::Colour (0xff808080),
                                     juce::Colour (0xff050505) };

    for (auto colour : colours)
    {
        SCOPED_TRACE (colour.toString().toStdString());
        const auto actual = colourToLch (colour);
        const auto expected = referenceLch (colour);

        EXPECT_NEAR (actual.lightness, expected.lightness, 0.01);
        EXPECT_NEAR (actual.chroma, expected.chroma, 0.01);

        // The hue of a grey is noise.
        if (expected.chroma > 1.0f)
        {
            EXPECT_NEAR (actual.hue, expected.hue, 0.01);
        }

        // The range is also checked for greys, where the angle itself is arbitrary but must still
        // be a usable hue.
        EXPECT_GE (actual.hue, 0.0f);
        EXPECT_LT (actual.hue, 360.0f);

        // And back again.
        EXPECT_TRUE (nearColour (lchToColour (actual.lightness, actual.chroma, actual.hue), colour, 1));
    }

    // Published values for pure red, for good measure.
    const auto red = colourToLch (juce::Colours::red);
    EXPECT_NEAR (red.lightness, 53.24, 0.01);
    EXPECT_NEAR (red.chroma, 104.55, 0.01);
    EXPECT_NEAR (red.hue, 40.0, 0.1);
}

TEST (LchColour, ConversionsClampAndIgnoreAlpha)
{
    // With a chroma of 0 the hue has no effect, so the ends of the lightness scale are pure white
    // and black.
    EXPECT_TRUE (sameColour (lchToColour (100.0f, 0.0f, 0.0f), juce::Colour (0xffffffff)));
    EXPECT_TRUE (sameColour (lchToColour (0.0f, 0.0f, 0.0f), juce::Colour (0xff000000)));

    // Out of gamut: channels clamped at both ends, still opaque.
    EXPECT_TRUE (sameColour (lchToColour (150.0f, 0.0f, 0.0f), juce::Colour (0xffffffff)));
    EXPECT_TRUE (sameColour (lchToColour (-50.0f, 0.0f, 0.0f), juce::Colour (0xff000000)));

    // No RGB colour is this saturated; at a green hue the red channel falls below zero before it
    // is clamped.
    const auto saturated = lchToColour (50.0f, 400.0f, 140.0f);
    EXPECT_EQ (saturated.getAlpha(), 0xff);
    EXPECT_EQ (saturated.getRed(), 0);

    // Converting a NaN to an integer is undefined in C++, so it must be dealt with before the
    // channels are made. Opaque black is the agreed result.
    const auto nonsense = lchToColour (std::nanf (""), 10.0f, 10.0f);
    EXPECT_TRUE (sameColour (nonsense, juce::Colour (0xff000000)));

    const auto opaque = colourToLch (juce::Colour (0xff14643b));
    const auto clear = colourToLch (juce::Colour (0x0014643b));
    // Exact equality is right here: both colours have the same red, green and blue, so the same
    // arithmetic runs on the same numbers.
    EXPECT_EQ (opaque.lightness, clear.lightness);
    EXPECT_EQ (opaque.hue, clear.hue);
}

TEST (LchColour, ColourAtHueOnTheRing)
{
    // Without stops there is nothing to interpolate, and the result is opaque black.
    EXPECT_TRUE (sameColour (colourAtHue ({}, 0.3f), juce::Colour (0xff000000)));

    // One stop gives that stop, wherever the position.
    const HueStop lone { 200.0f, 60.0f, 30.0f };
    // A HueStop lists hue, lightness and chroma, but lchToColour() takes lightness, chroma and
    // hue, so 200, 60, 30 becomes 60, 30, 200.
    for (float position : { -1.0f, 0.0f, 0.25f, 1.0f, 7.0f })
        EXPECT_TRUE (sameColour (colourAtHue ({ lone }, position), lchToColour (60.0f, 30.0f, 200.0f)));

    // A position is a fraction of the full turn. Hue 150 is position 150 / 360 and lies midway
    // between the stops, which gives lightness (40 + 80) / 2 = 60 and chroma (20 + 60) / 2 = 40.
    const std::vector<HueStop> stops { { 100.0f, 40.0f, 20.0f }, { 200.0f, 80.0f, 60.0f } };

    // Half-way between the two stops.
    EXPECT_TRUE (nearColour (colourAtHue (stops, 150.0f / 360.0f), lchToColour (60.0f, 40.0f, 150.0f), 1));

    // Position 0 lies below the first stop: it is moved a turn on and falls
    // in the closing segment from 200 to 100 + 360, 160 / 260 of the way.
    const float fraction = 160.0f / 260.0f;
    // The fraction is about 0.615, so lightness falls from 80 to about 55.4 and chroma from 60 to
    // about 35.4. The hue reaches 360, which is the 0 passed here.
    EXPECT_TRUE (nearColour (colourAtHue (stops, 0.0f),
                             lchToColour (80.0f + (40.0f - 80.0f) * fraction, 60.0f + (20.0f - 60.0f) * fraction, 0.0f), 1));

    // Positions outside 0..1 are clamped.
    EXPECT_TRUE (sameColour (colourAtHue (stops, -0.5f), colourAtHue (stops, 0.0f)));
    EXPECT_TRUE (sameColour (colourAtHue (stops, 1.5f), colourAtHue (stops, 1.0f)));
}

TEST (LchColour, AccentsKeepTheirHueWithReadableLightnessAndChroma)
{
    // TANDEM GLOW's near-white accents: the ring has almost no chroma, so
    // every derived accent is raised to chroma 50 and held at lightness 62.
    LnF::ColourTheme theme {};
    // These are the three accents of scheme 2 in ownIdTable. The other members of the theme stay
    // as the empty braces left them.
    theme.accent = juce::Colour (0xff78d9ce);
    theme.secondaryAccent = juce::Colour (0xffdeeae8);
    theme.tertiaryAccent = juce::Colour (0xfff9f6ff);

    // Reads the accents from the theme and writes the derived colours back into the same object,
    // so the accents have to be set first.
    LnF::deriveAccentColours (theme);

    const std::pair<juce::Colour, float> derived[] = { { theme.derivedAccent140, 140.0f },
                                                       { theme.derivedAccent70, 70.0f },
                                                       { theme.derivedAccent40, 40.0f } };

    for (const auto& [colour, hue] : derived)
    {
        // Measured with the reference and not with colourToLch(), so an error common to both
        // directions of the tested conversion cannot cancel out. The tolerances leave room for
        // rounding to 8 bits per channel.
        const auto lch = referenceLch (colour);
        EXPECT_NEAR (lch.lightness, 62.0, 0.5);
        EXPECT_NEAR (lch.chroma, 50.0, 0.8);
        EXPECT_NEAR (lch.hue, hue, 1.0);
        EXPECT_EQ (colour.getAlpha(), 0xff);
    }

    // The order the accents come in does not matter.
    LnF::ColourTheme shuffled = theme;
    // Swaps the first and third accents, so the same three stops arrive in another order. The
    // results have to be equal exactly, without the allowance of 1 per channel used elsewhere.
    std::swap (shuffled.accent, shuffled.tertiaryAccent);
    LnF::deriveAccentColours (shuffled);
    EXPECT_TRUE (sameColour (shuffled.derivedAccent140, theme.derivedAccent140));
    EXPECT_TRUE (sameColour (shuffled.derivedAccent40, theme.derivedAccent40));
}
