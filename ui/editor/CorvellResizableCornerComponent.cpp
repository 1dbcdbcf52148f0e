/*
 * Changes only how the framework's corner dragger is painted; its dragging and size limits stay as
 * inherited.
 */
#include "ui/editor/CorvellResizableCornerComponent.h"

#include "ui/controls/CorvellLookAndFeel.h"

#include <algorithm>

CorvellResizableCornerComponent::CorvellResizableCornerComponent (juce::Component* componentToResize,
                                                                  juce::ComponentBoundsConstrainer* constrainer)
    : juce::ResizableCornerComponent (componentToResize, constrainer)
{
}

CorvellResizableCornerComponent::~CorvellResizableCornerComponent() = default;

void CorvellResizableCornerComponent::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // The number of whole spacings in the shorter side. At 26 by 26 this is 5, so the offsets run
    // from 0 to 20 and four lines have length. A side under 5 pixels gives 0 and draws nothing.
    const int count = std::min (width, height) / lineSpacing;

    g.setColour (findColour (CorvellLookAndFeel::accentColourId));

    // Half-pixel coordinates keep each 1-pixel line on whole pixels. The
    // first line (k = 0) has no length.
    for (int k = 0; k < count; ++k)
    {
        const auto offset = (float) (lineSpacing * k);
        g.drawLine ((float) width + 0.5f, (float) height - offset + 0.5f,
                    (float) width - offset + 0.5f, (float) height + 0.5f, 1.0f);
    }
}
