/*
 * Lays out and draws a knob whose value text stays visible. Resizing sets the box height, which
 * both the text layout and the painting read, and then refits the text. Painting fills the box,
 * strokes the track and leaves the value stretch and thumb to the base class.
 */
#include "ui/controls/MiniLabelKnob.h"

#include "ui/controls/SliderShapes.h"

#include <cmath>

MiniLabelKnob::MiniLabelKnob (CorvellParameter* boundParameter, ManagedTimerSource* timerSource,
                              CorvellParameterFloat* uiScaleParameter)
    : CorvellSliderBase (boundParameter, timerSource, false, uiScaleParameter)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

void MiniLabelKnob::resized()
{
    boxHeight = (float) getHeight() - 2.0f;
    juce::Slider::resized();
    nameLabel.setBounds (getLocalBounds());
    // Comes last because the label's bounds depend on the box height set above.
    updateValueText();
}

void MiniLabelKnob::paint (juce::Graphics& g)
{
    const float m = (float) margin;
    const float w = (float) getWidth();
    const float W = w - 2.0f * m;
    const float Hb = boxHeight;
    boxWidth = W;

    const float T = m;
    const float B = std::floor (Hb - m);
    const float cx = w / 2.0f;

    // While the value is being edited the box takes the text colour, without the fill alpha.
    g.setColour (valueLabel.isBeingEdited()
                     ? findColour (juce::Slider::textBoxTextColourId).withMultipliedAlpha (alpha)
                     : findColour (juce::Slider::textBoxBackgroundColourId).withMultipliedAlpha (fillAlpha)
                                                                          .withMultipliedAlpha (alpha));
    g.fillRect (std::floor (cx - W / 2.0f) + 0.5f, 0.5f, W, Hb);

    const auto knob = SliderShapes::knobTrack (w, W, T, B, (float) getValue());
    const auto stroke = juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.setColour (findColour (juce::Slider::textBoxTextColourId)
                     .interpolatedWith (findColour (juce::Slider::backgroundColourId), 0.75f)
                     .withMultipliedAlpha (alpha));
    g.strokePath (knob.track, stroke);

    drawKnobValue (g, knob.value, knob.thumb, m);
}

void MiniLabelKnob::updateValueText()
{
    const auto measured = measureTextFit();
    // When no form of the text fits, blanks stand in for it.
    const auto text = fittedText (measured).value_or (spaces (measured.fit));

    const float m = (float) margin;
    const float h = (float) getHeight();
    // At a height of 40 the box height is 38, so the label starts at 6 and is 29 high.
    valueLabel.setBounds (margin, (int) (m + 1.0f + 0.1f * h), getWidth() - 2 * margin, (int) (0.8f * boxHeight - m));
    setValueText (text);
}
