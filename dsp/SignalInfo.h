#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace crv
{
// What travels downstream with the audio: pairs of {kind, value}. The only
// kind used is 0, whose value is the signal's bandwidth in Hz (half the
// sample rate it was produced at).
using SignalInfo = std::vector<std::pair<std::int32_t, float>>;
} // namespace crv
