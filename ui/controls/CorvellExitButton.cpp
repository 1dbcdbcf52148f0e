/*
 * Builds a cross from the button's size and the current scale at each paint, so a scale change
 * needs no stored path to be updated.
 */
#include "ui/controls/CorvellExitButton.h"

#include "ui/controls/CorvellShapes.h"
#include "ui/controls/UiScale.h"

CorvellExitButton::CorvellExitButton (int insetAtScale1, CorvellParameterFloat* uiScaleParameter)
    : juce::Button ("EXIT"),
      inset (insetAtScale1),
      uiScale (uiScaleParameter)
{
}

CorvellExitButton::~CorvellExitButton() = default;

juce::Path CorvellExitButton::cross (int w, int h, int insetAtScale1, float scale)
{
    // Doubled because the inset comes off both sides. A 40 by 30 button with inset 5 at scale 1
    // gives a side of 20, from 10 to 30 across and from 5 to 25 down.
    const float f = 2.0f * scale;
    const int d = (int) ((float) juce::jmin (w, h) - (float) insetAtScale1 * f);

    // Integer halves round toward zero, as C++ division does.
    const float left = (float) ((w - d) / 2), right = (float) ((w + d) / 2);
    const float top = (float) ((h - d) / 2), bottom = (float) ((h + d) / 2);

    juce::Path path;
    path.startNewSubPath (left, bottom);
    path.lineTo (right, top);
    // A new sub-path keeps the diagonals apart; a plain line would join their ends.
    path.startNewSubPath (right, bottom);
    path.lineTo (left, top);
    return path;
}

void CorvellExitButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    g.setColour (findColour (juce::ToggleButton::textColourId));
    g.strokePath (cross (getWidth(), getHeight(), inset, uiScaleOf (uiScale)),
                  CorvellShapes::stroke (shouldDrawButtonAsHighlighted ? 1.5f : 1.0f));
}
