/*
 * Tests a JUCE look-and-feel without showing a window: drawing methods get a Graphics over an
 * in-memory image, then single pixels, alpha totals or the bounds of the ink are compared with
 * values worked out in the test. Layout methods are called directly and their rectangles compared.
 * Each test builds its own VqLookAndFeel, although live instances share their font objects.
 * Components that are given the look-and-feel have it set back to null before it is destroyed,
 * since JUCE components must not outlive the one they use. Where the result depends on state, a
 * table of cases holds the inputs beside the expected numbers.
 */
#include "libvq/VqUiTestSupport.h"
#include "libvq/ui/ExitButton.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

// The library's look-and-feel: its palette and colour ids, the shared
// Liberation Mono faces, and what it draws, painted into images.
namespace
{
using vq::VqLookAndFeel;
using vquitest::nearColour;
using vquitest::sameColour;

TEST (VqLookAndFeelColours, EveryPaletteConstantAndColourIdHasItsValue)
{
    // The values are written out as raw ARGB rather than taken from other constants, so changing a
    // palette entry must be matched here by hand.
    const std::pair<juce::Colour, juce::uint32> palette[] = {
        { VqLookAndFeel::AlmostBlack, 0xff202122 },       { VqLookAndFeel::DarkGrey, 0xff15161d },
        { VqLookAndFeel::MiddleGrey, 0xff2d2e30 },        { VqLookAndFeel::LightGrey, 0xffb0b1b3 },
        { VqLookAndFeel::OffWhite, 0xffe4e4e4 },          { VqLookAndFeel::VqVeryDarkTurquoise, 0xff151d23 },
        { VqLookAndFeel::VqDarkerTurquoise, 0xff1e2d2d }, { VqLookAndFeel::VqDarkTurquoise, 0xff2b3439 },
        { VqLookAndFeel::VqVintageGreen, 0xffa6efa3 },    { VqLookAndFeel::VqVintageAmber, 0xfff4a34d },
        { VqLookAndFeel::WarningAmber, 0xffe3b04b },      { VqLookAndFeel::ErrorRed, 0xffc4625e },
    };

    for (const auto& [constant, argb] : palette)
        EXPECT_TRUE (sameColour (constant, juce::Colour (argb)));

    // Every id as a component under the look-and-feel finds it, the two
    // tree colours falling back to opaque black.
    const std::pair<int, juce::uint32> ids[] = {
        { 0x2000000, 0xff15161d }, { 0x2000003, 0xffc4625e }, { 0x2000004, 0xff151d23 }, { 0x2000005, 0xffa6efa3 },
        { 0x2000006, 0xff2b3439 }, { 0x2000007, 0x802d2e30 }, { 0x2000008, 0x80a6efa3 }, { 0x2000009, 0xffa6efa3 },
        { 0x200000a, 0xff1e2d2d }, { 0x200000b, 0xff151d23 }, { 0x200000c, 0xff2d2e30 }, { 0x200000d, 0xb2b0b1b3 },
        { 0x200000e, 0xffa6efa3 }, { 0x200000f, 0xffa6efa3 }, { 0x2000010, 0xffffc0cb }, { 0x2000013, 0xffa6efa3 },
        { 0x2000014, 0xff2d2e30 }, { 0x2000015, 0xffa6efa3 }, { 0x2000016, 0xff15161d }, { 0x2000017, 0xff15161d },
        { 0x2000018, 0xff000000 }, { 0x2000019, 0xff000000 },

        { juce::ResizableWindow::backgroundColourId, 0xff2d2e30 }, { juce::DocumentWindow::textColourId, 0xffe4e4e4 },
        { juce::Label::textColourId, 0xffe4e4e4 },                 { juce::Label::backgroundColourId, 0x00000000 },
        { juce::TextButton::buttonColourId, 0xff15161d },          { juce::TextButton::buttonOnColourId, 0xffa6efa3 },
        { juce::TextButton::textColourOffId, 0xffa6efa3 },         { juce::TextButton::textColourOnId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xff151d23 },      { juce::TextEditor::textColourId, 0xffa6efa3 },
        { juce::TextEditor::highlightColourId, 0xffa6efa3 },       { juce::TextEditor::highlightedTextColourId, 0xff202122 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },  { juce::CaretComponent::caretColourId, 0xffe4e4e4 },
        { juce::ScrollBar::backgroundColourId, 0xff15161d },       { juce::ScrollBar::thumbColourId, 0xffe4e4e4 },
        { juce::TooltipWindow::backgroundColourId, 0xff15161d },   { juce::TooltipWindow::textColourId, 0xffb0b1b3 },
    };

    // Declared before the component so that it is destroyed after it.
    VqLookAndFeel lookAndFeel;
    juce::Component component;
    component.setLookAndFeel (&lookAndFeel);

    for (const auto& [id, argb] : ids)
    {
        // The trace names the failing id in hex, because the assertion alone would show only that
        // two colours differ.
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        // The lookup goes through the component rather than straight to the look-and-feel, so it
        // also covers ids that nobody has set, for which JUCE returns opaque black.
        EXPECT_TRUE (sameColour (component.findColour (id), juce::Colour (argb)));
    }

    // The tree colours are not set, and an owner's own value wins.
    EXPECT_FALSE (lookAndFeel.isColourSpecified (VqLookAndFeel::treeLeafColourId));
    // A colour set on the component itself is found before the look-and-feel is asked, so orange
    // replaces the black fallback seen in the loop.
    component.setColour (VqLookAndFeel::treeBranchColourId, juce::Colours::orange);
    EXPECT_TRUE (sameColour (component.findColour (VqLookAndFeel::treeBranchColourId), juce::Colours::orange));

    // Colours the look-and-feel leaves alone keep the V3 values.
    juce::LookAndFeel_V3 v3;
    // Compared with a live V3 object instead of a fixed number, so the check follows whatever the
    // framework's default is.
    EXPECT_TRUE (sameColour (lookAndFeel.findColour (juce::ListBox::backgroundColourId), v3.findColour (juce::ListBox::backgroundColourId)));
    component.setLookAndFeel (nullptr);
}

TEST (VqLookAndFeelFonts, AreSharedWhileAnyLivesAndBuiltAgainAfterwards)
{
    juce::Typeface::Ptr first;

    {
        // Held by pointer so that it can be destroyed while b is still alive; b then has to keep
        // the shared faces going by itself.
        auto a = std::make_unique<VqLookAndFeel>();
        VqLookAndFeel b;

        // The addresses are compared, not the fonts: two equal but separate Font objects would
        // fail.
        EXPECT_EQ (&a->getFont(), &b.getFont());
        EXPECT_EQ (&a->getBoldFont(), &b.getBoldFont());
        EXPECT_EQ (a->getFont().getTypefaceName(), "Liberation Mono");
        EXPECT_EQ (a->getFont().getTypefaceStyle(), "Regular");
        EXPECT_EQ (a->getBoldFont().getTypefaceName(), "Liberation Mono");
        EXPECT_EQ (a->getBoldFont().getTypefaceStyle(), "Bold");

        // Taken while the faces are alive and declared outside the block, so this reference
        // outlasts both look-and-feels.
        first = a->getFont().getTypefacePtr();
        a.reset();

        // The survivor's faces still measure and draw.
        EXPECT_GT (b.getFont().withHeight (12.0f).getStringWidthFloat ("V.Q."), 10.0f);
        // Painting goes further than measuring: some pixel must come out nearly opaque, which a
        // face without usable glyphs would not give.
        const auto image = vquitest::paintImage (60, 20, [&b] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (b.getBoldFont().withHeight (14.0f));
            g.drawText ("V.Q.", 0, 0, 60, 20, juce::Justification::centred);
        });
        EXPECT_GT (vquitest::maxAlpha (image), 200);
    }

