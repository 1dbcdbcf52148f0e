/*
 * Joins the source on construction and leaves that same source on destruction, which must
 * therefore come first.
 */
#include "ui/controls/ManagedTimer.h"

#include "ui/controls/ManagedTimerSource.h"

ManagedTimer::ManagedTimer (ManagedTimerSource* timerSource)
    : source (timerSource)
{
    if (source != nullptr)
        source->addTimer (this);
}

ManagedTimer::~ManagedTimer()
{
    if (source != nullptr)
        source->removeTimer (this);
}
