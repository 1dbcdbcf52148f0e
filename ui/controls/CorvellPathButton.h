#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellParameterFloat;

// An icon button drawn from a shape: the shape is scaled, keeping its
// proportions, into the button less an inset and centred there. The kinds
// differ in how they draw it (CorvellClosedPathButton, CorvellOpenPathButton).
// The background is the button's colour 0x1000280, transparent unless the
// owner sets one.
class CorvellPathButton : public juce::Button
{
public:
    // The inset is in pixels at scale 1.
    CorvellPathButton (const juce::Path& shape, int inset, CorvellParameterFloat* uiScale);
    ~CorvellPathButton() override;

    // Fits the shape to the new size and the scale of the moment.
    void resized() override;

    // The owner pushes the state the button mirrors; repaints only on a change.
    void setHighlighted (bool shouldBeHighlighted);

    // `shape` scaled into the button by the last layout; a shape with empty
    // bounds, or an inset that leaves no room, stays as it is.
    juce::Path fittedShape;
    bool highlighted = false;
    const juce::Path shape;
    const int inset;
    CorvellParameterFloat* const uiScale;

    JUCE_DECLARE_NON_COPYABLE (CorvellPathButton)
};
