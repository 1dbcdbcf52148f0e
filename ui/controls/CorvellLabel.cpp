/*
 * Draws a label in one shared routine, paintLabel, which subclasses can call with their own text,
 * font and colour. The font height is kept at scale 1 and multiplied again whenever the label is
 * resized, so a new UI scale reaches the font through the layout.
 */
#include "ui/controls/CorvellLabel.h"

#include "ui/controls/WholeText.h"
#include "ui/controls/UiScale.h"

#include <cmath>

CorvellLabel::CorvellLabel (const juce::String& name, const juce::String& text, CorvellParameterFloat* uiScaleParameter)
    : juce::Label (name, text),
      uiScale (uiScaleParameter)
{
    setJustificationType (juce::Justification::centred);
    setEditable (false, false, false);
    // Clicks go through to whatever lies behind; a clickable subclass has to turn them on again.
    setInterceptsMouseClicks (false, false);
    setBorderSize ({ 0, 0, 0, 0 });
    setBufferedToImage (true);
}

CorvellLabel::~CorvellLabel()
{
    setLookAndFeel (nullptr);
}

void CorvellLabel::setFontHeight (float height)
{
    baseFontHeight = height;
    // Height 15 at scale 1.5 gives a 22.5 font, while baseFontHeight stays 15 so that repeated
    // calls do not compound the scale.
    setFont (getFont().withHeight (height * uiScaleOf (uiScale)));
}

int CorvellLabel::getTextWidth()
{
    const auto font = getLookAndFeel().getLabelFont (*this);
    return (int) std::ceil (font.getStringWidthFloat (getText()));
}

void CorvellLabel::resized()
{
    juce::Label::resized();

    // Without a scale parameter the font keeps the height its owner gave it.
    if (uiScale != nullptr)
        setFontHeight (baseFontHeight);
}

float CorvellLabel::enabledAlpha() const
{
    return isEnabled() ? 1.0f : 0.5f;
}

void CorvellLabel::paint (juce::Graphics& g)
{
    const auto textColour = highlighted ? findColour (highlightedTextColourId) : findColour (juce::Label::textColourId);
    paintLabel (g, getText(), getLookAndFeel().getLabelFont (*this), textColour.withMultipliedAlpha (enabledAlpha()));
}

void CorvellLabel::paintLabel (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour textColour)
{
    const float alpha = enabledAlpha();

    // Disabling dims the inverted background but leaves the normal one as it is.
    g.setColour (highlighted ? findColour (highlightedBackgroundColourId).withMultipliedAlpha (alpha)
                             : findColour (juce::Label::backgroundColourId));
    g.fillAll();

    if (isBeingEdited())
    {
        // The editor shows the text; the frame is drawn only while enabled
        // (otherwise it takes the background's colour).
        if (isEnabled())
            g.setColour (findColour (juce::Label::outlineColourId));
    }
    else
    {
        const auto area = getLookAndFeel().getLabelBorderSize (*this).subtractedFrom (getLocalBounds());

        // One line that is too wide for our faces is drawn in the face at
        // the size that fits, rather than squeezed or cut.
        g.setColour (textColour);
        WholeText::drawFitted (g, text, area, getJustificationType(), font, getMinimumHorizontalScale());

        g.setColour (findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }

    // The frame uses whatever colour the branch above set last, and comes last so that the fill
    // does not cover it.
    g.drawRect (getLocalBounds());
}
