/*
 * Draws a rotary knob and fits its value read-out to the space it has. Three labels share the
 * knob: showValue() swaps the name for the value and, if wanted, the small title, and the timer
 * hides the title again once the name is back. resized() sets the read-out's font from its label's
 * height and then refits the text, since the fit depends on both.
 */
#include "ui/controls/LabelKnob.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/SliderShapes.h"
#include "ui/controls/UiScale.h"

#include "processor/parameters/CorvellParameterFloat.h"

#include <cmath>

LabelKnob::LabelKnob (CorvellParameter* boundParameter, const GUIContext& context, const juce::String& labelText)
    : CorvellSliderBase (boundParameter, context.timerSource, true, context.uiScale),
      extraLabel (labelText, labelText, context.uiScale)
{
    setLabelText (labelText);
    setUpKnob();
}

// The parameter must not be null: its name is read here, with a limit of 20 characters.
LabelKnob::LabelKnob (CorvellParameter* boundParameter, ManagedTimerSource* timerSource, CorvellParameterFloat* uiScaleParameter)
    : CorvellSliderBase (boundParameter, timerSource, true, uiScaleParameter),
      extraLabel (boundParameter->getName (20), shortName, uiScaleParameter)
{
    setUpKnob();
}

void LabelKnob::setUpKnob()
{
    // Added without being made visible; showValue() decides whether the title appears.
    addChildComponent (extraLabel);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setBufferedToImage (true);
    updateValueText();
}

void LabelKnob::paint (juce::Graphics& g)
{
    drawKnob (g, 0, 0, getWidth(), getHeight());
}

void LabelKnob::drawKnob (juce::Graphics& g, int x, int y, int width, int height)
{
    const float m = (float) margin;
    const float w = (float) width;
    // The box never gets smaller than 1 either way: a width of 60 with margin 4 gives 52, a width
    // of 8 gives 1 instead of 0.
    const float W = w - 2.0f * m < 2.0f ? 1.0f : w - 2.0f * m;
    const float Hb = (float) height - 2.0f * m < 2.0f ? 1.0f : (float) height - 2.0f * m;
    boxWidth = W;
    boxHeight = Hb;

    const float T = (float) y + m;
    const float B = std::floor ((float) y - m + Hb);
    const float cx = w / 2.0f;

    // While the value is being edited, the box takes the text box's text colour, without
    // fillAlpha.
    g.setColour (valueLabel.isBeingEdited()
                     ? findColour (juce::Slider::textBoxTextColourId)
                     : findColour (CorvellLookAndFeel::backgroundColourId).withMultipliedAlpha (fillAlpha));
    g.fillRect (std::floor (cx - W / 2.0f) + 0.5f, 0.5f, W, Hb);

    const auto knob = SliderShapes::knobTrack (w, W, T, B, (float) getValue());
    const auto stroke = juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.setColour (findColour (juce::Slider::textBoxTextColourId)
                     .interpolatedWith (findColour (juce::Slider::backgroundColourId), 0.75f));
    g.strokePath (knob.track, stroke);

    drawKnobValue (g, knob.value, knob.thumb, m);
}

void LabelKnob::resized()
{
    juce::Slider::resized();

    const int w = getWidth(), h = getHeight(), m = margin;

    nameLabel.setBounds (0, 0, w, h);
    // At height 100 and margin 4 the title covers 14 to 29 and the value 34 to 90.
    extraLabel.setBounds (0, (int) ((float) m + 0.1f * (float) h), w, (int) (0.15f * (float) h));
    valueLabel.setBounds (m, (int) ((float) m + 0.3f * (float) h), w - 2 * m, (int) (0.6f * (float) h - (float) m));

    // The read-out fills its label's height.
    const float labelHeight = (float) valueLabel.getHeight();

    // With a scale parameter the height is passed with the scale divided out: 56 pixels at scale 2
    // go in as 28.
    if (uiScale != nullptr)
        valueLabel.setFontHeight (labelHeight / uiScaleOf (uiScale));
    else
        valueLabel.setFont (valueLabel.getFont().withHeight (labelHeight));

    updateValueText();
}

void LabelKnob::managedTimerCallback()
{
    CorvellSliderBase::managedTimerCallback();

    // The small title belongs to the value: it goes on the tick the name
    // comes back, or the knob would show its name twice for one tick.
    if (nameLabel.isVisible())
        extraLabel.setVisible (false);
}

void LabelKnob::updateValueText()
{
    // The smaller side limits the text, so a wide, low knob is measured by its height.
    const int available = juce::jmin (getWidth(), getHeight());
    const auto border = valueLabel.getBorderSize();
    const int borders = border.getLeft() + border.getRight();

    // The main knob always names its unit when there is room.
    const auto full = valueText (decimals, true);
    const auto font = valueLabel.getLookAndFeel().getLabelFont (valueLabel);
    const int fullWidth = (int) std::ceil (font.getStringWidthFloat (full));

    if (available - borders >= fullWidth)
    {
        setValueText (full);
        return;
    }

    const auto shorter = valueText (decimals, false);
    const int shorterWidth = (int) std::ceil (font.getStringWidthFloat (shorter));
    // The shorter text may be squeezed: with 50 pixels free, a width of 62 at a minimum scale of
    // 0.8 counts as 49 and fits. If even that fails, the read-out is left empty.
    const bool fitsSqueezed = available - borders >= (int) ((float) shorterWidth * valueLabel.getMinimumHorizontalScale());
    setValueText (fitsSqueezed ? shorter : juce::String());
}

void LabelKnob::showValue()
{
    updateValueText();
    extraLabel.setVisible (captionShownWithValue);
    valueLabel.setVisible (true);
    nameLabel.setVisible (false);
    idleTicks = 0;
}

void LabelKnob::setActive (bool shouldBeActive)
{
    active = shouldBeActive;

    // Taken from the look-and-feel, not from a label, so a second setActive (false) still gives
    // half the alpha and not a quarter.
    const auto colour = getLookAndFeel().findColour (juce::Label::textColourId)
                            .withMultipliedAlpha (active ? 1.0f : 0.5f);

    for (auto* label : { &nameLabel, &extraLabel, &valueLabel })
        label->setColour (juce::Label::textColourId, colour);

    repaint();
}
