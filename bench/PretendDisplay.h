#pragma once

#include "platform/DisplayScale.h"

#include <optional>
#include <vector>

// Benchmarks that build editors run without an X server: a pretend display
// of this size at scale 1, its work area 25 pixels below the top.
inline void usePretendDisplay (int width, int height)
{
    DisplayScale::setPrimaryScaleSource ([] { return std::optional<double> (1.0); });
    DisplayScale::setDisplaysSource ([width, height]
    {
        return std::vector<DisplayScale::Area> { { { 0, 0, width, height }, { 0, 25, width, height - 25 } } };
    });
}
