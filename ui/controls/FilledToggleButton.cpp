/*
 * Paints a parameter's on/off switch, with an optional icon to the left of its text. paintButton()
 * first lays down the body and works out the icon and text areas from the scaled font, then one
 * lambda draws the content for both states, and last comes the frame when on or the brackets when
 * off. showsMidiColour() decides the colour of that last step.
 */
#include "ui/controls/FilledToggleButton.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/ButtonDrawing.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellShapes.h"
#include "ui/controls/UiScale.h"
#include "ui/controls/WholeText.h"

FilledToggleButton::FilledToggleButton (CorvellParameterBool* boundParameter, ManagedTimerSource* timers,
                                        CorvellParameterFloat* uiScaleParameter)
    : ParameterToggleButton (boundParameter, timers),
      font (ButtonDrawing::unsetFont()),
      uiScale (uiScaleParameter),
      iconColour (juce::Colours::transparentBlack)
{
    setBufferedToImage (true);
}

FilledToggleButton::~FilledToggleButton() = default;

void FilledToggleButton::lookAndFeelChanged()
{
}

juce::Font FilledToggleButton::getButtonFont()
{
    const float scale = uiScaleOf (uiScale);

    if (ButtonDrawing::isUnset (font))
        return getLookAndFeel().getAlertWindowFont().withHeight (fontHeight * scale);

    // A set font is given at scale 1: a height of 10 becomes 15 at scale 1.5.
    return font.withHeight (font.getHeight() * scale);
}

bool FilledToggleButton::showsMidiColour() const
{
    // A controller number of -1 means that none is assigned.
    return parameter->midiCC.load (std::memory_order_relaxed) != -1 || learnHighlight;
}

void FilledToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float f = bright ? 1.0f : 0.5f;
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto dimmed = [&] (int colourId) { return findColour (colourId).withMultipliedAlpha (f); };

    // The two factors multiply: 0.66 with bright off gives 0.33.
    g.setColour (findColour (juce::ToggleButton::tickDisabledColourId).withMultipliedAlpha (fillAlpha).withMultipliedAlpha (f));
    g.fillRect (0.5f, 0.5f, w + 0.5f, h + 0.5f);

    g.setFont (getButtonFont());
    const float fontHeightNow = g.getCurrentFont().getHeight();

    juce::Rectangle<float> iconSquare;
    auto textArea = getLocalBounds();

    if (icon != nullptr)
    {
        // With a font height of 12 and a width of 100, the icon is 8.4 wide from x = 3, p is 12.4
        // cut to 12, and the text runs from 12 to 97, leaving 3 pixels free at the right.
        const float size = 0.7f * fontHeightNow;
        const int p = (int) (3.0f + size + 1.0f);
        iconSquare = { 3.0f, (h - size) / 2.0f, size, size };
        textArea = { p, 0, getWidth() - 3 - p, getHeight() };
    }

    const auto drawContent = [&] (const juce::String& text, juce::Colour colour)
    {
        g.setColour (colour);
        WholeText::drawLine (g, text, textArea.toFloat(), juce::Justification::centred, g.getCurrentFont());

        if (icon != nullptr)
        {
            ButtonDrawing::recolour (*icon, iconColour, colour);
            icon->drawWithin (g, iconSquare, juce::RectanglePlacement::centred, f);
        }
    };

    const auto midiColour = findColour (CorvellLookAndFeel::secondaryAccentColourId);

    if (getToggleState())
    {
        // With bright off the accent is drawn at half its alpha, so the body beneath still shows
        // through.
        g.setColour (dimmed (juce::ToggleButton::tickColourId));
        g.fillAll();

        drawContent (getButtonText(), dimmed (juce::ToggleButton::tickDisabledColourId));

        g.setColour (showsMidiColour() ? midiColour : dimmed (juce::ToggleButton::textColourId));
        g.drawRect (getLocalBounds());
        return;
    }

    drawContent (offText.isNotEmpty() ? offText : getButtonText(), dimmed (juce::ToggleButton::textColourId));

    g.setColour (showsMidiColour() ? midiColour : dimmed (juce::ToggleButton::tickColourId));
    g.strokePath (ButtonDrawing::cornerBrackets (w, h), CorvellShapes::stroke (1.0f));
}
