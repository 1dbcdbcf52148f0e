/*
 * Turns the slider's value into the place of a box and draws the glow, the lines and the brackets
 * around it. getValueBoxCentreY gives the row and getValueBoxBounds the rectangle; labels and
 * painting both go through these two, so read-out and brackets stay together. The rectangle
 * depends on boxHeight, set from the UI scale in resized, and on boxWidth, set from the fitted
 * text in updateValueText. placeLabels therefore has to run after either one changes.
 */
#include "ui/controls/VerticalCorvellSlider.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/SliderShapes.h"
#include "ui/controls/UiScale.h"

#include "processor/parameters/CorvellParameterFloat.h"

#include <cmath>

namespace
{
constexpr float designBoxHeight = 18.0f;

// The glow fades out over this many pixels beside and below its core.
constexpr float glowSpread = 10.0f;
} // namespace

VerticalCorvellSlider::VerticalCorvellSlider (CorvellParameter* boundParameter, ManagedTimerSource* timerSource,
                                              CorvellParameterFloat* uiScaleParameter)
    : CorvellSliderBase (boundParameter, timerSource, false, uiScaleParameter)
{
    setSliderStyle (juce::Slider::LinearVertical);
    // The painted image is kept and reused, so a change to something paint reads shows only after
    // a repaint.
    setBufferedToImage (true);
}

float VerticalCorvellSlider::getValueBoxCentreY (double value)
{
    double p = valueToProportionOfLength (value);

    if (isVertical())
        p = 1.0 - p;

    // Keeps the box one pixel clear of both ends: with a height of 200 and a box of 18, the top
    // value is centred at 10 and the bottom one at 190.
    return boxHeight / 2.0f + 1.0f + ((float) getHeight() - 2.0f - boxHeight) * (float) p;
}

juce::Rectangle<float> VerticalCorvellSlider::getValueBoxBounds (float centreY)
{
    const double w = getWidth();
    // Both edges are floored before the inset, so the box sits on whole pixels whatever the width.
    // A control 60 wide with a box of 30 gives edges 15 and 45, and so a rectangle from 16.5 that
    // is 28 wide.
    const auto left = (float) std::floor (w / 2.0 - (double) boxWidth / 2.0);
    const auto right = (float) std::floor ((double) boxWidth / 2.0 + w / 2.0);
    const float top = std::floor (centreY - boxHeight / 2.0f);
    const float bottom = std::floor (boxHeight / 2.0f + centreY);

    return { left + 1.5f, top + 1.5f, juce::jmax (0.0f, right - left - 2.0f), juce::jmax (0.0f, bottom - top - 2.0f) };
}

void VerticalCorvellSlider::placeLabels()
{
    const auto box = getValueBoxBounds (getValueBoxCentreY (getValue()));
    const int x = juce::roundToInt (box.getX()), y = juce::roundToInt (box.getY());
    const int w = juce::roundToInt (box.getWidth()), h = juce::roundToInt (box.getHeight());

    // The value label is one row shorter at top and bottom than the name label, which fills the
    // same box.
    valueLabel.setBounds (x, y + 1, juce::jmax (w, 0), juce::jmax (h - 2, 0));
    nameLabel.setBounds (x, y, w, h);
}

void VerticalCorvellSlider::resized()
{
    juce::Slider::resized();

    // Without a scale parameter boxHeight keeps the value it already has.
    if (uiScale != nullptr)
        boxHeight = designBoxHeight * uiScaleOf (uiScale);

    placeLabels();
    updateValueText();
}

