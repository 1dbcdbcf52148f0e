/*
 * Paints the shape that the base class has already fitted to the button, as a line over the label
 * background colour.
 */
#include "ui/controls/CorvellOpenPathButton.h"

#include "ui/controls/CorvellLookAndFeel.h"

CorvellOpenPathButton::CorvellOpenPathButton (const juce::Path& shapeToDraw, int insetAtScale1,
                                              CorvellParameterFloat* uiScaleParameter)
    : CorvellPathButton (shapeToDraw, insetAtScale1, uiScaleParameter)
{
}

CorvellOpenPathButton::~CorvellOpenPathButton() = default;

void CorvellOpenPathButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));

    g.setColour (findColour (CorvellLookAndFeel::textColourId));
    // Stroking after the fit keeps the line one pixel wide at every button size.
    g.strokePath (fittedShape, { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded });
}
