#pragma once

#include <cstddef>
#include <cstdint>

// Single-precision FFT of real signals, four floats wide.
//
// Spectra use the ordered layout: place 0 holds the real DC value, place 1
// the real Nyquist value, places 2k and 2k + 1 the real and imaginary part
// of bin k for k = 1 to N / 2 - 1. Neither direction scales, so a backward
// transform of a forward transform gives N times the input.
//
// How it works: the N real samples are read as N / 2 complex values
// z[m] = x[2m] + i x[2m + 1]. Their lanes z[4v + j] (j = 0 to 3) go through
// four complex transforms of length N / 8 side by side, one per SIMD lane;
// a radix-4 step with the bin twiddles combines the lanes into the N / 2
// point transform, and a last linear pass splits that into the spectrum of
// the real signal. Backward undoes the steps in reverse order.
struct RealFftSetup
{
    std::uint32_t size = 0;       // N
    std::int32_t vectorCount = 0; // N / 8: vectors of four complex values, the lane length
    // [0] the lane length, [1] the number of factors, [2 ...] the radices of
    // the lane passes in the order they run (the same in both directions).
    std::int32_t factors[15] = {};
    std::int32_t kind = 0;        // 0: real; the only kind made here
    float* tableBlock = nullptr;  // owned, 64-byte aligned, holds every table below
    float* binTwiddles = nullptr; // lane combination: 3 N / 4 floats
    float* passTwiddles = nullptr;
    float* splitTwiddles = nullptr; // real split: N / 2 floats halved (forward), N / 2 whole (backward)
};

inline constexpr int realFftForward = 0;
inline constexpr int realFftBackward = 1;

// Null when N is not a positive multiple of 32 or N / 4 has a prime factor
// other than 2, 3 and 5.
RealFftSetup* createRealFftSetup (int N);

// direction 0: N real samples in, ordered spectrum out; 1: the reverse.
// Input and output are 16-byte aligned and hold N floats; they may be the
// same buffer. Never allocates: its scratch, 2 N floats, lives on the stack,
// so any number of threads may share one set-up.
void realFftTransform (const RealFftSetup* setup, const float* input, float* output, int direction) noexcept;

// Two channels at once: each output gets exactly what realFftTransform
// gives for its input. Where the processor has AVX2 and the wide paths are
// on (crv::simd::wideVectorsEnabled), both run in one pass, one channel in
// each half of 256-bit registers; otherwise one after the other. Each output
// may be its own channel's input; the two channels' buffers are otherwise
// separate. Never allocates: its scratch, 4 N floats, lives on the stack.
void realFftTransformPair (const RealFftSetup* setup, const float* input0, const float* input1, float* output0, float* output1,
                           int direction) noexcept;

void destroyRealFftSetup (RealFftSetup* setup);

// Blocks on 64-byte boundaries from the system allocator. The raw pointer
// sits in the 8 bytes before the usable block, so releasing needs only the
// usable pointer. Null when the system has no memory left.
void* allocateAlignedBlock (std::size_t bytes);
void releaseAlignedBlock (void* block);
