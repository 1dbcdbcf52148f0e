#include "dsp/DisplayChannelDB.h"

#include <cmath>

DisplayChannelDB::~DisplayChannelDB() = default;

float DisplayChannelDB::convert (float value) noexcept
{
    const float magnitude = std::fabs (value);
    return magnitude > floor ? 20.0f * std::log10 (magnitude) : floorDb;
}
