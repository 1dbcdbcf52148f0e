#pragma once

#include "processor/parameters/CorvellParameterFloat.h"

// The editor's UI scale as the controls read it: the "uiscale" parameter's
// current value, or 1 when a control was given no parameter. Read on the
// message thread without a lock; a change is picked up at the next layout.
inline float uiScaleOf (const CorvellParameterFloat* uiScale)
{
    return uiScale != nullptr ? uiScale->value.load (std::memory_order_relaxed) : 1.0f;
}
