/*
 * Draws a horizontal rule and repaints it after a resize.
 */
#include "ui/controls/HorizontalLine.h"

#include "ui/controls/SeparatorColour.h"

#include <cmath>

HorizontalLine::HorizontalLine() = default;
HorizontalLine::~HorizontalLine() = default;

void HorizontalLine::paint (juce::Graphics& g)
{
    // Heights 4 and 5 both give 2.5, the centre of a pixel row, so the line fills one row.
    const float y = std::floor ((float) getHeight() / 2.0f) + 0.5f;

    g.setColour (separatorColour (*this, fade));
    g.drawLine (juce::Line<float> (0.5f, y, (float) getWidth() + 0.5f, y));
}

void HorizontalLine::resized()
{
    repaint();
}
