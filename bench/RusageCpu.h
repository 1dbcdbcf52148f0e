#pragma once

#include <sys/resource.h>

// User and system CPU seconds of the whole process (RUSAGE_SELF, every
// thread) or of the calling thread (RUSAGE_THREAD), as getrusage counts
// them.
inline double cpuSeconds (int who)
{
    rusage usage {};
    ::getrusage (who, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}
