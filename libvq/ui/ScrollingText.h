#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// A block of text that is always read whole: in a box too small for it at
// its full size it is drawn smaller, down to the readable floor of
// FittedText, and past that it stays at the floor and scrolls, with a
// scroll bar and the mouse wheel.
class ScrollingText : public juce::Component
{
public:
    static constexpr int scrollBarThickness = 8;

    ScrollingText();
    ~ScrollingText() override;

    void setText (const juce::String& text);
    const juce::String& getText() const { return text; }

    // The font at full size; the block is never drawn larger.
    void setFont (const juce::Font& font);
    void setTextColour (juce::Colour colour);
    void setJustification (juce::Justification justification);

    // The height the text takes at full size, wrapped to `width`.
    int getFullHeight (int width) const;

    // Whether the text is too tall for the box even at the floor.
    bool isScrolling() const;

    void resized() override;

    juce::Viewport viewport;

private:
    class Block : public juce::Component
    {
    public:
        explicit Block (ScrollingText& owner);
        void paint (juce::Graphics&) override;

    private:
        ScrollingText& owner;
    };

    juce::String text;
    juce::Font font;
    juce::Colour colour;
    juce::Justification justification { juce::Justification::centredTop };
    Block block { *this };
    bool scrolling = false;

    JUCE_DECLARE_NON_COPYABLE (ScrollingText)
};
} // namespace vq