    // Made after both are gone: the faces are parsed again (the old
    // typeface is still held here, so a new one cannot share its address).
    VqLookAndFeel c;
    // This compares typeface pointers, so it fails if the old face was kept and handed out again,
    // even though the name would be the same.
    EXPECT_NE (c.getFont().getTypefacePtr(), first);
    EXPECT_EQ (c.getFont().getTypefaceName(), "Liberation Mono");
    EXPECT_GT (c.getFont().withHeight (12.0f).getStringWidthFloat ("V.Q."), 10.0f);
}

TEST (VqLookAndFeelLabels, DrawInTheRegularFaceAt12WhateverTheirFontAndNoTextWhileEdited)
{
    VqLookAndFeel lookAndFeel;
    juce::Label label ("label", "Sign in");
    label.setLookAndFeel (&lookAndFeel);
    label.setBounds (0, 0, 120, 24);
    // Deliberately unlike the expected result in both size and weight, so drawing with the label's
    // own font would show up in every check below.
    label.setFont (juce::Font (20.0f, juce::Font::bold));

    EXPECT_EQ (lookAndFeel.getLabelFont (label).getHeight(), 12.0f);
    EXPECT_EQ (lookAndFeel.getLabelFont (label).getTypefaceStyle(), "Regular");

    // What the label draws is the text in the regular face at 12 px in its
    // border, drawn here directly.
    const auto drawn = vquitest::paintOwn (label);
    // The reference uses the label's own border and justification and passes false for the
    // ellipsis, so only the face, size and colour are fixed by the test.
    const auto expected = vquitest::paintImage (120, 24, [&] (juce::Graphics& g)
    {
        g.setColour (VqLookAndFeel::OffWhite);
        g.setFont (lookAndFeel.getFont().withHeight (12.0f));
        g.drawText ("Sign in", label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat(),
                    label.getJustificationType(), false);
    });

    EXPECT_EQ (vquitest::countPixels (drawn, vquitest::hasAlpha), vquitest::countPixels (expected, vquitest::hasAlpha));
    // Guards the comparisons around it: two blank images would also have equal counts and equal
    // pixels.
    EXPECT_GT (vquitest::countPixels (drawn, vquitest::hasAlpha), 20);

    // An exact match is possible because both images go through the same renderer. The assertion
    // stops at the first difference instead of reporting up to 120 * 24 = 2880 of them.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (drawn.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << "," << y;

    // Disabled: the same text at half alpha.
    juce::Component parent;
    // Enablement is inherited in JUCE, so disabling the parent disables the label without touching
    // the label's own flag.
    parent.addAndMakeVisible (label);
    parent.setEnabled (false);
    // If the strongest pixel was 255, half is 127 and 125 to 129 passes; the slack covers rounding
    // when the alpha is scaled.
    EXPECT_NEAR (vquitest::maxAlpha (vquitest::paintOwn (label)), vquitest::maxAlpha (drawn) / 2, 2);
    parent.setEnabled (true);

    // Being edited: only the background and the outline.
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.showEditor();
    // The pixel counts below mean nothing unless the editor really opened, so the test stops here
    // if it did not.
    ASSERT_TRUE (label.isBeingEdited());
    const auto edited = vquitest::paintOwn (label);
    // A 1 px frame on 120 by 24: two full rows of 120, plus two sides of 22 so that the corners
    // are not counted twice, 284 in all. The label background is fully transparent and adds
    // nothing, so one stray text pixel would break the count.
    EXPECT_EQ (vquitest::countPixels (edited, vquitest::hasAlpha), 2 * 120 + 2 * 22);
    EXPECT_TRUE (sameColour (edited.getPixelAt (0, 10), juce::Colours::red));
    EXPECT_TRUE (sameColour (edited.getPixelAt (60, 12), juce::Colour (0x00000000)));

    // True discards what is in the editor, so closing it leaves the label's text as it was.
    label.hideEditor (true);
    parent.removeChildComponent (&label);
    label.setLookAndFeel (nullptr);
}

