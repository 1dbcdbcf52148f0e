/*
 * Draws a label as an underlined link and opens its address on a mouse press. The address is read
 * from the stored URL both times, so the shown text never decides what opens.
 */
#include "libvq/ui/HyperlinkLabel.h"

#include "platform/LinkLauncher.h"

namespace vq
{
HyperlinkLabel::HyperlinkLabel (const juce::URL& urlToOpen, const juce::String& text)
    : juce::Label ("LINK"), url (urlToOpen)
{
    setText (text.isNotEmpty() ? text : url.toString (true), juce::dontSendNotification);
    setInterceptsMouseClicks (true, false);
}

HyperlinkLabel::~HyperlinkLabel() = default;

void HyperlinkLabel::mouseDown (const juce::MouseEvent&)
{
    const auto address = url.toString (true);

    // An empty URL makes the press do nothing, matching the missing underline in paint().
    if (address.isNotEmpty())
        LinkLauncher::open (address, LinkLauncher::https);
}

void HyperlinkLabel::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    const bool enabled = isEnabled();

    auto font = lookAndFeel.getLabelFont (*this);
    font.setUnderline (enabled && url.toString (true).isNotEmpty());

    g.setFont (font);
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f));

    const auto area = lookAndFeel.getLabelBorderSize (*this).subtractedFrom (getLocalBounds());
    // As many whole lines as fit, but at least one: an area 40 high with a font 15 high gives 2.
    const auto lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    g.drawFittedText (getText(), area, getJustificationType(), lines, getMinimumHorizontalScale());
}
} // namespace vq
