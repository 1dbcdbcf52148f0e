#include "dsp/SimdDispatch.h"

#include "dsp/SimdMath.h"

#include <atomic>

namespace crv::simd
{
namespace
{
bool detectWideVectors() noexcept
{
#if CRV_SIMD_LIBMVEC
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
#else
    return false;
#endif
}

// Decided once when the library loads, never on the audio thread.
const bool supported = detectWideVectors();
std::atomic<bool> enabled { supported };
} // namespace

bool wideVectorsSupported() noexcept
{
    return supported;
}

bool wideVectorsEnabled() noexcept
{
    return enabled.load (std::memory_order_relaxed);
}

void enableWideVectors (bool shouldBeEnabled) noexcept
{
    enabled.store (shouldBeEnabled && supported, std::memory_order_relaxed);
}
} // namespace crv::simd
