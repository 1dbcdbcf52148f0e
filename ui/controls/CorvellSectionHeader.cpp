/*
 * Draws the title left-aligned between a fixed 12-pixel rule and one that starts just past the
 * measured text and runs to the right edge.
 */
#include "ui/controls/CorvellSectionHeader.h"

CorvellSectionHeader::~CorvellSectionHeader() = default;

void CorvellSectionHeader::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = getHeight();

    g.setColour (findColour (juce::Label::textColourId));
    g.drawLine (0.0f, (float) h * 0.5f, 12.0f, (float) h * 0.5f, 1.0f);

    // Measured in the label's own font, which is also the one drawn.
    const auto font = getFont();
    const float textWidth = font.getStringWidthFloat (getText());

    g.setFont (font);
    g.drawText (getText(), juce::Rectangle<float> (14.0f, 0.0f, textWidth, (float) h), juce::Justification::centred, true);

    // Starts two pixels clear of the text box, which ends at 14 + textWidth.
    g.drawLine (textWidth + 16.0f, (float) (h / 2), w, (float) (h / 2), 1.0f);
}