TEST (VqLookAndFeelTextButtons, FlatBackgroundWithOutlineAtHalfAlphaWhenDisabled)
{
    VqLookAndFeel lookAndFeel;
    juce::Component parent;
    juce::TextButton button ("SIGN IN");
    // The parent is there so that the button can be disabled through it in the last case.
    parent.addAndMakeVisible (button);
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 80, 20);

    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 20).getHeight(), 12.0f);

    // The over and down states are passed as arguments, so no mouse events have to be simulated;
    // the enabled state is the one thing set on the button beforehand.
    const auto paint = [&] (juce::Colour background, bool highlighted, bool down)
    {
        return vquitest::paintImage (80, 20, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawButtonBackground (g, button, background, highlighted, down);
        });
    };

    // The fill is not the given colour itself: its saturation is first scaled by 0.9, and the
    // hover, pressed and disabled colours are derived from that result.
    const auto base = VqLookAndFeel::DarkGrey.withMultipliedSaturation (0.9f);

    struct Case { bool enabled, highlighted, down; juce::Colour fill; juce::uint8 outlineAlpha; };
    // Pressed beats highlighted: with both flags set the contrast is 0.2, the same as for pressed
    // alone, and not 0.05. Disabled halves the alpha of the fill and of the outline, 0xff becoming
    // 0x80.
    const Case cases[] = {
        { true, false, false, base, 0xff },
        { true, true, false, base.contrasting (0.05f), 0xff },
        { true, false, true, base.contrasting (0.2f), 0xff },
        { true, true, true, base.contrasting (0.2f), 0xff },
        { false, false, false, base.withMultipliedAlpha (0.5f), 0x80 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.enabled ? "enabled" : "disabled") + (c.highlighted ? " over" : "") + (c.down ? " down" : ""));
        parent.setEnabled (c.enabled);

        // The inside is one flat colour, no gradient, no rounding.
        const auto image = paint (VqLookAndFeel::DarkGrey, c.highlighted, c.down);
        // (5, 5) and (74, 14) mirror each other in the 80 by 20 button, so a gradient in either
        // direction would make at least one of them miss the fill.
        EXPECT_TRUE (nearColour (image.getPixelAt (5, 5), c.fill));
        EXPECT_TRUE (nearColour (image.getPixelAt (74, 14), c.fill));

        // The outline alone, over a transparent background.
        const auto outline = paint (juce::Colour (0x00000000), false, false);
        // The 1 px line runs from 0.5 to 1.5, half in each of two pixels.
        for (const auto& [first, second] : { std::pair (juce::Point<int> (0, 10), juce::Point<int> (1, 10)),
                                             std::pair (juce::Point<int> (40, 19), juce::Point<int> (40, 18)) })
        {
            const auto a = outline.getPixelAt (first.x, first.y), b = outline.getPixelAt (second.x, second.y);
            // Adding the two alphas gives the strength of the line however it is split between the
            // pixels: about 128 + 127 when enabled, about 64 + 64 when disabled.
            EXPECT_NEAR ((int) a.getAlpha() + (int) b.getAlpha(), (int) c.outlineAlpha, 4);
            // The alpha is removed to compare the colour alone. The tolerance is 6 because JUCE's
            // ARGB pixels are premultiplied: at an alpha near 64, one stored step is about 4 steps
            // of the real channel.
            EXPECT_TRUE (nearColour (a.withAlpha (1.0f), VqLookAndFeel::VqVintageGreen, 6));
        }

        // The centre stays empty, which shows that the alphas measured above belong to the outline
        // and not to a fill.
        EXPECT_EQ (outline.getPixelAt (40, 10).getAlpha(), 0);
    }

    // The last case leaves the parent disabled.
    parent.setEnabled (true);
    button.setLookAndFeel (nullptr);
}

