#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look-and-feel of value read-outs and meters: labels, combo boxes and
// popup menus in the display face Quorral, at fixed heights that do not
// follow the UI scale; everything else is the framework's drawing.
class ValueLookAndFeel : public juce::LookAndFeel_V3
{
public:
    ValueLookAndFeel();
    ~ValueLookAndFeel() override;

    juce::Path getTickShape (float height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // The read-out colours the meters were designed around.
    const juce::Colour background { 0xff000000 };
    const juce::Colour foreground { 0xff78d9ce };

    // The shared value font (high-density Quorral); not owned.
    const juce::Font* font = nullptr;
};
