/*
 * Paints the card in two passes around the scrolled content: paint lays down the background and
 * the active tree before the children are drawn, and paintOverChildren then masks and fades the
 * content's edges. Both look the gradient colours up on every call, so the passes match. Only the
 * background gradient is cached, until a resize or a changed colour.
 */
#include "libvq/ui/Viewport.h"

#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

namespace vq
{
Viewport::Viewport()
    : juce::Viewport (juce::String())
{
    addChildComponent (animation);
}

Viewport::~Viewport() = default;

void Viewport::resized()
{
    juce::Viewport::resized();
    animation.setBounds (getLocalBounds());
    // The gradient ends at half the height, so a new size outdates it even when the colours stay
    // the same.
    gradientStale = true;
}

void Viewport::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto a = findColour (VqLookAndFeel::viewportGradientStartColourId);
    const auto b = findColour (VqLookAndFeel::viewportGradientEndColourId);

    if (gradientStale || a != gradientStartColour || b != gradientEndColour)
    {
        backgroundGradient = juce::ColourGradient (a, 0.0f, (float) cardTop, b, 0.0f, 0.5f * H, false);
        gradientStartColour = a;
        gradientEndColour = b;
        gradientStale = false;
    }

    g.fillAll (b);
    g.setGradientFill (backgroundGradient);
    g.fillRect (juce::Rectangle<float> ((float) cardSide, (float) cardTop,
                                        W - 2.0f * (float) cardSide, H - (float) (cardTop + cardBottom)));

    if (animation.isActive())
        animation.doPaint (g, getWidth(), getHeight());
}

void Viewport::paintOverChildren (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto a = findColour (VqLookAndFeel::viewportGradientStartColourId);
    const auto b = findColour (VqLookAndFeel::viewportGradientEndColourId);
    const auto side = (float) cardSide;
    const auto top = (float) cardTop;
    const auto r = (float) cornerRadius;

    g.setColour (b);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, top));

    // The card's rounded top, drawn over the content so that what scrolls
    // up disappears under it. The corners are short straight steps, which
    // reads as round at this size.
    juce::Path cap;
    cap.startNewSubPath (side, top);
    for (float angle = 0.0f; angle < juce::MathConstants<float>::halfPi; angle += 0.05f)
        cap.lineTo (side + r - r * std::cos (angle), top - r * std::sin (angle));
    // The loop ends near 1.55, short of the quarter turn at about 1.571, so the arc's exact end is
    // added here.
    cap.lineTo (side + r, top - r);
    cap.lineTo (W - side - r, top - r);
    for (float angle = juce::MathConstants<float>::halfPi; angle > 0.0f; angle -= 0.05f)
        cap.lineTo (W - side - r + r * std::cos (angle), top - r * std::sin (angle));
    cap.lineTo (W - side, top);
    cap.closeSubPath();
    g.setColour (a);
    g.fillPath (cap);

    // Both ends have the same colour and only the opacity falls, from full at y = 12 to none at y
    // = 32, so the cap runs into the fade without a seam.
    g.setGradientFill (juce::ColourGradient (a, 0.0f, top, a.withAlpha (0.0f), 0.0f, top + (float) topFadeHeight, false));
    g.fillRect (juce::Rectangle<float> (side, top, W - 2.0f * side, (float) topFadeHeight));

    // At a height of 200 the fade starts at y = 174 and is opaque from 194, which leaves the 6 px
    // bottom margin solid.
    const auto fadeTop = H - (float) bottomFadeHeight;
    g.setGradientFill (juce::ColourGradient (b.withAlpha (0.0f), 0.0f, fadeTop, b, 0.0f, H - (float) cardBottom, false));
    g.fillRect (juce::Rectangle<float> (side, fadeTop, W - 2.0f * side, (float) bottomFadeHeight));
}
} // namespace vq
