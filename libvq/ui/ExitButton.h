#pragma once

#include "libvq/ui/AssistantButton.h"

namespace vq
{
// Closes: a cross stroked 2 px wide. The look-and-feel makes the window's
// close button from it.
class ExitButton : public AssistantButton
{
public:
    // The icon in unit coordinates, built once per process.
    static const juce::Path Cross;

    explicit ExitButton (int inset);
    ~ExitButton() override;

    int inset;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    JUCE_DECLARE_NON_COPYABLE (ExitButton)
};
} // namespace vq
