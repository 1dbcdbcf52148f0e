#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// Milliseconds of a clock that never jumps with the wall clock: the sign-in
// server's deadlines are measured on it.
inline juce::int64 steadyNowMs()
{
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}
} // namespace vq
