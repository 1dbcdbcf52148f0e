#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Runs a function once, after a delay, on the message thread. It owns
// itself: create it with new and keep the pointer only to cancel it, which
// is deleting it before it fires. When it fires it deletes itself first and
// then runs the function, so the function may forget the pointer.
class DelayedLambdaCaller : private juce::Timer
{
public:
    DelayedLambdaCaller (std::function<void()> function, int delayMilliseconds);
    ~DelayedLambdaCaller() override;

private:
    void timerCallback() override;

    std::function<void()> function;
    // When the delay ends, on the millisecond counter.
    juce::uint32 due = 0;

    JUCE_DECLARE_NON_COPYABLE (DelayedLambdaCaller)
};
