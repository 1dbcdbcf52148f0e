#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellParameterFloat;

// The close button of the settings, library and save pages: an X of two
// diagonals in a centred square, thicker while the mouse is over it.
class CorvellExitButton : public juce::Button
{
public:
    // The inset is at scale 1 and counts twice (one per side).
    CorvellExitButton (int inset, CorvellParameterFloat* uiScale);
    ~CorvellExitButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The cross for a button of this size: rising from the bottom left, then
    // falling from the bottom right. An inset beyond half the side mirrors it
    // about the centre.
    static juce::Path cross (int width, int height, int inset, float scale);

    const int inset;
    CorvellParameterFloat* const uiScale;

    JUCE_DECLARE_NON_COPYABLE (CorvellExitButton)
};
