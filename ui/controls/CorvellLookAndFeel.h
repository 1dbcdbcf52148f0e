#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/ValueLookAndFeel.h"

#include <array>

class CorvellParameterFloat;

// The editor's look-and-feel: three colour schemes that every control reads
// by colour id, the embedded typefaces, and the drawing of the framework's
// sliders, combo boxes, menus, labels, text editors, toggle buttons, scroll
// bars and tool tips.
class CorvellLookAndFeel : public juce::LookAndFeel_V3
{
public:
    enum ColourIds
    {
        backgroundColourId            = 0x20000000,
        foregroundColourId            = 0x20000001,
        accentColourId                = 0x20000002,
        secondaryAccentColourId       = 0x20000003,
        tertiaryAccentColourId        = 0x20000004,
        textColourId                  = 0x20000005,
        meterColour4Id                = 0x20000006,
        meterColour3Id                = 0x20000007,
        meterColour2Id                = 0x20000008,
        meterColour1Id                = 0x20000009,
        backgroundTintColourId        = 0x2000000a,
        meterMarkColour1Id            = 0x2000000b,
        meterMarkColour2Id            = 0x2000000c,
        meterMarkColour3Id            = 0x2000000d,
        curveColour1Id                = 0x2000000e,
        curveColour2Id                = 0x2000000f,
        curveColour3Id                = 0x20000010,
        curveColour4Id                = 0x20000011,
        curveColour5Id                = 0x20000012,
        foregroundAltColourId         = 0x20000013,
        buttonFillColourId            = 0x20000014,
        translucentForegroundColourId = 0x20000015,
        highlightColourId             = 0x20000016,
        panelColourId                 = 0x20000017,
        panelShade1ColourId           = 0x20000018,
        panelShade2ColourId           = 0x20000019,
        contrastColourId              = 0x2000001a,
        derivedAccent140ColourId      = 0x2000001b,
        derivedAccent70ColourId       = 0x2000001c,
        derivedAccent40ColourId       = 0x2000001d
    };

    // One colour scheme.
    struct ColourTheme
    {
        juce::Colour background, foreground, accent, secondaryAccent, tertiaryAccent, text,
                     buttonFill, translucentForeground,
                     meterColour4, meterColour3, meterColour1, meterColour2,
                     meterMarkColour1, meterMarkColour2, meterMarkColour3,
                     backgroundTint,
                     curveColour1, curveColour2, curveColour3, curveColour4, curveColour5,
                     highlight, textEditorBackground, panel, panelShade1, panelShade2, contrast,
                     derivedAccent140, derivedAccent70, derivedAccent40;
    };

    // 0 "CORVELL", 1 "MODERN", 2 "TANDEM GLOW".
    static constexpr int numSchemes = 3;

    // The UI-scale parameter ("uiscale") may be null, which counts as scale 1.
    explicit CorvellLookAndFeel (CorvellParameterFloat* uiScale);
    ~CorvellLookAndFeel() override;

    // Makes a scheme current: 1 MODERN, 2 TANDEM GLOW, anything else
    // CORVELL. Sets the own colour ids and the framework's ids here and on
    // `valueLookAndFeel`; repainting is the caller's business.
    void setColourScheme (int scheme);

    // Fills a theme's three derived accents (hues 140, 70 and 40) from its
    // accent, secondary and tertiary accent colours.
    static void deriveAccentColours (ColourTheme& theme);

    // The font for a request: "Quorral" or "Razazedu" (or the embedded
    // display face's own family name) give the display face, else the style
    // "Bold" Lato Bold, "Narrow" Lato Hairline, and any other style Lato
    // Regular in that style. Names and styles compare exactly.
    juce::Font getFont (const juce::String& typefaceName, const juce::String& styleName, float height) const;

    // The current UI scale (1 without a parameter).
    float getScale() const;

    // Sliders.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    // Combo boxes, popup menus, labels, alert windows and text editors.
    juce::Font getAlertWindowFont() override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Toggle buttons, ticks, scroll bars and tool tips.
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    juce::Path getTickShape (float height) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    CorvellParameterFloat* const uiScale;

    // Given to the value labels of slider controls.
    ValueLookAndFeel valueLookAndFeel;

    // Filled once by the constructor.
    std::array<ColourTheme, numSchemes> themes {};

    // A copy of the current scheme's theme; drawing reads `background` and
    // `highlight` from here directly.
    ColourTheme currentColours {};

    const float tooltipMaxWidth = 400.0f;
    const float tooltipMaxHeight = 56.0f;

    // The shared Lato fonts (height 14); not owned.
    const juce::Font* regularFont = nullptr;
    const juce::Font* boldFont = nullptr;
    const juce::Font* narrowFont = nullptr;

private:
    juce::TextLayout layoutTooltip (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE (CorvellLookAndFeel)
};
