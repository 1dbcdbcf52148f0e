#include "ui/presets/DelayedLambdaCaller.h"

DelayedLambdaCaller::DelayedLambdaCaller (std::function<void()> functionToCall, int delayMilliseconds)
    : function (std::move (functionToCall))
{
    startTimer (delayMilliseconds);
}

DelayedLambdaCaller::~DelayedLambdaCaller()
{
    stopTimer();
}

void DelayedLambdaCaller::timerCallback()
{
    // Nothing of this object may be touched once the function runs: the
    // function's owner forgets the pointer, and may be gone by its end.
    auto call = std::move (function);
    delete this;

    if (call)
        call();
}
