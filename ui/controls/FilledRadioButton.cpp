/*
 * Paints a radio button's lit and unlit looks, taking the host's highlight into account. The
 * toggle state and the parameter come from the base class; paintButton() reads the state and the
 * highlight flag anew at each paint, and glow() builds the fill behind the unlit text.
 */
#include "ui/controls/FilledRadioButton.h"

#include "processor/parameters/CorvellParameter.h"
#include "ui/controls/ButtonDrawing.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellShapes.h"
#include "ui/controls/UiScale.h"
#include "ui/controls/WholeText.h"

FilledRadioButton::FilledRadioButton (CorvellParameter* boundParameter, int index, int count, ManagedTimerSource* timers,
                                      CorvellParameterFloat* uiScaleParameter)
    : ParameterRadioButton (boundParameter, index, count, timers),
      uiScale (uiScaleParameter)
{
    setBufferedToImage (false);
}

FilledRadioButton::~FilledRadioButton() = default;

bool FilledRadioButton::hostHighlights() const
{
    return parameter->highlighted.load (std::memory_order_relaxed);
}

juce::Colour FilledRadioButton::getOutlineColour()
{
    return hostHighlights() ? parameter->highlightColour : findColour (juce::ToggleButton::tickColourId);
}

juce::FillType FilledRadioButton::glow (juce::Colour colour, int w, int h)
{
    // Worked for 100 by 40: the radius from the corner to (50, 50) is 70.7; scaling by 0.707
    // across and 0.51 * 40 / 100 = 0.204 down leaves 50 by 14.4, and the move puts the centre at
    // (27.8, 20).
    const juce::ColourGradient gradient (colour, 0.0f, 0.0f, colour.withAlpha ((juce::uint8) 0),
                                         (float) (w / 2), (float) (w / 2), true);
    const auto squeeze = (float) (0.51 * (double) h / (double) w);

    return juce::FillType (gradient).transformed (juce::AffineTransform::scale (0.707f, squeeze)
                                                      .translated (0.2777778f * (float) w, (float) (h / 2)));
}

void FilledRadioButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();

    g.setFont (getLookAndFeel().getAlertWindowFont().withHeight (12.0f * uiScaleOf (uiScale)));

    if (getToggleState())
    {
        g.setColour (findColour (juce::ToggleButton::tickColourId));
        g.fillAll();

        g.setColour (hostHighlights() ? parameter->highlightColour : findColour (juce::ToggleButton::tickDisabledColourId));
        WholeText::drawLine (g, getButtonText(), { 0.0f, 0.0f, (float) w, (float) h }, juce::Justification::centred, g.getCurrentFont());

        g.setColour (hostHighlights() ? parameter->highlightColour : findColour (juce::ToggleButton::textColourId));
        g.drawRect (0, 0, w, h, 1);
        return;
    }

    // glow() divides by the width, so a button without width skips it.
    if (w > 0)
    {
        g.setFillType (glow (findColour (CorvellLookAndFeel::buttonFillColourId), w, h));
        g.fillAll();
    }

    // Unlit, the text keeps its own colour under a host highlight; only the brackets change.
    g.setColour (findColour (juce::ToggleButton::textColourId));
    WholeText::drawLine (g, getButtonText(), { 0.0f, 0.0f, (float) w, (float) h }, juce::Justification::centred, g.getCurrentFont());

    // An override of getOutlineColour() affects these brackets only; the lit frame picks its
    // colour itself.
    g.setColour (getOutlineColour());
    g.strokePath (ButtonDrawing::cornerBrackets ((float) w, (float) h), CorvellShapes::stroke (1.0f));
}
