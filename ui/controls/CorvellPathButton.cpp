/*
 * Keeps a button's shape fitted to its size: resized() derives `fittedShape` from the stored
 * original, ready for painting.
 */
#include "ui/controls/CorvellPathButton.h"

#include "ui/controls/UiScale.h"

CorvellPathButton::CorvellPathButton (const juce::Path& shapeToDraw, int insetAtScale1, CorvellParameterFloat* uiScaleParameter)
    : juce::Button ({}),
      shape (shapeToDraw),
      inset (insetAtScale1),
      uiScale (uiScaleParameter)
{
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

CorvellPathButton::~CorvellPathButton() = default;

void CorvellPathButton::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;

    highlighted = shouldBeHighlighted;
    repaint();
}

void CorvellPathButton::resized()
{
    const int i = (int) ((float) inset * uiScaleOf (uiScale));
    const auto area = juce::Rectangle<int> (i, i, getWidth() - 2 * i, getHeight() - 2 * i).toFloat();
    const auto bounds = shape.getBounds();

    // Starting from the original stops repeated resizes from compounding. If the area or the shape
    // has no width or height, the unscaled copy stays, which avoids dividing by zero.
    fittedShape = shape;

    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    // The smaller ratio keeps the proportions: a 10 by 20 shape in a 40 by 40 area is doubled to
    // 20 by 40 and centred.
    const float scale = juce::jmin (area.getWidth() / bounds.getWidth(), area.getHeight() / bounds.getHeight());

    fittedShape.applyTransform (juce::AffineTransform::translation (-bounds.getCentre())
                                    .scaled (scale)
                                    .translated (area.getCentre()));
}
