/*
 * Hands out what is left of one exit deadline that its callers share through a function-local
 * atomic.
 */
#include "libvq/api/ExitWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vq
{
int exitWaitLeftMs()
{
    using Clock = std::chrono::steady_clock;

    // Milliseconds on the steady clock; 0 until the first call.
    static std::atomic<std::int64_t> deadline { 0 };

    const auto now = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now().time_since_epoch()).count();
    std::int64_t expected = 0;
    deadline.compare_exchange_strong (expected, now + exitWaitMs);

    // A failed exchange loads the stored deadline into expected, so a call 2000 ms after the first
    // gets 3000.
    const auto end = expected != 0 ? expected : now + exitWaitMs;
    return (int) std::clamp<std::int64_t> (end - now, 0, exitWaitMs);
}
} // namespace vq
