#pragma once

// The monotonic clock (CLOCK_MONOTONIC) in milliseconds: one clock for every
// process of the machine, so that a host program and the test that runs it
// can compare the moments they read. Nothing but the C library, as the
// host programs link nothing else.

#include <time.h>

inline double monotonicMs()
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}
