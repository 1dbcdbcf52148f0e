/*
 * Paints four straight gradients, one along each edge, over whatever lies behind the component,
 * and leaves the middle untouched.
 */
#include "ui/editor/Shadow.h"

#include "ui/controls/CorvellLookAndFeel.h"

Shadow::Shadow() = default;

Shadow::~Shadow() = default;

void Shadow::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto edge = findColour (CorvellLookAndFeel::translucentForegroundColourId);
    const auto clear = findColour (CorvellLookAndFeel::foregroundColourId).withAlpha ((juce::uint8) 0);
    const float depth = 5.0f;

    const auto band = [&] (juce::Rectangle<float> area, juce::Colour from, juce::Point<float> start, juce::Colour to,
                           juce::Point<float> end)
    {
        g.setGradientFill (juce::ColourGradient (from, start, to, end, false));
        g.fillRect (area);
    };

    band ({ 0.0f, 0.0f, w, depth }, edge, { 0.0f, 0.0f }, clear, { 0.0f, depth });
    // The far edges run from clear on the inside to the edge colour at the border: with h = 100
    // this band starts at y 95 and is full at y 100. The bands overlap in the corners, which are
    // painted twice.
    band ({ 0.0f, h - depth, w, depth }, clear, { 0.0f, h - depth }, edge, { 0.0f, h });
    band ({ 0.0f, 0.0f, depth, h }, edge, { 0.0f, 0.0f }, clear, { depth, 0.0f });
    band ({ w - depth, 0.0f, depth, h }, clear, { w - depth, 0.0f }, edge, { w, 0.0f });
}

void Shadow::resized()
{
    repaint();
}