TEST (VqLookAndFeelTooltips, OpenAwayFromThePointerAndStayInsideTheArea)
{
    VqLookAndFeel lookAndFeel;
    const juce::String shortTip = "Send the prompt";
    const juce::String longTip = "Describe the sound you want in your own words, and the assistant answers with settings "
                                 "for the plug-in that it applies for you; ask again to refine them.";

    // The expected size of a tip: its text layout plus 14 across and 6 down, cut to whole pixels.
    // With lines of at most 400 this gives the limit of 414 checked below.
    const auto sizeOf = [&] (const juce::String& text)
    {
        const auto layout = lookAndFeel.getTooltipLayout (text);
        return juce::Point<int> ((int) (layout.getWidth() + 14.0f), (int) (layout.getHeight() + 6.0f));
    };

    const auto small = sizeOf (shortTip);
    const auto large = sizeOf (longTip);
    ASSERT_GT (small.x, 20);

    // A long tip wraps into balanced lines no wider than 400.
    const auto longLayout = lookAndFeel.getTooltipLayout (longTip);
    EXPECT_LE (longLayout.getWidth(), 400.0f);
    EXPECT_GE (longLayout.getNumLines(), 2);
    EXPECT_LE (large.x, 414);

    const juce::Rectangle<int> screen (0, 0, 1000, 800);

    // The expected rectangles use measured sizes, so they hold whatever the font's exact metrics
    // are.
    struct Case { juce::String text; juce::Point<int> pointer; juce::Rectangle<int> area, expected; };
    // The side is chosen by comparing the pointer with the centre of the area. To the right the
    // tip starts 24 px away, 100 giving 124; to the left it ends 12 px away; the vertical gap is 6
    // either way. In the last case 290 is left of the centre at 300, so the tip would start at 314
    // and pass the edge at 600 if wider than 286; it is moved left until its right edge is 600,
    // while its top stays at 106.
    const Case cases[] = {
        // Left of and above the centre: right of and below the pointer.
        { shortTip, { 100, 100 }, screen, { 124, 106, small.x, small.y } },
        // Right of and below it: to the left and above.
        { shortTip, { 700, 600 }, screen, { 700 - (small.x + 12), 600 - (small.y + 6), small.x, small.y } },
        // Exactly on the centre counts as left and above.
        { shortTip, { 500, 400 }, screen, { 524, 406, small.x, small.y } },
        // Near the right edge the tip is pushed back inside.
        { longTip, { 290, 100 }, { 0, 0, 600, 400 }, { 600 - large.x, 106, large.x, large.y } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pointer.toString().toStdString());
        EXPECT_EQ (lookAndFeel.getTooltipBounds (c.text, c.pointer, c.area), c.expected);
    }

    // An area smaller than the tip limits its size.
    const juce::Rectangle<int> tiny (50, 50, 100, 20);
    const auto limited = lookAndFeel.getTooltipBounds (longTip, { 60, 55 }, tiny);
    EXPECT_TRUE (tiny.contains (limited)) << limited.toString();
    // The long tip needs more than 20 px, so it must take the whole height of the area and no
    // more.
    EXPECT_EQ (limited.getHeight(), 20);

    // An area narrower than the tip's lines (a small window) wraps them to
    // its width: the tip stays inside and its text is drawn whole, not cut
    // at both sides.
    const juce::Rectangle<int> narrow (0, 0, 240, 400);
    const auto wrapped = lookAndFeel.getTooltipBounds (longTip, { 20, 20 }, narrow);
    EXPECT_TRUE (narrow.contains (wrapped)) << wrapped.toString();
    // The same words on narrower lines need more of them, so the tip must be taller than the one
    // laid out for a wide area.
    EXPECT_GT (wrapped.getHeight(), large.y);
    const auto wrappedImage = vquitest::paintImage (wrapped.getWidth(), wrapped.getHeight(), [&] (juce::Graphics& g)
    {
        lookAndFeel.drawTooltip (g, longTip, wrapped.getWidth(), wrapped.getHeight());
    });
    // The background's brightness is 0x1d / 255, about 0.11, and the text's is 0xb3 / 255, about
    // 0.70, so a limit of 0.2 also catches the faint edges of the glyphs.
    const auto ink = vquitest::inkBounds (wrappedImage, [] (juce::Colour c) { return c.getBrightness() > 0.2f; });
    // Text cut at the sides would have ink right up to the border, so a free margin of 3 px on
    // both sides shows that the lines fit.
    EXPECT_GE (ink.getX(), 3) << ink.toString();
    EXPECT_LE (ink.getRight(), wrapped.getWidth() - 3) << ink.toString();
    EXPECT_LE (ink.getBottom(), wrapped.getHeight()) << ink.toString();

    // Drawn flat on the tooltip background, the text in its colour.
    const auto image = vquitest::paintImage (small.x, small.y, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawTooltip (g, shortTip, small.x, small.y);
    });
    // Two opposite corners in the plain background colour rule out a frame or rounded corners
    // there.
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 0), VqLookAndFeel::DarkGrey));
    EXPECT_TRUE (sameColour (image.getPixelAt (small.x - 1, small.y - 1), VqLookAndFeel::DarkGrey));
    EXPECT_GT (vquitest::countPixels (image, [] (juce::Colour c) { return c.getBrightness() > 0.4f; }), 10);
}

