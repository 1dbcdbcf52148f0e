/*
 * Settles at library load which vector widths the processor offers and pairs each answer with an
 * atomic switch that can be turned off later. The setters mask a request with the load-time
 * answer, so asking for an unsupported width leaves it off.
 */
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

bool detectVectors512() noexcept
{
#if CRV_SIMD_LIBMVEC
    __builtin_cpu_init();
    return detectWideVectors() && __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0
        && __builtin_cpu_supports ("avx512vl") != 0 && __builtin_cpu_supports ("avx512vbmi2") != 0;
#else
    return false;
#endif
}

// Decided once when the library loads, never on the audio thread.
const bool supported = detectWideVectors();
// Initialisers run in declaration order, so each switch must stay below the constant it copies.
std::atomic<bool> enabled { supported };
const bool supported512 = detectVectors512();
std::atomic<bool> enabled512 { supported512 };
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

bool vectors512Supported() noexcept
{
    return supported512;
}

bool vectors512Enabled() noexcept
{
    // Needs both switches: turning the wide paths off also stops the 512-bit calls, and enabled512
    // keeps its own setting for when they return.
    return enabled512.load (std::memory_order_relaxed) && enabled.load (std::memory_order_relaxed);
}

void enableVectors512 (bool shouldBeEnabled) noexcept
{
    enabled512.store (shouldBeEnabled && supported512, std::memory_order_relaxed);
}
} // namespace crv::simd
