#pragma once

namespace crv
{
// The constants the signal path shares, each written once. The float
// versions are the nearest floats, for coefficients the kernel evaluates in
// single precision.
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double twoPi = 2.0 * pi;
inline constexpr double ln10 = 2.30258509299404568402;

inline constexpr float piFloat = (float) pi;
inline constexpr float ln10Float = (float) ln10;

// 1 - 0.001^(1/1440), which is also 1 - 10^(-1/480): the step of a one-pole
// glide that comes within 0.001 of its target after 1440 steps (30 ms at
// 48 kHz) and 90 % of the way after 480. The effect's crossfade and the
// plain-delay resamplers' fade-in both move by it.
inline constexpr float glideStep = 0.0047855647f;
} // namespace crv