// A window that is never shown, for the title bar's drawing.
struct TitleWindow : public juce::DocumentWindow
{
    // The last base argument, false, keeps the window off the desktop. Setting the look-and-feel
    // makes DocumentWindow create its title bar buttons again, so they then come from the one
    // under test.
    TitleWindow (const juce::String& name, VqLookAndFeel& lookAndFeel, int buttons = juce::DocumentWindow::closeButton)
        : juce::DocumentWindow (name, VqLookAndFeel::MiddleGrey, buttons, false)
    {
        setLookAndFeel (&lookAndFeel);
        setBackgroundColour (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
    }

    // Runs before the base destructors, so the window has let go of the look-and-feel while that
    // still exists; the tests declare it ahead of the window.
    ~TitleWindow() override { setLookAndFeel (nullptr); }
};

TEST (VqLookAndFeelTitleBar, DrawsFlatWithTheNameCentredButNeverLeftOfTheTitleSpace)
{
    VqLookAndFeel lookAndFeel;
    TitleWindow window ("V.Q. Assistant", lookAndFeel);
    const juce::Font titleFont (16.0f, juce::Font::bold);
    // The predicted width of the name, rounded up. The positions below allow 2 px either way for
    // side bearings and rounding.
    const auto textW = (int) std::ceil (titleFont.getStringWidthFloat ("V.Q. Assistant"));

    // The image is 600 by 30 whatever w and h are, so a zero size can be tested against a canvas
    // that would show any paint.
    const auto paint = [&] (int w, int h, int titleX, int titleW, const juce::Image* icon = nullptr, bool onLeft = false)
    {
        return vquitest::paintImage (600, 30, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawDocumentWindowTitleBar (window, g, w, h, titleX, titleW, icon, onLeft);
        });
    };

