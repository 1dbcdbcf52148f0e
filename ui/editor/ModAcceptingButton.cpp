/*
 * Draws a plus sign inside a split square frame and acts as both a button and a modulation
 * destination. State changes refresh the hover flag and request a repaint; painting then turns
 * hover into a thicker stroke and active patching into a recoloured frame.
 */
#include "ui/editor/ModAcceptingButton.h"

#include "ui/controls/CorvellLookAndFeel.h"

#include <cmath>

ModAcceptingButton::ModAcceptingButton()
    : juce::Button (juce::String()),
      ModulationDestination (static_cast<juce::Component&> (*this))
{
    // The toggle lives in this callback, so assigning another onClick removes it, and also turning
    // on JUCE's own click toggling would flip the state twice.
    onClick = [this] { setToggleState (! getToggleState(), juce::dontSendNotification); };
}

ModAcceptingButton::~ModAcceptingButton() = default;

void ModAcceptingButton::buttonStateChanged()
{
    mouseOver = isMouseOver (false);
    repaint();
}

void ModAcceptingButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto frameColour = findColour (CorvellLookAndFeel::accentColourId);
    auto plusColour = findColour (CorvellLookAndFeel::tertiaryAccentColourId);

    if (! isEnabled())
    {
        frameColour = frameColour.withAlpha ((juce::uint8) 0x80);
        plusColour = plusColour.withAlpha ((juce::uint8) 0x80);
    }

    // Runs after the dimming above, so a disabled button's frame takes the already
    // half-transparent colour.
    if (patchingActive)
        frameColour = plusColour;

    // The shorter side sets the size, and the drawing stays at the top left of a longer area.
    const float s = (float) juce::jmin (getWidth(), getHeight());
    const float a = s - 2.0f, b = s - 4.0f;
    const float ca = a / 2.0f + 1.0f, cb = b / 2.0f + 1.0f;
    // The added half centres a one-pixel stroke on a pixel instead of blurring it over two. With s
    // at 19, px is 5.5 and qx 13.5, which bound both the frame's opening and the plus's horizontal
    // bar.
    const float px = std::floor (ca - a / 4.0f) + 0.5f;
    const float qx = std::floor (ca + a / 4.0f) + 0.5f;
    const float bottom = std::floor (s - 3.0f) + 0.5f;
    const float right = std::floor (a) + 0.5f;
    const float my = std::floor (cb) + 0.5f;
    const float cx = std::floor (ca) + 0.5f;

    const juce::PathStrokeType stroke (mouseOver ? 2.0f : 1.0f, juce::PathStrokeType::mitered,
                                       juce::PathStrokeType::butt);

    // The frame's top and bottom edges stay open over the middle half.
    juce::Path leftHalf;
    leftHalf.startNewSubPath (px, bottom);
    leftHalf.lineTo (1.5f, bottom);
    leftHalf.lineTo (1.5f, 1.5f);
    leftHalf.lineTo (px, 1.5f);

    juce::Path rightHalf;
    rightHalf.startNewSubPath (qx, bottom);
    rightHalf.lineTo (right, bottom);
    rightHalf.lineTo (right, 1.5f);
    rightHalf.lineTo (qx, 1.5f);

    g.setColour (frameColour);
    g.strokePath (leftHalf, stroke);
    g.strokePath (rightHalf, stroke);

    juce::Path across;
    across.startNewSubPath (px, my);
    across.lineTo (qx, my);

    juce::Path down;
    down.startNewSubPath (cx, std::floor (cb - b / 4.0f) + 0.5f);
    down.lineTo (cx, std::floor (cb + b / 4.0f) + 0.5f);

    g.setColour (plusColour);
    g.strokePath (across, stroke);
    g.strokePath (down, stroke);
}
