#pragma once

#include "libvq/ui/WindowVisibilityWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vq
{
// The assistant's logo filled in `logoColourId`, with a highlight in
// `logoShimmerColourId` that sweeps across it during the first 5 s of
// every 30 s, starting as soon as the logo is first shown. It ticks every
// 33 ms while the sweep shows and redraws itself; between sweeps it ticks
// once, when the next one begins, and while it is not showing not at all.
class AnimatedLogo : public juce::Component,
                     public juce::Timer
{
public:
    AnimatedLogo();
    ~AnimatedLogo() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void colourChanged() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // Ticks resume or stop as the logo starts or stops showing.
    void showingChanged();

    // Where the 30-second cycle stands, in [0, 1).
    float getPhase() const { return phase; }
    bool isSweeping() const { return phase < sweepShare; }

    static constexpr int tickIntervalMs = 33;
    static constexpr float cycleMs = 30000.0f;

    // The sweep plays while the phase is below this: 5 of the 30 seconds.
    static constexpr float sweepShare = 1.0f / 6.0f;

private:
    void scheduleNextTick();

    WindowVisibilityWatch windowWatch { *this, [this] { showingChanged(); } };

    std::unique_ptr<juce::Drawable> drawable;
    juce::Path logoPath;
    juce::Path scaledPath;
    bool restartPending = true;
    juce::uint32 lastTickMs = 0;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (AnimatedLogo)
};
} // namespace vq
