#pragma once

#include "libvq/ui/AssistantButton.h"

namespace vq
{
// A dot on a square showing whether something is selected. Its owner
// writes `state` and repaints.
class SelectorButton : public AssistantButton
{
public:
    SelectorButton();
    ~SelectorButton() override;

    // 0 not selected, 1 selected, 2 partly selected; any other value shows
    // the square without a dot.
    int state = 0;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    JUCE_DECLARE_NON_COPYABLE (SelectorButton)
};
} // namespace vq
