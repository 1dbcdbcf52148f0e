#pragma once

#include "libvq/ui/GrowingTreeAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// The scrolling area of the conversation view and of the history page: a
// rounded card with a vertical gradient behind the content, the growing
// tree drawn on that card while the assistant works, and the content
// faded out at the top and bottom edges.
//
// The tree is an invisible child covering the viewport; the viewport paints
// it itself, between the card and the content. Owners start and stop it
// with animation.setActive.
class Viewport : public juce::Viewport
{
public:
    Viewport();
    ~Viewport() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // The card lies inside these margins.
    static constexpr int cardSide = 6;
    static constexpr int cardTop = 12;
    static constexpr int cardBottom = 6;
    static constexpr int cornerRadius = 6;
    static constexpr int topFadeHeight = 20;
    static constexpr int bottomFadeHeight = 26;

    GrowingTreeAnimation animation;

    juce::ColourGradient backgroundGradient;
    juce::Colour gradientStartColour;
    juce::Colour gradientEndColour;
    bool gradientStale = true;

    JUCE_DECLARE_NON_COPYABLE (Viewport)
};
} // namespace vq
