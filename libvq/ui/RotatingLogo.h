#pragma once

#include "libvq/ui/WindowVisibilityWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// The busy indicator: two rings that turn about a centre dot once a second
// while their distance from it swings through zero every 5 seconds, so
// they pass through each other. It ticks only while visible (and its
// window is shown); after a pause it goes on from where the elapsed time
// puts it.
class RotatingLogo : public juce::Component,
                     public juce::Timer
{
public:
    RotatingLogo();
    ~RotatingLogo() override;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    float getAngle() const { return angle; }
    float getPulse() const { return pulse; }

    static constexpr int tickIntervalMs = 33;

    // The figure's width as a share of its height.
    static constexpr float aspect = 0.72333336f;

private:
    WindowVisibilityWatch windowWatch { *this, [this] { visibilityChanged(); } };
    bool restartPending = true;
    juce::uint32 lastTickMs = 0;
    float angle = 0.0f;
    float pulse = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (RotatingLogo)
};
} // namespace vq
