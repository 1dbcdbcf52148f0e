/*
 * Holds three colour schemes and publishes the chosen one under colour ids, both on this
 * look-and-feel and on a second one for values. The constructor fills the fixed colours, derives
 * the rest from them and then applies scheme 0, an order that matters because applying a scheme
 * copies it. Two tables map ids to scheme fields, so controls find their colours by id and do not
 * need to know the scheme. It also hands out fonts, resized copies of faces that EmbeddedFonts
 * owns.
 */
#include "ui/controls/CorvellLookAndFeel.h"

#include "ui/controls/CorvellLabel.h"
#include "ui/controls/EmbeddedFonts.h"
#include "ui/controls/LchColour.h"
#include "ui/controls/UiScale.h"

#include <algorithm>

namespace
{
using Theme = CorvellLookAndFeel::ColourTheme;

// The fixed colours of a scheme; the derived ones are filled afterwards.
Theme makeTheme (std::array<juce::uint32, 23> c)
{
    // The positions must match the tables in the constructor, and they do not follow the numbering
    // of the fields: c[8] to c[11] are meter colours 4, 3, 1 and 2. In scheme 0 that makes c[10],
    // 0xff0e482a, meterColour1. A table that is too short still compiles, and its missing entries
    // become transparent black.
    Theme t;
    t.background = juce::Colour (c[0]);
    t.foreground = juce::Colour (c[1]);
    t.accent = juce::Colour (c[2]);
    t.secondaryAccent = juce::Colour (c[3]);
    t.tertiaryAccent = juce::Colour (c[4]);
    t.text = juce::Colour (c[5]);
    t.buttonFill = juce::Colour (c[6]);
    t.translucentForeground = juce::Colour (c[7]);
    t.meterColour4 = juce::Colour (c[8]);
    t.meterColour3 = juce::Colour (c[9]);
    t.meterColour1 = juce::Colour (c[10]);
    t.meterColour2 = juce::Colour (c[11]);
    t.meterMarkColour1 = juce::Colour (c[12]);
    t.meterMarkColour2 = juce::Colour (c[13]);
    t.meterMarkColour3 = juce::Colour (c[14]);
    t.curveColour1 = juce::Colour (c[15]);
    t.curveColour2 = juce::Colour (c[16]);
    t.curveColour3 = juce::Colour (c[17]);
    t.curveColour4 = juce::Colour (c[18]);
    t.curveColour5 = juce::Colour (c[19]);
    t.panelShade1 = juce::Colour (c[20]);
    t.panelShade2 = juce::Colour (c[21]);
    t.contrast = juce::Colour (c[22]);
    return t;
}

// Needs background, foreground and accent to be set already. A proportion of 0 would keep the
// background and 1 would give the foreground.
void deriveFromOwnFields (Theme& t, float tintProportion)
{
    // In scheme 0 the red part goes from 250 towards 88 by 0.05, which gives about 242.
    t.backgroundTint = t.background.interpolatedWith (t.foreground, tintProportion);
    t.panel = t.background.interpolatedWith (t.accent, 0.1f);
    // Replaces the alpha and keeps the accent's red, green and blue: 0x33 is 51 of 255, or 20
    // percent, and 0x1a below is about 10 percent.
    t.highlight = t.accent.withAlpha ((juce::uint8) 0x33);
    t.textEditorBackground = t.accent.withAlpha ((juce::uint8) 0x1a);
}

using Field = juce::Colour Theme::*;

// Pairs a colour id with a member pointer, so one loop can publish the whole scheme without naming
// the fields.
struct OwnId
{
    int id;
    Field field;
};

// A scheme field that controls look up by id needs a row here or in the framework table. One field
// may serve several ids, as foreground does for foregroundColourId and foregroundAltColourId.
constexpr OwnId ownIds[] = {
    { CorvellLookAndFeel::backgroundColourId,            &Theme::background },
    { CorvellLookAndFeel::foregroundColourId,            &Theme::foreground },
    { CorvellLookAndFeel::accentColourId,                &Theme::accent },
    { CorvellLookAndFeel::secondaryAccentColourId,       &Theme::secondaryAccent },
    { CorvellLookAndFeel::tertiaryAccentColourId,        &Theme::tertiaryAccent },
    { CorvellLookAndFeel::textColourId,                  &Theme::text },
    { CorvellLookAndFeel::meterColour4Id,                &Theme::meterColour4 },
    { CorvellLookAndFeel::meterColour3Id,                &Theme::meterColour3 },
    { CorvellLookAndFeel::meterColour2Id,                &Theme::meterColour2 },
    { CorvellLookAndFeel::meterColour1Id,                &Theme::meterColour1 },
    { CorvellLookAndFeel::backgroundTintColourId,        &Theme::backgroundTint },
    { CorvellLookAndFeel::meterMarkColour1Id,            &Theme::meterMarkColour1 },
    { CorvellLookAndFeel::meterMarkColour2Id,            &Theme::meterMarkColour2 },
    { CorvellLookAndFeel::meterMarkColour3Id,            &Theme::meterMarkColour3 },
    { CorvellLookAndFeel::curveColour1Id,                &Theme::curveColour1 },
    { CorvellLookAndFeel::curveColour2Id,                &Theme::curveColour2 },
    { CorvellLookAndFeel::curveColour3Id,                &Theme::curveColour3 },
    { CorvellLookAndFeel::curveColour4Id,                &Theme::curveColour4 },
    { CorvellLookAndFeel::curveColour5Id,                &Theme::curveColour5 },
    { CorvellLookAndFeel::foregroundAltColourId,         &Theme::foreground },
    { CorvellLookAndFeel::buttonFillColourId,            &Theme::buttonFill },
    { CorvellLookAndFeel::translucentForegroundColourId, &Theme::translucentForeground },
    { CorvellLookAndFeel::highlightColourId,             &Theme::highlight },
    { CorvellLookAndFeel::panelColourId,                 &Theme::panel },
    { CorvellLookAndFeel::panelShade1ColourId,           &Theme::panelShade1 },
    { CorvellLookAndFeel::panelShade2ColourId,           &Theme::panelShade2 },
    { CorvellLookAndFeel::contrastColourId,              &Theme::contrast },
    { CorvellLookAndFeel::derivedAccent140ColourId,      &Theme::derivedAccent140 },
    { CorvellLookAndFeel::derivedAccent70ColourId,       &Theme::derivedAccent70 },
    { CorvellLookAndFeel::derivedAccent40ColourId,       &Theme::derivedAccent40 },
};

// A framework colour id that follows the scheme: what it gets on the
// look-and-feel and what on the value look-and-feel (nothing when empty).
struct FrameworkId
{
    int id;
    // Called without a check, so a row must give a function here; the lambdas capture nothing and
    // therefore convert to plain function pointers.
    juce::Colour (*onLookAndFeel) (const Theme&);
    // A null entry leaves the value look-and-feel's colour for this id untouched.
    juce::Colour (*onValueLookAndFeel) (const Theme&);
};

#define CORVELL_FIELD(name) [] (const Theme& t) { return t.name; }

// With an alpha of zero, filling a label's background leaves what lies behind it visible.
juce::Colour transparentWhite (const Theme&) { return juce::Colour (0x00ffffffu); }
// A quarter of the way to the foreground: red 250 and 88 in scheme 0 give about 210. The value
// look-and-feel takes the plain background instead.
juce::Colour tooltipBackground (const Theme& t) { return t.background.interpolatedWith (t.foreground, 0.25f); }

// The two columns differ on purpose in places: tooltips get another background and text colour on
// the value look-and-feel, and the slider rows are not set there at all.
const FrameworkId frameworkIds[] = {
    { juce::ToggleButton::tickColourId,                 CORVELL_FIELD (accent),               CORVELL_FIELD (accent) },
    { juce::ToggleButton::textColourId,                 CORVELL_FIELD (text),                 nullptr },
    { juce::ToggleButton::tickDisabledColourId,         CORVELL_FIELD (background),           nullptr },
    { juce::Slider::textBoxBackgroundColourId,          CORVELL_FIELD (background),           nullptr },
    { juce::Slider::backgroundColourId,                 CORVELL_FIELD (background),           nullptr },
    { juce::Slider::trackColourId,                      CORVELL_FIELD (accent),               nullptr },
    { juce::Slider::thumbColourId,                      CORVELL_FIELD (accent),               nullptr },
    { juce::Slider::textBoxTextColourId,                CORVELL_FIELD (text),                 nullptr },
    { juce::Label::backgroundColourId,                  transparentWhite,                     transparentWhite },
    { juce::Label::textColourId,                        CORVELL_FIELD (text),                 CORVELL_FIELD (text) },
    { juce::Label::backgroundWhenEditingColourId,       CORVELL_FIELD (foreground),           CORVELL_FIELD (foreground) },
    { juce::Label::textWhenEditingColourId,             CORVELL_FIELD (background),           CORVELL_FIELD (background) },
    { juce::Label::outlineWhenEditingColourId,          CORVELL_FIELD (text),                 CORVELL_FIELD (text) },
    { juce::TextEditor::backgroundColourId,             CORVELL_FIELD (textEditorBackground), CORVELL_FIELD (textEditorBackground) },
    { juce::TextEditor::textColourId,                   CORVELL_FIELD (foreground),           CORVELL_FIELD (foreground) },
    { juce::TextEditor::highlightColourId,              CORVELL_FIELD (foreground),           CORVELL_FIELD (foreground) },
    { juce::TextEditor::highlightedTextColourId,        CORVELL_FIELD (background),           CORVELL_FIELD (background) },
    { juce::CaretComponent::caretColourId,              CORVELL_FIELD (accent),               CORVELL_FIELD (accent) },
    { juce::TextEditor::outlineColourId,                CORVELL_FIELD (foreground),           CORVELL_FIELD (foreground) },
    { juce::TextEditor::focusedOutlineColourId,         CORVELL_FIELD (accent),               CORVELL_FIELD (accent) },
    { juce::PopupMenu::textColourId,                    CORVELL_FIELD (text),                 CORVELL_FIELD (text) },
    { juce::PopupMenu::headerTextColourId,              CORVELL_FIELD (text),                 CORVELL_FIELD (text) },
    { juce::PopupMenu::backgroundColourId,              CORVELL_FIELD (backgroundTint),       CORVELL_FIELD (backgroundTint) },
    { juce::PopupMenu::highlightedTextColourId,         CORVELL_FIELD (background),           CORVELL_FIELD (background) },
    { juce::PopupMenu::highlightedBackgroundColourId,   CORVELL_FIELD (foreground),           CORVELL_FIELD (foreground) },
    { juce::TooltipWindow::backgroundColourId,          tooltipBackground,                    CORVELL_FIELD (background) },
    { juce::TooltipWindow::textColourId,                CORVELL_FIELD (foreground),           CORVELL_FIELD (text) },
    { juce::TooltipWindow::outlineColourId,             CORVELL_FIELD (foreground),           nullptr },
    { juce::ComboBox::textColourId,                     CORVELL_FIELD (text),                 CORVELL_FIELD (text) },
    { juce::ComboBox::backgroundColourId,               CORVELL_FIELD (background),           CORVELL_FIELD (background) },
    { juce::ComboBox::outlineColourId,                  CORVELL_FIELD (accent),               CORVELL_FIELD (accent) },
    { juce::ComboBox::buttonColourId,                   CORVELL_FIELD (foreground),           CORVELL_FIELD (foreground) },
    { juce::ComboBox::arrowColourId,                    CORVELL_FIELD (foreground),           CORVELL_FIELD (foreground) },
    { CorvellLabel::highlightedTextColourId,            CORVELL_FIELD (background),           CORVELL_FIELD (background) },
    { CorvellLabel::highlightedBackgroundColourId,      CORVELL_FIELD (accent),               CORVELL_FIELD (accent) },
    { CorvellLabel::secondaryHighlightColourId,         CORVELL_FIELD (secondaryAccent),      CORVELL_FIELD (secondaryAccent) },
};

#undef CORVELL_FIELD
} // namespace

