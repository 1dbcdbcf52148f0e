/*
 * Lays a crossover marker out as two brackets with a rule between them and paints the translucent
 * strip behind. applyAccent gives the three children their colour, on a look change and whenever
 * the highlight is set. resized stores the middle area that paint fills while highlighted is true.
 */
#include "ui/displays/FrequencyWidget.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"

#include <cmath>

FrequencyWidget::FrequencyWidget (CorvellParameter* parameter, const GUIContext& context)
    : slider (parameter, context.timerSource)
{
    line.fade = 0.0f;
    leftBracket.style = Bracket::openLeft;
    leftBracket.fade = 0.0f;
    rightBracket.style = Bracket::openRight;
    rightBracket.fade = 0.0f;

    addAndMakeVisible (line);
    addAndMakeVisible (leftBracket);
    addAndMakeVisible (rightBracket);
}

FrequencyWidget::~FrequencyWidget() = default;

void FrequencyWidget::applyAccent()
{
    const auto accent = findColour (CorvellLookAndFeel::accentColourId);

    // The accent is set under the foreground id on the three children alone, so this component's
    // own foreground colour stays as it was.
    for (juce::Component* part : { (juce::Component*) &leftBracket, (juce::Component*) &rightBracket, (juce::Component*) &line })
        part->setColour (CorvellLookAndFeel::foregroundColourId, accent);
}

void FrequencyWidget::setHighlighted (bool shouldBeHighlighted)
{
    highlighted = shouldBeHighlighted;
    applyAccent();
}

void FrequencyWidget::lookAndFeelChanged()
{
    applyAccent();
    repaint();
}

void FrequencyWidget::resized()
{
    const int w = getWidth(), h = getHeight();
    // At width 10 a third is 3, so the brackets take 3 pixels each and the middle gets the
    // remaining 4.
    const int third = (int) std::floor ((float) w * 0.33333334f);

    const int lw = juce::jmin (w, third);
    leftBracket.setBounds (0, 0, lw, h);

    const int rest = w - lw;
    const int rw = juce::jmin (rest, third);
    rightBracket.setBounds (w - rw, 0, rw, h);

    highlightArea = { lw, 0, rest - rw, h };
    line.setBounds (highlightArea);
}

void FrequencyWidget::paint (juce::Graphics& g)
{
    // Alpha 0xbf is 191 of 255, so about a quarter of what lies behind the marker shows through.
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId).withAlpha ((juce::uint8) 0xbf));

    if (highlighted)
    {
        g.setColour (findColour (CorvellLookAndFeel::secondaryAccentColourId).withAlpha ((juce::uint8) 0x40));
        g.fillRect (highlightArea);
    }
}

// The band display handles every press over the marker.
void FrequencyWidget::mouseMove (const juce::MouseEvent&) {}
void FrequencyWidget::mouseEnter (const juce::MouseEvent&) {}
void FrequencyWidget::mouseExit (const juce::MouseEvent&) {}
void FrequencyWidget::mouseDown (const juce::MouseEvent&) {}
void FrequencyWidget::mouseDrag (const juce::MouseEvent&) {}
void FrequencyWidget::mouseUp (const juce::MouseEvent&) {}
