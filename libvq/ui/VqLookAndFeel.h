#pragma once

#include "libvq/ui/BaseLookAndFeel.h"

namespace vq
{
// The look of the assistant window and of everything in it: the library's
// palette, the colours of JUCE's widgets and of our own components (looked
// up by the ids below, so an owner may override one on a single
// component), the two Liberation Mono faces, and a flat, dark drawing of
// title bars, text buttons, labels, scroll bars and tooltips.
//
// The fonts are parsed from the library's own data once for all
// look-and-feels alive at the same time, and again only after the last of
// them has gone.
class VqLookAndFeel : public BaseLookAndFeel
{
public:
    static const juce::Colour AlmostBlack;
    static const juce::Colour DarkGrey;
    static const juce::Colour MiddleGrey;
    static const juce::Colour LightGrey;
    static const juce::Colour OffWhite;
    static const juce::Colour VqVeryDarkTurquoise;
    static const juce::Colour VqDarkerTurquoise;
    static const juce::Colour VqDarkTurquoise;
    static const juce::Colour VqVintageGreen;
    static const juce::Colour VqVintageAmber;
    static const juce::Colour WarningAmber;
    static const juce::Colour ErrorRed;

    enum ColourIds
    {
        chatBackgroundColourId          = 0x2000000,
        errorColourId                   = 0x2000003,
        conversationBackgroundColourId  = 0x2000004,
        messageTextColourId             = 0x2000005,
        promptBackgroundColourId        = 0x2000006,
        scrollbarTrackColourId          = 0x2000007,
        presetTextColourId              = 0x2000008,
        presetSelectedTextColourId      = 0x2000009,
        viewportGradientStartColourId   = 0x200000a,
        viewportGradientEndColourId     = 0x200000b,
        selectorBackgroundColourId      = 0x200000c,
        iconColourId                    = 0x200000d,
        iconHighlightColourId           = 0x200000e,
        logoColourId                    = 0x200000f,
        logoShimmerColourId             = 0x2000010,
        rotatingLogoColourId            = 0x2000013,
        tableHeaderBackgroundColourId   = 0x2000014,
        tableHeaderTextColourId         = 0x2000015,
        datasetBackgroundColourId       = 0x2000016,
        loginBackgroundColourId         = 0x2000017,
        // The growing tree's colours get no value here, so they read as
        // opaque black unless a component sets them.
        treeLeafColourId                = 0x2000018,
        treeBranchColourId              = 0x2000019
    };

    // Both faces, parsed from the embedded font files.
    struct SharedResources
    {
        SharedResources();

        juce::Font font;
        juce::Font boldFont;
    };

    VqLookAndFeel();
    ~VqLookAndFeel() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    const juce::Font& getFont() const override;
    const juce::Font& getBoldFont() const override;

    // The tooltip text as both tooltip operations lay it out: centred,
    // point height 9, balanced lines no wider than 400; where that is wider
    // than maxWidth (a narrow window), plain lines no wider than maxWidth.
    juce::TextLayout getTooltipLayout (const juce::String& text, float maxWidth = 400.0f);

private:
    juce::SharedResourcePointer<SharedResources> resources;

    JUCE_DECLARE_NON_COPYABLE (VqLookAndFeel)
};
} // namespace vq