CorvellLookAndFeel::CorvellLookAndFeel (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter)
{
    // Per scheme: background, foreground, the three accents, text; button
    // fill, translucent foreground; meter colours 4, 3, 1, 2; meter marks
    // 1 to 3; curve colours 1 to 5; panel shades 1 and 2, contrast.
    themes[0] = makeTheme ({ 0xfffafaf7, 0xff58423a, 0xffc44e28, 0xff14643b, 0xff14643b, 0xff58423a,
                             0x0058423a, 0x3358423a, 0xffc44e28, 0xffc44e28, 0xff0e482a, 0xff6bb124,
                             0xff14643b, 0xffc44e28, 0xff1f5a7d,
                             0xff1f5a7d, 0xffc44e28, 0xff0e482a, 0xff1f5a7d, 0xff6bb124,
                             0xfffbfbf9, 0xfffcfcfa, 0xffffffff });
    // Values are alpha, red, green, blue. The button fill 0x04c1c1c1 is the foreground grey at
    // under 2 percent opacity, where scheme 0 uses alpha 0 and so has no visible fill.
    themes[1] = makeTheme ({ 0xff1a1a1a, 0xffc1c1c1, 0xff00a0b0, 0xffedc951, 0xffeb6841, 0xffc1c1c1,
                             0x04c1c1c1, 0x66c1c1c1, 0xfff5e19e, 0xffedc951, 0xff00353a, 0xff00a0b0,
                             0xff00a0b0, 0xffedc951, 0xffeb6841,
                             0xffedc951, 0xffff0000, 0xff008000, 0xff0000ff, 0xffffff00,
                             0xff141414, 0xff101010, 0xff000000 });
    themes[2] = makeTheme ({ 0xff000000, 0xff78d9ce, 0xff78d9ce, 0xffdeeae8, 0xfff9f6ff, 0xffdeeae8,
                             0x2678d9ce, 0x6678d9ce, 0xfff9f6ff, 0xfff9f6ff, 0xffa066ca, 0xffb49dd7,
                             0xffb49dd7, 0xfff9f6ff, 0xff78d9ce,
                             0xffa066ca, 0xffff0000, 0xff008000, 0xff0000ff, 0xffffff00,
                             0xff000000, 0xff000000, 0xff000000 });

    // The tint is much weaker in scheme 0, the one with a light background, than in the two dark
    // ones.
    deriveFromOwnFields (themes[0], 0.05f);
    deriveFromOwnFields (themes[1], 0.3f);
    deriveFromOwnFields (themes[2], 0.3f);

    for (auto& theme : themes)
        deriveAccentColours (theme);

    // Comes after the derivations because it copies the scheme; a colour derived later would not
    // show until the scheme is set again.
    setColourScheme (0);

    auto& fonts = EmbeddedFonts::shared();
    // The faces must be loaded before their pointers are taken below.
    fonts.loadEditorFonts();
    // These pointers are borrowed: EmbeddedFonts keeps ownership, so it must outlive this object
    // and must not replace the faces while they are in use.
    regularFont = fonts.latoRegularFont.get();
    boldFont = fonts.latoBoldFont.get();
    narrowFont = fonts.latoHairlineFont.get();
}

