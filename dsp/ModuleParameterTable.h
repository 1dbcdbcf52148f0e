#pragma once

#include <array>
#include <cstddef>
#include <string>

// One row of a gain-computer module's parameter table: name, unit (empty
// where there is none), minimum, maximum and default.
struct ModuleParameterRow
{
    const char* name;
    const char* unit;
    float min, max, def;
};

// Copies a module's table into its public parameter arrays; the modules
// write their tables as constant rows in their sources.
template <typename Module, std::size_t N>
void loadParameterTable (Module& module, const ModuleParameterRow (&rows)[N])
{
    static_assert (N == (std::size_t) Module::numParameters, "one row per parameter");

    for (std::size_t i = 0; i < N; ++i)
    {
        module.parameterNames[i] = rows[i].name;
        module.parameterUnits[i] = rows[i].unit;
        module.parameterMin[i] = rows[i].min;
        module.parameterMax[i] = rows[i].max;
        module.parameterDefault[i] = rows[i].def;
    }
}

// A module's parameter arrays, filled from its rows by loadParameterTable,
// and the limit every value the module takes goes through.
template <int N>
struct ModuleParameterArrays
{
    static constexpr int numParameters = N;

    std::array<std::string, N> parameterNames;
    std::array<std::string, N> parameterUnits;
    std::array<float, N> parameterMin;
    std::array<float, N> parameterMax;
    std::array<float, N> parameterDefault;

    // Value limited to a parameter's row.
    float clampToRow (int index, float value) const noexcept
    {
        const float lo = parameterMin[(std::size_t) index];
        const float hi = parameterMax[(std::size_t) index];
        return value < lo ? lo : (value > hi ? hi : value);
    }
};
