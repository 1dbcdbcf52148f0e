/*
 * Paints the inherited fittedShape over a filled background, choosing both of its colours from the
 * highlighted flag.
 */
#include "ui/controls/CorvellClosedPathButton.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellShapes.h"

CorvellClosedPathButton::CorvellClosedPathButton (const juce::Path& shapeToDraw, int insetAtScale1,
                                                  CorvellParameterFloat* uiScaleParameter)
    : CorvellPathButton (shapeToDraw, insetAtScale1, uiScaleParameter)
{
}

CorvellClosedPathButton::~CorvellClosedPathButton() = default;

void CorvellClosedPathButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));

    g.setColour (findColour (highlighted ? CorvellLookAndFeel::accentColourId : CorvellLookAndFeel::backgroundColourId));
    // The fill goes first because the stroke is centred on the shape's edge; filled afterwards,
    // the inner half of the outline would be covered.
    g.fillPath (fittedShape);

    g.setColour (findColour (highlighted ? CorvellLookAndFeel::accentColourId : CorvellLookAndFeel::textColourId));
    g.strokePath (fittedShape, CorvellShapes::stroke (1.0f));
}