CorvellLookAndFeel::~CorvellLookAndFeel() = default;

void CorvellLookAndFeel::setColourScheme (int scheme)
{
    // Numbers other than 1 and 2, such as -1 or 3, fall back to scheme 0.
    currentColours = themes[(scheme == 1 || scheme == 2) ? (size_t) scheme : 0];

    for (const auto& own : ownIds)
        setColour (own.id, currentColours.*(own.field));

    for (const auto& entry : frameworkIds)
    {
        // Storing a colour in a JUCE look-and-feel repaints nothing, so components already on
        // screen show the new scheme at their next repaint.
        setColour (entry.id, entry.onLookAndFeel (currentColours));

        if (entry.onValueLookAndFeel != nullptr)
            valueLookAndFeel.setColour (entry.id, entry.onValueLookAndFeel (currentColours));
    }
}

// Builds a ring of stops from the three accents and samples it at three fixed hues. Those hues are
// the same in all schemes; what a scheme's accents decide is how light and how strong the results
// are.
void CorvellLookAndFeel::deriveAccentColours (ColourTheme& theme)
{
    std::vector<HueStop> stops;

    for (auto colour : { theme.accent, theme.secondaryAccent, theme.tertiaryAccent })
    {
        const auto lch = colourToLch (colour);
        stops.push_back ({ lch.hue, lch.lightness, lch.chroma });
    }

    // The accents arrive in the order of their roles, so they are sorted to run around the ring.
    // Scheme 0 has equal second and third accents, which gives two identical stops whose order
    // does not matter.
    std::sort (stops.begin(), stops.end(), [] (const HueStop& a, const HueStop& b) { return a.hue < b.hue; });

    // Each accent takes the hue ring's lightness and chroma at its own hue,
    // kept readable: lightness between 35 and 62, chroma at least 50.
    const auto derive = [&stops] (float hue)
    {
        // The ring is addressed by a fraction of a full turn: hue 140 becomes about 0.39.
        const auto lch = colourToLch (colourAtHue (stops, hue / 360.0f));
        // A sampled lightness of 30 becomes 35, 50 stays and 70 becomes 62; a chroma of 20 is
        // raised to 50 below.
        const float lightness = lch.lightness < 35.0f ? 35.0f : juce::jmin (lch.lightness, 62.0f);
        const float chroma = juce::jmax (lch.chroma, 50.0f);
        // Uses the requested hue rather than the sampled one, so whatever hue the blended colour
        // has does not shift the result.
        return lchToColour (lightness, chroma, hue);
    };

    theme.derivedAccent140 = derive (140.0f);
    theme.derivedAccent70 = derive (70.0f);
    theme.derivedAccent40 = derive (40.0f);
}

// Picks a face by name and style and returns a copy at the given height, leaving the shared faces
// unchanged. The height is used as it is, so a caller who wants the UI scale multiplies it in
// first.
juce::Font CorvellLookAndFeel::getFont (const juce::String& typefaceName, const juce::String& styleName, float height) const
{
    const auto& fonts = EmbeddedFonts::shared();

    // Tested before the styles, so this face ignores the style name. Other typeface names are not
    // looked at further and end in one of the Lato faces.
    if (fonts.isQuorralName (typefaceName))
        return fonts.quorralFont->withHeight (height);

    // The match is exact and case-sensitive: "bold" would pass on to the regular face below.
    if (styleName == "Bold")
        return boldFont->withHeight (height);

    // This style gives the face loaded as latoHairlineFont.
    if (styleName == "Narrow")
        return narrowFont->withHeight (height);

    // A style other than the face's own makes JUCE look the typeface up
    // again for that style.
    auto font = regularFont->withHeight (height);
    // Changes the local copy, not the regular face that later calls start from.
    font.setTypefaceStyle (styleName);
    return font;
}

float CorvellLookAndFeel::getScale() const
{
    // Read afresh at each call, so a changed scale applies without telling this object.
    return uiScaleOf (uiScale);
}
