/*
 * Paints a centred caption and four corner brackets, ignoring the hover and press flags. The scale
 * is read on each paint, but the painted image is cached, so a new scale shows only after a
 * repaint.
 */
#include "ui/editor/SimpleButton.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

SimpleButton::SimpleButton (const juce::String& text, CorvellParameterFloat* uiScaleParameter)
    : juce::Button (text),
      uiScale (uiScaleParameter)
{
    setButtonText (text);
    setBufferedToImage (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

SimpleButton::~SimpleButton() = default;

void SimpleButton::lookAndFeelChanged() {}

void SimpleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float s = uiScaleOf (uiScale);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setFont (getLookAndFeel().getAlertWindowFont().withHeight (fontHeight * s));
    g.setColour (findColour (CorvellLookAndFeel::foregroundColourId));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);

    // Each bracket arm is a fifth of the height, along the width too: with h = 20 the arms are 4
    // long and the lower ones start at 16. The path runs on the bounds themselves, so the outer
    // half of the stroke is clipped.
    const float l = 0.2f * h;
    juce::Path brackets;
    brackets.startNewSubPath (0.0f, l);
    brackets.lineTo (0.0f, 0.0f);
    brackets.lineTo (l, 0.0f);
    brackets.startNewSubPath (w - l, 0.0f);
    brackets.lineTo (w, 0.0f);
    brackets.lineTo (w, l);
    brackets.startNewSubPath (w, 0.8f * h);
    brackets.lineTo (w, h);
    brackets.lineTo (w - l, h);
    brackets.startNewSubPath (l, h);
    brackets.lineTo (0.0f, h);
    brackets.lineTo (0.0f, 0.8f * h);

    g.setColour (findColour (CorvellLookAndFeel::accentColourId));
    g.strokePath (brackets, juce::PathStrokeType (2.0f));
}
