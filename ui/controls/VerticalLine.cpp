/*
 * Draws a one-pixel line down the middle in the separator colour; x falls on a pixel's centre, so
 * a width of 5 gives 2.5.
 */
#include "ui/controls/VerticalLine.h"

#include "ui/controls/SeparatorColour.h"

#include <cmath>

VerticalLine::VerticalLine() = default;
VerticalLine::~VerticalLine() = default;

void VerticalLine::paint (juce::Graphics& g)
{
    const float x = std::floor ((float) getWidth() / 2.0f) + 0.5f;

    g.setColour (separatorColour (*this, fade));
    g.drawLine (juce::Line<float> (x, 0.5f, x, (float) getHeight() + 0.5f));
}

void VerticalLine::resized()
{
    repaint();
}
