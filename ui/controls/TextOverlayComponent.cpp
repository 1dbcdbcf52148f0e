/*
 * Paints a wash of the background colour, then the text on top of it. The text and the opacity are
 * plain fields, so whoever changes them must also call repaint.
 */
#include "ui/controls/TextOverlayComponent.h"

#include "ui/controls/CorvellLookAndFeel.h"

TextOverlayComponent::TextOverlayComponent (const juce::String& textToShow)
    : text (textToShow)
{
}

TextOverlayComponent::~TextOverlayComponent() = default;

void TextOverlayComponent::lookAndFeelChanged()
{
    repaint();
}

void TextOverlayComponent::resized()
{
}

void TextOverlayComponent::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();

    // Clamped before the narrowing to 8 bits, where an opacity of 2 would give 510 and wrap to
    // 254.
    const auto alpha = washAlpha <= 0.0f ? 0 : (washAlpha >= 1.0f ? 255 : juce::roundToInt (255.0f * washAlpha));
    g.fillAll (lookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId).withAlpha ((juce::uint8) alpha));

    g.setColour (lookAndFeel.findColour (CorvellLookAndFeel::foregroundColourId));
    g.setFont (lookAndFeel.getAlertWindowFont().withHeight (fontHeight));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
