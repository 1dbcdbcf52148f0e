#pragma once

#include "dsp/SimdMath.h"

#include <cstdint>

#if CRV_SIMD_SSE2
 #include <xmmintrin.h>
#endif

namespace crv
{
// Sets flush-to-zero and denormals-are-zero for as long as it lives and
// gives the caller's mode back afterwards. Denormals cost hundreds of
// cycles each in decaying filter states, so every place where the audio
// thread (or the graph's tick) enters the signal path holds one. A caller
// that keeps the control word itself (the processor does) hands in where.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept : ScopedFlushToZero (ownSavedMode) {}

    explicit ScopedFlushToZero (std::uint32_t& savedMode) noexcept : saved (savedMode)
    {
        saved = readMode();
        writeMode (saved | flushBits);
    }

    ~ScopedFlushToZero() { writeMode (saved); }

    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
#if CRV_SIMD_SSE2
    // MXCSR's flush-to-zero (bit 15) and denormals-are-zero (bit 6).
    static constexpr std::uint32_t flushBits = 0x8040u;
    static std::uint32_t readMode() noexcept { return _mm_getcsr(); }
    static void writeMode (std::uint32_t mode) noexcept { _mm_setcsr (mode); }
#elif defined(__aarch64__)
    // FPCR's flush-to-zero (bit 24), which also flushes denormal inputs.
    static constexpr std::uint32_t flushBits = 1u << 24;
    static std::uint32_t readMode() noexcept
    {
        std::uint64_t mode;
        asm volatile ("mrs %0, fpcr" : "=r"(mode));
        return (std::uint32_t) mode;
    }
    static void writeMode (std::uint32_t mode) noexcept { asm volatile ("msr fpcr, %0" : : "r"((std::uint64_t) mode)); }
#else
    static constexpr std::uint32_t flushBits = 0;
    static std::uint32_t readMode() noexcept { return 0; }
    static void writeMode (std::uint32_t) noexcept {}
#endif

    std::uint32_t ownSavedMode = 0;
    std::uint32_t& saved;
};
} // namespace crv
