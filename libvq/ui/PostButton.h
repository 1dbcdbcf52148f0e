#pragma once

#include "libvq/ui/AssistantButton.h"

namespace vq
{
// Sends the prompt: a filled triangle pointing right, corners rounded.
class PostButton : public AssistantButton
{
public:
    // The icon in unit coordinates, built once per process.
    static const juce::Path Triangle;

    explicit PostButton (int inset = 2);
    ~PostButton() override;

    int inset;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    JUCE_DECLARE_NON_COPYABLE (PostButton)
};
} // namespace vq
