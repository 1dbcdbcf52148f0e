#pragma once

// Whether the kernel's 256-bit paths run. They need AVX2 (and the FMA that
// glibc's 256-bit vector functions use), which the build does not assume:
// the binaries are built for plain x86-64, the wide paths are compiled for
// AVX2 function by function, and the processor is asked once, when the
// library loads, whether it has them. Where it has not, or where they are
// switched off, the 128-bit paths run instead. Each wide path says what it
// gives next to its 128-bit path: the same bits where it only packs more
// frames into a register or uses the AVX2 forms of the same operations,
// the result of the same formula through a vector library function (within
// a unit in the last place of it) where the 128-bit path calls the scalar
// one, or, in the kernel's three-band splits only, multiply-adds rounded
// once instead of twice.

namespace crv::simd
{
// The processor has what the wide paths need.
bool wideVectorsSupported() noexcept;

// The wide paths run: supported and not switched off.
bool wideVectorsEnabled() noexcept;

// For tests and comparisons, while no audio runs: switches the wide paths
// off, or back on where they are supported.
void enableWideVectors (bool shouldBeEnabled) noexcept;

// Where the wide paths run and the processor also has AVX-512 (F, DQ and
// VL), the detector's vector function calls take 512 bits at a time:
// glibc's 16-lane powf and 8-lane log cost about two thirds of their 256-bit
// forms per value, and give the same formula within the same unit in the
// last place (on rare values the other side of it). Only processors whose
// AVX-512 also has VBMI2 take it: that leaves out the first generations
// (Skylake-SP to Cooper Lake), which lower the clock of the whole core for
// a while after 512-bit arithmetic, and would slow the host's other work
// more than it saves here.
bool vectors512Supported() noexcept;

// The 512-bit calls run: the wide paths run, and the 512-bit ones are
// supported and not switched off.
bool vectors512Enabled() noexcept;

// For tests and comparisons, while no audio runs: switches the 512-bit
// calls off, or back on where they are supported.
void enableVectors512 (bool shouldBeEnabled) noexcept;
} // namespace crv::simd
