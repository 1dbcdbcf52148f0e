#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellParameterFloat;

// A plain text button with accent corner brackets, used on overlays. It
// looks the same hovered and pressed and never takes keyboard focus.
class SimpleButton : public juce::Button
{
public:
    // The text is the button's name and text.
    SimpleButton (const juce::String& text, CorvellParameterFloat* uiScale);
    ~SimpleButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The drawing reads its colours itself; nothing to refresh.
    void lookAndFeelChanged() override;

    CorvellParameterFloat* const uiScale;
    float fontHeight = 14.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (SimpleButton)
};
