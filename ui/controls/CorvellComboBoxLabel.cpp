/*
 * Measures the text, derives a left inset from the free space and draws the text centred in the
 * remainder.
 */
#include "ui/controls/CorvellComboBoxLabel.h"

#include "ui/controls/WholeText.h"

#include <cmath>

CorvellComboBoxLabel::CorvellComboBoxLabel (CorvellParameterFloat* uiScaleParameter)
    : CorvellLabel ({}, {}, uiScaleParameter)
{
}

CorvellComboBoxLabel::~CorvellComboBoxLabel() = default;

int CorvellComboBoxLabel::textInset (int width, int height, int textWidth)
{
    // At 100 by 20, a 60 wide text leaves 40 and gets the limit of 17; a 98 wide text leaves 2 and
    // gets 3.
    const int inset = juce::jmin (width - textWidth, height - 3);
    return inset < 4 ? 3 : inset;
}

void CorvellComboBoxLabel::paint (juce::Graphics& g)
{
    const auto font = getLookAndFeel().getLabelFont (*this);
    const auto text = getText();
    const int width = getWidth(), height = getHeight();

    const int textWidth = (int) std::ceil (getFont().getStringWidthFloat (text));
    const int inset = textInset (width, height, textWidth);

    g.setColour (findColour (juce::Label::textColourId));
    // The inset comes off the width as well, so the area still ends at the label's right edge.
    WholeText::drawFitted (g, text, { inset, 0, width - inset, height }, juce::Justification::centred, font,
                           getMinimumHorizontalScale());
}
