#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// The assistant window's look-and-feel.
class VqLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VqLookAndFeel();
    ~VqLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE (VqLookAndFeel)
};
} // namespace vq
