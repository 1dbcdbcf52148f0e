#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellParameterFloat;

// Static text of the editor: a label whose font height follows the UI
// scale, that takes no clicks or keyboard focus, has no border and paints
// itself into a cached image. Its owner may highlight it (drawn inverted).
class CorvellLabel : public juce::Label
{
public:
    enum ColourIds
    {
        highlightedTextColourId       = 0x2000280,
        highlightedBackgroundColourId = 0x2000286,
        // Set by the colour scheme to its secondary accent.
        secondaryHighlightColourId    = 0x2000287
    };

    CorvellLabel (const juce::String& name, const juce::String& text, CorvellParameterFloat* uiScale);
    ~CorvellLabel() override;

    // Sets the height at scale 1 and applies the current scale to the font;
    // typeface and style stay.
    void setFontHeight (float height);

    // The text's width in the look-and-feel's label font, rounded up.
    int getTextWidth();

    void paint (juce::Graphics&) override;
    void resized() override;

    CorvellParameterFloat* const uiScale;

    // While set the label is painted inverted; the owner repaints.
    bool highlighted = false;

    float baseFontHeight = 15.0f;

protected:
    // The label drawing: background (inverted while highlighted), the given
    // text in the given font and colour unless the editor is open, frame.
    void paintLabel (juce::Graphics&, const juce::String& text, const juce::Font&, juce::Colour textColour);

    // 1, or 0.5 when the label or a parent is disabled.
    float enabledAlpha() const;
};
