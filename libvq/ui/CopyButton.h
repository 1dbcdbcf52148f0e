#pragma once

#include "libvq/ui/AssistantButton.h"

namespace vq
{
// Copies: a sheet in front of the edge of another, stroked 1 px wide.
class CopyButton : public AssistantButton
{
public:
    // The icon in unit coordinates, built once per process.
    static const juce::Path CopyPath;

    explicit CopyButton (int inset);
    ~CopyButton() override;

    int inset;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    JUCE_DECLARE_NON_COPYABLE (CopyButton)
};
} // namespace vq
