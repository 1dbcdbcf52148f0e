#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's resize handle in its bottom-right corner: the framework's
// corner dragger, drawn as diagonal lines 5 pixels apart.
class CorvellResizableCornerComponent : public juce::ResizableCornerComponent
{
public:
    CorvellResizableCornerComponent (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* constrainer);
    ~CorvellResizableCornerComponent() override;

    void paint (juce::Graphics&) override;

    static constexpr int size = 26;
    static constexpr int lineSpacing = 5;
};
