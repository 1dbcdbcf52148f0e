#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvellParameterFloat;

// The editor's push button: a translucent body with corner brackets and a
// centred text or icon; pressed, or lit by its owner, it is filled with the
// accent and framed. Painted into a cached image.
class FilledButton : public juce::Button
{
public:
    // The icon's content is drawn in `iconColour` in its own data (opaque
    // black for the navigation bar's SVG icons) and recoloured for each
    // state.
    FilledButton (const juce::String& name, std::unique_ptr<juce::Drawable> icon, juce::Colour iconColour,
                  CorvellParameterFloat* uiScale, bool drawOutline);

    // A text button with brackets.
    FilledButton (const juce::String& name, CorvellParameterFloat* uiScale);

    ~FilledButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The content of a button without an icon: the button text, centred and
    // shortened with an ellipsis, in the colour and font already set.
    virtual void paintContent (juce::Graphics&);

    // The colour the painter set for the content it is drawing now, for
    // content that fades parts of itself from it.
    juce::Colour getContentColour() const noexcept { return contentColour; }

    // Owners push what the button mirrors; each repaints only on a change.
    void setLit (bool shouldBeLit);
    void setBodyAlpha (float alpha);

    // The font the button draws in: the look-and-feel's alert-window font
    // at `fontHeight` x scale while `font` is unset.
    juce::Font getButtonFont();

    // A font that counts as "not set".
    static juce::Font unsetFont();

    // Unset (see `unsetFont`) until an owner gives one; a font that is set
    // is used as it is.
    juce::Font font = unsetFont();
    bool active = false;
    CorvellParameterFloat* const uiScale;
    float fillAlpha = 0.66f;
    float fontHeight = 12.0f;
    std::unique_ptr<juce::Drawable> icon;
    juce::Colour iconColour;
    float iconInset = 0.1f;
    bool drawOutline = true;

private:
    juce::Colour contentColour;

    void drawIcon (juce::Graphics&, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE (FilledButton)
};
