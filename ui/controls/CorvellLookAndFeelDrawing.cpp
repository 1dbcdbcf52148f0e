// Sliders, toggle buttons, ticks, scroll bars and tool tips.

#include "ui/controls/CorvellLookAndFeel.h"

#include "ui/controls/CorvellShapes.h"
#include "ui/controls/ParameterSlider.h"

#include "processor/parameters/CorvellParameter.h"

#include <cmath>

namespace
{
// Plain sliders: the track keeps 12 px clear at each end and the thumb is
// an empty box this wide.
constexpr float plainTrackInset = 24.0f;
constexpr float plainThumbWidth = 36.0f;

// A parameter slider's thumb carries the parameter's name, cut short.
constexpr int thumbNameLength = 15;

// The name a parameter slider's thumb shows; empty for any other slider.
juce::String thumbName (juce::Slider& slider)
{
    // `parameter` is dereferenced without a check, so it must be set before the slider is first
    // painted.
    if (auto* parameterSlider = dynamic_cast<ParameterSlider*> (&slider))
        return parameterSlider->parameter->getName (thumbNameLength);

    return {};
}

bool isParameterSlider (juce::Slider& slider)
{
    return dynamic_cast<ParameterSlider*> (&slider) != nullptr;
}

// The box that fits a name measured at `height`, with a pixel either side.
float nameBoxWidth (const juce::Font& font, const juce::String& name, float height)
{
    // withHeight() returns a copy, so the shared font keeps its own height. Rounding up before
    // adding the two pixels keeps the box wider than the measured text: 40.3 px gives 41 + 2 = 43.
    return std::ceil (font.withHeight (height).getStringWidthFloat (name)) + 2.0f;
}
} // namespace

void CorvellLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The background has to come first, because the thumb's backdrop is filled over the track
    // lines.
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void CorvellLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int, int, int, int height,
                                                     float sliderPos, float, float,
                                                     juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);
    const float H = (float) slider.getHeight();
    // The inset follows the width of the name box, so a longer parameter name changes the track's
    // geometry as well as the thumb's.
    const float inset = isParameterSlider (slider) ? nameBoxWidth (*regularFont, thumbName (slider), H - 2.0f)
                                                   : plainTrackInset;
    const auto track = CorvellShapes::linearTrack (style, (float) slider.getWidth(), H, (float) height, sliderPos, inset);

    // The whole track goes down first, mixed half and half with the scheme's background. The value
    // part is then stroked over it in the full colour; in the opposite order the muted line would
    // cover it.
    g.setColour (trackColour.interpolatedWith (currentColours.background, 0.5f));
    g.strokePath (track.whole, CorvellShapes::stroke (1.0f));

    g.setColour (trackColour);
    g.strokePath (track.value, CorvellShapes::stroke (1.0f));
}

void CorvellLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int, int, int, int,
                                                float sliderPos, float, float,
                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const float H = (float) slider.getHeight();
    const auto name = thumbName (slider);

    // The name is measured at the thumb's height but drawn at the shared
    // font's own, so it sits inside the frame with room to spare.
    float boxWidth = plainThumbWidth;

    // For the upright styles H is the slider's length, so the name is measured at a fixed 22.
    // Otherwise the measuring height is H less 2, capped at 22: H = 20 gives 18 and H = 40 gives
    // 22.
    if (isParameterSlider (slider))
        boxWidth = nameBoxWidth (*regularFont, name, (style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical) ? 22.0f : juce::jmin (H, 24.0f) - 2.0f);

    const auto thumb = CorvellShapes::linearThumb (style, (float) slider.getWidth(), H, sliderPos, boxWidth);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (thumb.backdrop);

    g.setColour (slider.findColour (juce::Slider::thumbColourId));

    // The name and the frame share the thumb colour set above. An empty text area skips the name
    // but still leaves the frame. The final 0 passed to drawFittedText() selects the framework's
    // default limit for squashing text.
    if (! thumb.textArea.isEmpty())
    {
        g.setFont (*regularFont);
        g.drawFittedText (name, thumb.textArea, juce::Justification::centred, 1, 0.0f);
    }

    g.strokePath (thumb.frame, CorvellShapes::stroke (1.0f));
}

// The position and both angles passed in are ignored. The gauge comes from width, height and
// proportion alone, so calling setRotaryParameters() on a slider does not alter the arc drawn
// here.
void CorvellLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                           float proportion, float, float, juce::Slider& slider)
{
    const auto gauge = CorvellShapes::rotaryGauge ((float) width, (float) height, proportion);
    const auto stroke = CorvellShapes::stroke (2.0f);

    // The full arc takes the fill colour id, while the value arc and needle take the outline id. A
    // scheme or control that sets these ids has to follow that assignment.
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (gauge.track, stroke);

    // The needle becomes a path so that it can be stroked with the same stroke type as the arcs.
    juce::Path needle;
    needle.startNewSubPath (gauge.needle.getStart());
    needle.lineTo (gauge.needle.getEnd());

    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (gauge.value, stroke);
    g.strokePath (needle, stroke);
}

// On and off differ only by the dot; the brackets appear in both states and in the same tick
// colour. Hover and press change nothing, the button's text is not drawn, and the disabled tick
// colour is not consulted.
void CorvellLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto geometry = CorvellShapes::toggleButton ((float) button.getWidth(), (float) button.getHeight());

    g.setColour (button.findColour (juce::ToggleButton::tickColourId));

    if (button.getToggleState())
        g.fillEllipse (geometry.dot);

    g.strokePath (geometry.brackets, CorvellShapes::stroke (1.0f));
}

juce::Path CorvellLookAndFeel::getTickShape (float height)
{
    return CorvellShapes::tickShape (height);
}

void CorvellLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool isMouseOver, bool isMouseDown)
{
    // The colour comes from the current scheme, so colours set on the scroll bar itself have no
    // effect. withAlpha() replaces the highlight's own alpha: about 15% for the track, 35% for the
    // thumb at rest and 75% under the mouse.
    const auto colour = currentColours.highlight;

    g.setColour (colour.withAlpha ((juce::uint8) 0x26));
    g.fillRect (x, y, width, height);

    g.setColour (colour.withAlpha ((juce::uint8) (isMouseOver || isMouseDown ? 0xbf : 0x59)));

    // The thumb's start is already measured from the bar's own edge, so x and y are not added. A
    // thumb size of 0 fills nothing and leaves just the track.
    if (isScrollbarVertical)
        g.fillRect (0, thumbStartPosition, width, thumbSize);
    else
        g.fillRect (thumbStartPosition, 0, thumbSize, height);
}

// Both getTooltipBounds() and drawTooltip() lay the text out here, so the lines that are drawn
// match the size that was measured. A change to the limits or justification reaches both.
juce::TextLayout CorvellLookAndFeel::layoutTooltip (const juce::String& text)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, tooltipMaxWidth, tooltipMaxHeight);
    return layout;
}

juce::Rectangle<int> CorvellLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText);

    // The margins come to 5 px at each side and 3 px above and below, since the text is centred. A
    // layout of 120.5 by 15 gives a box of 130 by 21, the fraction being dropped.
    return CorvellShapes::tooltipBounds ((int) (layout.getWidth() + 10.0f), (int) (layout.getHeight() + 6.0f),
                                         screenPos, parentArea);
}

void CorvellLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    layoutTooltip (text).draw (g, juce::Rectangle<float> ((float) width, (float) height));
}
