/*
 * Sets up the palette, the default colours and the fonts, and draws scroll bars, text buttons and
 * labels from them. The constructor registers the defaults once; the drawing methods then ask the
 * component being drawn for its colours, not the palette. Button and label fonts are both resized
 * copies of the shared regular face, and both kinds of text go through FittedText.
 */
#include "libvq/ui/VqLookAndFeel.h"

#include "libvq/ui/FittedText.h"

#include <VqBinaryData.h>

namespace vq
{
// The first byte of each value is the alpha, so the whole palette is opaque. The constructor reads
// these objects, so no look-and-feel may be built during the static initialisation of another
// source file, where they may not be set yet.
const juce::Colour VqLookAndFeel::AlmostBlack { 0xff202122 };
const juce::Colour VqLookAndFeel::DarkGrey { 0xff15161d };
const juce::Colour VqLookAndFeel::MiddleGrey { 0xff2d2e30 };
const juce::Colour VqLookAndFeel::LightGrey { 0xffb0b1b3 };
const juce::Colour VqLookAndFeel::OffWhite { 0xffe4e4e4 };
const juce::Colour VqLookAndFeel::VqVeryDarkTurquoise { 0xff151d23 };
const juce::Colour VqLookAndFeel::VqDarkerTurquoise { 0xff1e2d2d };
const juce::Colour VqLookAndFeel::VqDarkTurquoise { 0xff2b3439 };
const juce::Colour VqLookAndFeel::VqVintageGreen { 0xffa6efa3 };
const juce::Colour VqLookAndFeel::VqVintageAmber { 0xfff4a34d };
const juce::Colour VqLookAndFeel::WarningAmber { 0xffe3b04b };
const juce::Colour VqLookAndFeel::ErrorRed { 0xffc4625e };

namespace
{
juce::Font fontFromData (const char* data, int size)
{
    // The font's own height is of no account: code that draws with it takes a resized copy.
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}
} // namespace

VqLookAndFeel::SharedResources::SharedResources()
    : font (fontFromData (VqBinaryData::LiberationMonoRegular_ttf, VqBinaryData::LiberationMonoRegular_ttfSize)),
      boldFont (fontFromData (VqBinaryData::LiberationMonoBold_ttf, VqBinaryData::LiberationMonoBold_ttfSize))
{
}

VqLookAndFeel::VqLookAndFeel()
{
    const juce::Colour transparent (0x00000000);

    // The casts choose withAlpha's 0 to 255 overload; a plain int would be ambiguous between that
    // and the float one. 0x80 is about half opaque and 0xb2 about 70 %.
    const std::pair<int, juce::Colour> colours[] = {
        { chatBackgroundColourId, DarkGrey },
        { errorColourId, ErrorRed },
        { conversationBackgroundColourId, VqVeryDarkTurquoise },
        { messageTextColourId, VqVintageGreen },
        { promptBackgroundColourId, VqDarkTurquoise },
        { scrollbarTrackColourId, MiddleGrey.withAlpha ((juce::uint8) 0x80) },
        { presetTextColourId, VqVintageGreen.withAlpha ((juce::uint8) 0x80) },
        { presetSelectedTextColourId, VqVintageGreen },
        { viewportGradientStartColourId, VqDarkerTurquoise },
        { viewportGradientEndColourId, VqVeryDarkTurquoise },
        { selectorBackgroundColourId, MiddleGrey },
        { iconColourId, LightGrey.withAlpha ((juce::uint8) 0xb2) },
        { iconHighlightColourId, VqVintageGreen },
        { logoColourId, VqVintageGreen },
        { logoShimmerColourId, juce::Colours::pink },
        { rotatingLogoColourId, VqVintageGreen },
        { tableHeaderBackgroundColourId, MiddleGrey },
        { tableHeaderTextColourId, VqVintageGreen },
        { datasetBackgroundColourId, DarkGrey },
        { loginBackgroundColourId, DarkGrey },

        { juce::ResizableWindow::backgroundColourId, MiddleGrey },
        { juce::DocumentWindow::textColourId, OffWhite },
        { juce::Label::textColourId, OffWhite },
        { juce::Label::backgroundColourId, transparent },
        { juce::TextButton::buttonColourId, DarkGrey },
        { juce::TextButton::buttonOnColourId, VqVintageGreen },
        { juce::TextButton::textColourOffId, VqVintageGreen },
        { juce::TextButton::textColourOnId, juce::Colours::black },
        { juce::TextEditor::backgroundColourId, VqVeryDarkTurquoise },
        { juce::TextEditor::textColourId, VqVintageGreen },
        { juce::TextEditor::highlightColourId, VqVintageGreen },
        { juce::TextEditor::highlightedTextColourId, AlmostBlack },
        { juce::TextEditor::focusedOutlineColourId, transparent },
        { juce::CaretComponent::caretColourId, OffWhite },
        { juce::ScrollBar::backgroundColourId, DarkGrey },
        { juce::ScrollBar::thumbColourId, OffWhite },
        { juce::TooltipWindow::backgroundColourId, DarkGrey },
        { juce::TooltipWindow::textColourId, LightGrey },
    };

    // This runs after the base class's constructor, so these values replace any it registered
    // under the same ids.
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

VqLookAndFeel::~VqLookAndFeel() = default;

const juce::Font& VqLookAndFeel::getFont() const
{
    // The reference points into the shared resources, which this object keeps alive. Callers that
    // may outlive the look-and-feel need a copy of the font.
    return resources->font;
}

const juce::Font& VqLookAndFeel::getBoldFont() const
{
    return resources->boldFont;
}

void VqLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                                   bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                   bool isMouseOver, bool isMouseDown)
{
    g.setColour (scrollBar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    const auto thumb = scrollBar.findColour (juce::ScrollBar::thumbColourId);
    // withAlpha replaces the alpha instead of scaling it, so a translucent thumb colour set by an
    // owner still comes out at 0.75, or at 1 under the mouse.
    g.setColour (thumb.withAlpha (isMouseOver || isMouseDown ? 1.0f : 0.75f));

    // The thumb position is used as a coordinate as it stands, not as an offset from x or y. A
    // vertical thumb with start 40 and size 30 covers y from 40 to 70 over the full width.
    if (isScrollbarVertical)
        g.fillRect (x, thumbStartPosition, width, thumbSize);
    else
        g.fillRect (thumbStartPosition, y, thumbSize, height);
}

void VqLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool enabled = button.isEnabled();

    // Keyboard focus shows as stronger saturation, and passing true counts focus held by a child
    // as well. A disabled button keeps half its alpha.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    // A pressed button is usually under the mouse too, so the pressed state is tested first;
    // otherwise the weaker highlight would win.
    if (shouldDrawButtonAsDown)
        base = base.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.contrasting (0.05f);

    // The area lies half a pixel inside the button: a width of 100 gives 0.5 to 99.5. The lower
    // limit of 0 keeps a button without size from getting a negative one.
    const juce::Rectangle<float> area (0.5f, 0.5f,
                                       (float) juce::jmax (button.getWidth() - 1, 0),
                                       (float) juce::jmax (button.getHeight() - 1, 0));
    g.setColour (base);
    g.fillRect (area);

    // The outline takes the "on" colour in either toggle state. Its alpha is replaced here, so an
    // owner's override changes the hue but not the opacity.
    g.setColour (button.findColour (juce::TextButton::buttonOnColourId).withAlpha ((juce::uint8) (enabled ? 0xff : 0x80)));
    g.drawRect (area, 1.0f);
}

juce::Font VqLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // drawButtonText sizes its side margins from this height as well, so changing the factor can
    // also move the caption's edges.
    return getFont().withHeight ((float) buttonHeight * 0.6f);
}

void VqLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Hovering and pressing change only the background; the caption depends on the toggle state
    // and on whether the button is enabled.
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The framework's margins, the caption shrunk rather than squeezed.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to another button gets a smaller margin. For a free button of 100 by 30,
    // cornerSize is 15 and fontHeight 11, so each side gets 2 + 7 = 9 and the caption 82 by 22; a
    // joined side would get 2 + 3 = 5. The limit matters on low buttons: at a height of 8 it gives
    // 3 instead of 4.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto area = juce::Rectangle<int> (leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent,
                                            button.getHeight() - yIndent * 2);

    // On a very narrow button the margins can use up the whole width, and then no caption is
    // drawn.
    if (area.getWidth() > 0)
        FittedText::draw (g, button.getButtonText(), area.toFloat(), juce::Justification::centred, font);
}

void VqLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the label's text editor shows the text, so drawing it here too would put it
    // there twice.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (getLabelFont (label));

        // Never cut at the edge: made smaller, then wrapped, as the box allows.
        FittedText::drawLabel (g, label);

        // Set only after the text is drawn, since a graphics context has one current colour and
        // the text needs its own.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds().toFloat(), 1.0f);
}

// Every label in the library shows the regular face at 12 px, whatever
// font its owner gave it, so the window reads as one typeface.
juce::Font VqLookAndFeel::getLabelFont (juce::Label&)
{
    return getFont().withHeight (12.0f);
}
} // namespace vq