void VerticalCorvellSlider::updateValueText()
{
    const auto measured = measureTextFit();
    auto text = fittedText (measured);

    if (! text.has_value())
    {
        // The thousands form, written as the parameter writes numbers.
        const float real = parameter->convertFrom0to1 ((float) getValue()) / 1000.0f;
        // Both forms are counted without their minus sign, because measured.sign is added
        // separately in the tests below.
        const auto thousandsDecimals = CorvellParameterFloat::formatNumber (real, decimals);
        const auto thousandsWhole = CorvellParameterFloat::formatNumber (real, 0);
        const int kd = thousandsDecimals.removeCharacters ("-").length();
        const int ki = thousandsWhole.removeCharacters ("-").length();

        // Strictly less, since the "k" needs a character of its own.
        if (kd + measured.sign < measured.fit)
            text = thousandsDecimals + "k";
        else if (ki + measured.sign < measured.fit)
            text = CorvellParameterFloat::formatNumber (real, juce::jmin (decimals, juce::jmax (measured.fit - (ki + measured.sign) - 2, 0))) + "k";
        else
            text = spaces (measured.fit);
    }

    const auto border = valueLabel.getBorderSize();
    const float textWidth = (float) (text->length() * measured.characterWidth);
    // The box is as wide as its text and the label's border, but no wider than the room measured
    // for it.
    boxWidth = juce::jmin (textWidth + (float) (border.getLeft() + border.getRight()), measured.available);

    placeLabels();
    setValueText (*text);
}

void VerticalCorvellSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cx = w / 2.0f;
    const float bh = boxHeight;
    const float centre = getValueBoxCentreY (getValue());
    const auto glow = SliderShapes::verticalSliderGlow (w, h, bh, centre);

    const auto G = findColour (CorvellLookAndFeel::buttonFillColourId).withMultipliedAlpha (alpha);
    // The same colour at zero alpha, so the gradients fade out without shifting in hue.
    const auto G0 = G.withAlpha ((juce::uint8) 0);
    const auto track = findColour (juce::Slider::trackColourId).withMultipliedAlpha (alpha);
    const auto dim = findColour (juce::Slider::textBoxTextColourId)
                         .interpolatedWith (findColour (juce::Slider::backgroundColourId), 0.75f)
                         .withMultipliedAlpha (alpha);

    // Past its end a gradient keeps its last colour, so the rectangle may reach the control's edge
    // while the glow stops after glowSpread pixels.
    g.setGradientFill (juce::ColourGradient (G, cx, 0.0f, G0, cx + glowSpread, 0.0f, false));
    g.fillRect (glow.right);

    g.setGradientFill (juce::ColourGradient (G0, cx - glowSpread, 0.0f, G, cx, 0.0f, false));
    g.fillRect (glow.left);

    // Radial, around the point where the two side glows end, which rounds off the glow's foot.
    g.setGradientFill (juce::ColourGradient (G, cx, h - bh / 2.0f, G0, cx + glowSpread, h - bh / 2.0f, true));
    g.fillRect (glow.bottom);

    g.setColour (dim);
    g.drawLine (glow.dimLine, 1.0f);

    juce::Path below;
    below.startNewSubPath (glow.trackLine.getStart());
    below.lineTo (glow.trackLine.getEnd());
    g.setColour (track);
    g.strokePath (below, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Drawn last, so the box lies over the glow and the lines.
    drawValueBox (g, centre);
}

void VerticalCorvellSlider::drawValueBox (juce::Graphics& g, float centreY)
{
    const auto r = getValueBoxBounds (centreY);
    // Fill and brackets share this second inset of one pixel; the clamps keep a tiny control from
    // giving negative sizes.
    const juce::Rectangle<float> box (r.getX() + 1.0f, r.getY() + 1.0f,
                                      juce::jmax (r.getWidth() - 2.0f, 0.0f), juce::jmax (r.getHeight() - 2.0f, 0.0f));

    // While the user types, the box takes the text colour without fillAlpha, so it stands out from
    // its usual fill.
    g.setColour (valueLabel.isBeingEdited()
                     ? findColour (juce::Slider::textBoxTextColourId).withMultipliedAlpha (alpha)
                     : findColour (juce::Slider::textBoxBackgroundColourId).withMultipliedAlpha (fillAlpha)
                                                                          .withMultipliedAlpha (alpha));
    g.fillRect (box);

    g.setColour (colourShowingBinding (juce::Slider::thumbColourId).withMultipliedAlpha (alpha));
    g.strokePath (SliderShapes::valueBoxBrackets (box),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
