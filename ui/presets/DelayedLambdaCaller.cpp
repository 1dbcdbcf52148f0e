#include "ui/presets/DelayedLambdaCaller.h"

DelayedLambdaCaller::DelayedLambdaCaller (std::function<void()> functionToCall, int delayMilliseconds)
    : function (std::move (functionToCall)),
      due (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, delayMilliseconds))
{
    startTimer (juce::jmax (1, delayMilliseconds));
}

DelayedLambdaCaller::~DelayedLambdaCaller()
{
    stopTimer();
}

void DelayedLambdaCaller::timerCallback()
{
    // JUCE's timer thread counts a new timer from its own last tick, so the
    // first callback can come tens of milliseconds early; the rest of the
    // delay is waited out. (The difference wraps with the counter.)
    const auto left = (int) (due - juce::Time::getMillisecondCounter());

    if (left > 0)
    {
        startTimer (left);
        return;
    }

    // Nothing of this object may be touched once the function runs: the
    // function's owner forgets the pointer, and may be gone by its end.
    auto call = std::move (function);
    delete this;

    if (call)
        call();
}
