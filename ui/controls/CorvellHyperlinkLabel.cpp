/*
 * Draws its url in place of the label text, with hover feedback, and hands the address to the link
 * launcher on a press. The url is read at each paint and press, so assigning a new one needs no
 * further setup.
 */
#include "ui/controls/CorvellHyperlinkLabel.h"

#include "platform/LinkLauncher.h"
#include "ui/controls/CorvellLookAndFeel.h"

CorvellHyperlinkLabel::CorvellHyperlinkLabel (const juce::URL& address, const juce::String& name,
                                              const juce::String& text, CorvellParameterFloat* uiScaleParameter)
    : CorvellLabel (name, text, uiScaleParameter),
      url (address)
{
    // Must follow the base constructor, which turns clicks off.
    setInterceptsMouseClicks (true, false);
}

CorvellHyperlinkLabel::~CorvellHyperlinkLabel() = default;

void CorvellHyperlinkLabel::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    // The label is painted from a cached image, so the hover colour appears only after a repaint.
    repaint();
}

void CorvellHyperlinkLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void CorvellHyperlinkLabel::mouseDown (const juce::MouseEvent&)
{
    // Anything but a web link (file:, javascript:, a bare path) is ignored.
    if (! url.isEmpty())
        LinkLauncher::open (url.toString (true), LinkLauncher::http | LinkLauncher::https);
}

void CorvellHyperlinkLabel::paint (juce::Graphics& g)
{
    // An empty address or a disabled label gets neither underline nor accent colour.
    const bool live = ! url.isEmpty() && isEnabled();

    auto font = getLookAndFeel().getLabelFont (*this);
    font.setUnderline (live);

    const auto textColour = live && hovered
                                ? findColour (CorvellLookAndFeel::accentColourId)
                                : findColour (juce::Label::textColourId).withMultipliedAlpha (enabledAlpha());

    // The false leaves the query parameters out of the drawn text.
    paintLabel (g, url.toString (false), font, textColour);
}
