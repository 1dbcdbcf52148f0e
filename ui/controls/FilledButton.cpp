/*
 * Paints a push button in two looks and chooses its font and colours at paint time. Owners change
 * the state through setLit() and setBodyAlpha(), which ask for a repaint; paintButton() then fills
 * the body, sets the font and draws either the icon or, through the virtual paintContent(), the
 * text. The lit or pressed look returns early, so the brackets belong to the released look alone.
 */
#include "ui/controls/FilledButton.h"

#include "ui/controls/ButtonDrawing.h"
#include "ui/controls/CorvellShapes.h"
#include "ui/controls/UiScale.h"
#include "ui/controls/WholeText.h"

FilledButton::FilledButton (const juce::String& name, std::unique_ptr<juce::Drawable> iconDrawable,
                            juce::Colour iconDrawnIn, CorvellParameterFloat* uiScaleParameter, bool shouldDrawOutline)
    : juce::Button (name),
      uiScale (uiScaleParameter),
      icon (std::move (iconDrawable)),
      iconColour (iconDrawnIn),
      drawOutline (shouldDrawOutline)
{
    setButtonText (name);
    setBufferedToImage (true);
    setWantsKeyboardFocus (false);
}

// With no icon, the transparent icon colour goes unread here: drawIcon() runs only behind a null
// check.
FilledButton::FilledButton (const juce::String& name, CorvellParameterFloat* uiScaleParameter)
    : FilledButton (name, nullptr, juce::Colours::transparentBlack, uiScaleParameter, true)
{
}

FilledButton::~FilledButton() = default;

juce::Font FilledButton::unsetFont()
{
    return ButtonDrawing::unsetFont();
}

juce::Font FilledButton::getButtonFont()
{
    // A height of 12 at scale 1.5 gives 18; only this fallback is scaled.
    if (ButtonDrawing::isUnset (font))
        return getLookAndFeel().getAlertWindowFont().withHeight (fontHeight * uiScaleOf (uiScale));

    return font;
}

void FilledButton::setLit (bool shouldBeLit)
{
    if (active == shouldBeLit)
        return;

    active = shouldBeLit;
    repaint();
}

void FilledButton::setBodyAlpha (float alpha)
{
    if (fillAlpha == alpha)
        return;

    fillAlpha = alpha;
    repaint();
}

void FilledButton::paintContent (juce::Graphics& g)
{
    WholeText::drawLine (g, getButtonText(), getLocalBounds().toFloat(), juce::Justification::centred, g.getCurrentFont());
}

void FilledButton::drawIcon (juce::Graphics& g, juce::Colour colour)
{
    // The caller has checked that there is an icon. It is recoloured before it is drawn, and
    // iconColour names the colour to replace.
    ButtonDrawing::recolour (*icon, iconColour, colour);
    icon->drawWithin (g, ButtonDrawing::iconArea (*icon, getLocalBounds().toFloat(), iconInset),
                      juce::RectanglePlacement::centred, 1.0f);
}

void FilledButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (findColour (juce::ToggleButton::tickDisabledColourId).withMultipliedAlpha (fillAlpha));
    // Shifted by half a pixel: at width 100 the fill runs from 0.5 to 101, so the left and top
    // edge pixels are half covered and the right end is clipped.
    g.fillRect (0.5f, 0.5f, w + 0.5f, h + 0.5f);

    g.setFont (getButtonFont());

    auto textColour = findColour (juce::ToggleButton::textColourId);
    auto tickColour = findColour (juce::ToggleButton::tickColourId);

    // Only the released look is dimmed: a button its owner lit and then
    // disabled still shows which one is lit.
    if (! isEnabled())
    {
        // withAlpha() replaces the alpha with 128 of 255 instead of scaling it.
        textColour = textColour.withAlpha ((juce::uint8) 0x80);
        tickColour = tickColour.withAlpha ((juce::uint8) 0x80);
    }

    if (shouldDrawButtonAsDown || active)
    {
        g.setColour (findColour (juce::ToggleButton::tickColourId));
        g.fillAll();

        if (icon != nullptr)
        {
            drawIcon (g, findColour (juce::ToggleButton::tickDisabledColourId));
        }
        else
        {
            // Stored before paintContent() runs, so that an override reading getContentColour()
            // gets the colour of this state.
            contentColour = findColour (juce::ToggleButton::tickDisabledColourId);
            g.setColour (contentColour);
            paintContent (g);
        }

        g.setColour (findColour (juce::ToggleButton::textColourId));
        g.drawRect (getLocalBounds());
        return;
    }

    if (icon != nullptr)
    {
        drawIcon (g, findColour (juce::ToggleButton::textColourId));
    }
    else
    {
        contentColour = textColour;
        g.setColour (contentColour);
        paintContent (g);
    }

    if (drawOutline)
    {
        g.setColour (tickColour);
        g.strokePath (ButtonDrawing::cornerBrackets (w, h), CorvellShapes::stroke (1.0f));
    }
}