    // Counts whatever was painted in something other than the exact background, including
    // half-covered glyph edges, and so would count an icon too.
    const auto isText = [] (juce::Colour c) { return c.getAlpha() != 0 && c != VqLookAndFeel::MiddleGrey; };

    // Zero width or height: nothing at all.
    EXPECT_EQ (vquitest::maxAlpha (paint (0, 30, 0, 600)), 0);
    EXPECT_EQ (vquitest::maxAlpha (paint (600, 0, 0, 600)), 0);

    // Flat background, the name centred in the whole width.
    const auto centred = paint (600, 30, 0, 576);
    EXPECT_TRUE (sameColour (centred.getPixelAt (2, 2), VqLookAndFeel::MiddleGrey));
    EXPECT_TRUE (sameColour (centred.getPixelAt (2, 27), VqLookAndFeel::MiddleGrey));
    // The title space passed in is 576 wide but the name must be centred in 600; centring in the
    // space would put it 12 px further left.
    const auto text = vquitest::inkBounds (centred, isText);
    EXPECT_NEAR (text.getX(), (600 - textW) / 2, 2);
    EXPECT_NEAR (text.getRight(), (600 - textW) / 2 + textW, 2);
    EXPECT_NEAR (text.getCentreY(), 15, 2);

    // Full-strength text colour where the strokes are solid.
    const auto brightest = vquitest::inkBounds (centred, [] (juce::Colour c) { return c.getBrightness() > 0.88f; });
    EXPECT_FALSE (brightest.isEmpty());

