#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A translucent wash over a display with one line of large centred text
// ("BYPASSED"); with an empty text it only dims what lies below. Colours
// come from the look-and-feel's own table, not from colours set on the
// component.
class TextOverlayComponent : public juce::Component
{
public:
    static constexpr float fontHeight = 40.0f;

    explicit TextOverlayComponent (const juce::String& text);
    ~TextOverlayComponent() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String text;
    // Opacity of the wash: 0 or less none, 1 or more opaque.
    float washAlpha = 0.5f;

    JUCE_DECLARE_NON_COPYABLE (TextOverlayComponent)
};
