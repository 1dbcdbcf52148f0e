#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vq
{
// The millisecond counter the library's animations advance by. It is the
// system's counter unless a test puts a clock of its own in its place to
// step the animations. Message thread only.
class LogoClock
{
public:
    using Source = std::function<juce::uint32()>;

    static juce::uint32 now();

    // Replaces the counter and returns the one replaced; an empty function
    // brings the system's counter back.
    static Source setSource (Source replacement);

    // The milliseconds from `last` to `now`; a counter that wrapped in
    // between gives the short way round, not a jump of 49 days.
    static juce::uint32 elapsed (juce::uint32 last, juce::uint32 now);
};
} // namespace vq