    // Centring would start left of the title space: it starts at titleX.
    EXPECT_NEAR (vquitest::inkBounds (paint (600, 30, 320, 250), isText).getX(), 320, 2);

    // On the left when asked.
    EXPECT_NEAR (vquitest::inkBounds (paint (600, 30, 40, 500, nullptr, true), isText).getX(), 40, 2);

    // Too long for the title space: cut with an ellipsis inside it.
    TitleWindow longWindow ("V.Q. Assistant with a name far too long for its title bar", lookAndFeel);
    const auto cut = vquitest::paintImage (600, 30, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawDocumentWindowTitleBar (longWindow, g, 600, 30, 30, 200, nullptr, false);
    });
    // The title space runs from 30 to 230. Ending beyond 200 shows that the cut name still uses
    // most of it, rather than being dropped or cut far too early.
    const auto cutText = vquitest::inkBounds (cut, isText);
    EXPECT_GE (cutText.getX(), 30);
    EXPECT_LE (cutText.getRight(), 230);
    EXPECT_GT (cutText.getRight(), 200);

    // An icon on a window that is not active: drawn at 0.6, the text at
    // full strength.
    juce::Image icon (juce::Image::ARGB, 32, 32, true);
    icon.clear (icon.getBounds(), juce::Colours::red);
    const auto withIcon = paint (600, 30, 0, 576, &icon);
    // The icon is scaled to the 16 px text height, 32 * 16 / 32 = 16, and followed by a 4 px gap,
    // 20 in all.
    const auto iconW = 32 * 16 / 32 + 4;
    // Icon and name are centred as one block, limited to the 576 px title space, so this is where
    // the icon begins.
    const auto textX = (600 - juce::jmin (576, textW + iconW)) / 2;
    // 8 px in is the middle of the 16 px icon. Red at 0.6 over the grey gives a red channel of 0.6
    // * 255 + 0.4 * 45 = 171.
    EXPECT_TRUE (nearColour (withIcon.getPixelAt (textX + 8, 15), vquitest::over (VqLookAndFeel::MiddleGrey, juce::Colours::red, 0.6f)));
    EXPECT_FALSE (vquitest::inkBounds (withIcon, [] (juce::Colour c) { return c.getBrightness() > 0.88f && c.getSaturation() < 0.1f; }).isEmpty());
}

