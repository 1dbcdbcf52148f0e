#pragma once

#include <ctime>

namespace testsupport
{
// The processor time the calling thread has used so far, in milliseconds.
// Limits on how long a piece of work may take are checked against it: a
// loaded machine stretches the time on the clock many times over, but not
// the work a thread does (an endless loop shows here as much as there).
inline double threadCpuMs()
{
    timespec time {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
    return (double) time.tv_sec * 1000.0 + (double) time.tv_nsec / 1.0e6;
}
} // namespace testsupport
