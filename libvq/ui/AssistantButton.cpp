/*
 * Fits a copy of the subclass's icon into the button, picks one colour from the button's state and
 * strokes or fills the shape.
 */
#include "libvq/ui/AssistantButton.h"

#include "libvq/ui/VqLookAndFeel.h"

namespace vq
{
AssistantButton::AssistantButton (const juce::String& name) : juce::Button (name)
{
    setRepaintsOnMouseActivity (true);
}

AssistantButton::~AssistantButton() = default;

void AssistantButton::paintIcon (juce::Graphics& g, const juce::Path& icon, int inset, std::optional<float> strokeThickness,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto path = icon;

    // Clamping at 0 keeps the area from turning negative: a button 10 wide with an inset of 6
    // would give -2.
    const juce::Rectangle<float> area ((float) inset, (float) inset,
                                       (float) juce::jmax (0, getWidth() - 2 * inset),
                                       (float) juce::jmax (0, getHeight() - 2 * inset));
    const auto bounds = path.getBounds();

    // A button too small for its inset draws the icon at its unit size
    // rather than collapsing it to nothing.
    if (! area.isEmpty() && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));

    juce::Colour colour;

    // Disabled is tested first, so a disabled button shows no highlight under the pointer.
    if (! isEnabled())
        colour = findColour (VqLookAndFeel::iconColourId).withAlpha ((juce::uint8) 0x80);
    else if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        colour = findColour (VqLookAndFeel::iconHighlightColourId);
    else
        colour = findColour (VqLookAndFeel::iconColourId);

    g.setColour (colour);

    // Stroking comes after the scaling, so the thickness is in the button's units and does not
    // grow with the icon.
    if (strokeThickness.has_value())
        g.strokePath (path, juce::PathStrokeType (*strokeThickness));
    else
        g.fillPath (path);
}
} // namespace vq