TEST (VqLookAndFeelTitleBar, ButtonsAre16SquareFromTheRightOrTheLeftSkippingMissingOnes)
{
    VqLookAndFeel lookAndFeel;
    juce::TextButton close, maximise, minimise;
    TitleWindow window ("V.Q.", lookAndFeel);

    struct Case { bool withClose, withMaximise, withMinimise, onLeft; int closeX, maximiseX, minimiseX; };
    // The bar starts at x 10 and is 500 wide. From the right the order is close, maximise,
    // minimise: 510 - 24 = 486, then 20 further left for 466, then 16 for 450. A missing button
    // leaves no hole: without close, maximise moves to 486 and minimise to 470. From the left the
    // order is close, minimise, maximise, starting at 10 + 4 = 14 in steps of 16. A value of -1
    // marks a button that is not passed.
    const Case cases[] = {
        { true, true, true, false, 10 + 500 - 24, 10 + 500 - 44, 10 + 500 - 60 },
        { true, false, true, false, 486, -1, 466 },
        { false, true, true, false, -1, 486, 470 },
        { true, true, true, true, 14, 46, 30 },
        { false, true, false, true, -1, 14, -1 },
    };

    for (const auto& c : cases)
    {
        // Clears the positions of the case before, so an old rectangle cannot pass for a new one.
        for (auto* b : { &close, &maximise, &minimise })
            b->setBounds (-1, -1, 1, 1);

        lookAndFeel.positionDocumentWindowButtons (window, 10, 4, 500, 30, c.withMinimise ? &minimise : nullptr,
                                                   c.withMaximise ? &maximise : nullptr, c.withClose ? &close : nullptr, c.onLeft);

        const std::pair<juce::TextButton*, int> expected[] = { { &close, c.closeX }, { &maximise, c.maximiseX }, { &minimise, c.minimiseX } };

        for (const auto& [button, x] : expected)
        {
            if (x >= 0)
            {
                // Centred vertically in the bar: 4 + (30 - 16) / 2 = 11.
                EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (x, 4 + (30 - 16) / 2, 16, 16));
            }
        }
    }

    // A real window gets our close button, placed that way.
    TitleWindow real ("V.Q. Assistant", lookAndFeel);
    real.setBounds (0, 0, 500, 300);
    real.setTitleBarHeight (26);
    // The cast tells which class the look-and-feel created, and the pointer is used right after,
    // hence the assertion that it is not null.
    auto* button = dynamic_cast<vq::ExitButton*> (real.getCloseButton());
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->inset, 2);
    const auto bar = real.getTitleBarArea();
    // The same 24 px from the right edge as in the table, this time reached through the window's
    // own layout.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (bar.getRight() - 24, bar.getY() + (bar.getHeight() - 16) / 2, 16, 16));

    // Other kinds come from the framework.
    std::unique_ptr<juce::Button> other (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (dynamic_cast<vq::ExitButton*> (other.get()), nullptr);
}

TEST (VqLookAndFeelScrollBars, TrackAndASquareThumbBrighterUnderThePointer)
{
    VqLookAndFeel lookAndFeel;

    for (const bool vertical : { true, false })
    {
        SCOPED_TRACE (vertical ? "vertical" : "horizontal");
        juce::ScrollBar bar (vertical);
        bar.setLookAndFeel (&lookAndFeel);

        // The bar is 100 long and 10 thick in both directions.
        const int w = vertical ? 10 : 100, h = vertical ? 100 : 10;

        for (const bool over : { false, true })
        {
            const auto image = vquitest::paintImage (w, h, [&] (juce::Graphics& g)
            {
                lookAndFeel.drawScrollbar (g, bar, 0, 0, w, h, vertical, 30, 40, over, false);
            });

            // Away from the pointer the thumb is drawn with alpha 0xbf, about 0.75, over the
            // track: the red channel comes to about 0.75 * 228 + 0.25 * 21 = 176, against 228 when
            // the pointer is over it.
            const auto thumb = over ? VqLookAndFeel::OffWhite : vquitest::over (VqLookAndFeel::DarkGrey, VqLookAndFeel::OffWhite, 0xbf / 255.0f);
            // Turns a position along and across the bar into x and y, so one set of checks serves
            // both directions.
            const auto at = [&] (int along, int across) { return vertical ? image.getPixelAt (across, along) : image.getPixelAt (along, across); };

            // The thumb fills (30, 40) along the bar and its whole width,
            // square-cornered; the rest is the track.
            for (const int across : { 0, 9 })
            {
                // The thumb starts at 30 and is 40 long, so 30 and 69 are its first and last
                // pixels and 29 and 70 are already track. Testing across at 0 and 9 covers its
                // corners.
                EXPECT_TRUE (nearColour (at (30, across), thumb));
                EXPECT_TRUE (nearColour (at (69, across), thumb));
                EXPECT_TRUE (sameColour (at (29, across), VqLookAndFeel::DarkGrey));
                EXPECT_TRUE (sameColour (at (70, across), VqLookAndFeel::DarkGrey));
            }
        }

        bar.setLookAndFeel (nullptr);
    }
}
} // namespace
