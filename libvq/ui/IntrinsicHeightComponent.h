#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// A component that knows how tall it must be at its current width, so that
// the window's lists can stack blocks of varying height: the container
// gives it the width with height 0, asks, and then sets the height.
class IntrinsicHeightComponent : public juce::Component
{
public:
    IntrinsicHeightComponent();
    ~IntrinsicHeightComponent() override;

    virtual int getIntrinsicHeight() const = 0;

    JUCE_DECLARE_NON_COPYABLE (IntrinsicHeightComponent)
};
} // namespace vq
