#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
// The assistant window's tooltips. Shared by every part of the window
// (through juce::SharedResourcePointer) and moved into whichever page shows,
// so that its tips are drawn inside the window.
//
// Two things JUCE's own tooltip window does not do:
// - a tip is placed inside the window, a little away from its edges, and
//   off the control it explains: above or below it, never over its text;
// - a label whose text had to be shortened to fit (a long preset name in a
//   narrow column) shows its whole text as its tip, when its owner gave it
//   no tip of its own.
class WindowTooltip : public juce::TooltipWindow
{
public:
    // Space kept between a tip and the window's edges, and between a tip and
    // the control it explains.
    static constexpr int edgeMargin = 4;
    static constexpr int gap = 4;

    WindowTooltip();
    ~WindowTooltip() override;

    juce::String getTipFor (juce::Component&) override;

    // Where a tip proposed at `proposed` goes, given the area it must stay in
    // (the window less the margin) and the area of what it explains, all in
    // one coordinate space.
    static juce::Rectangle<int> placed (juce::Rectangle<int> proposed, juce::Rectangle<int> area,
                                        juce::Rectangle<int> explained);

private:
    class Placement;

    juce::Rectangle<int> placedOffExplained (juce::Rectangle<int> proposed, juce::Rectangle<int> area) const;

    std::unique_ptr<Placement> placement;
    juce::Component::SafePointer<juce::Component> explained;

    JUCE_DECLARE_NON_COPYABLE (WindowTooltip)
};
} // namespace vq
