#pragma once

// How the transfer-curve display samples a module's static curve: count
// points and their mean, in the precision the module computes its curve in
// (Real). Both kinds of module draw over the same inputs, so the points and
// the averaging are written once here.

namespace crv::curves
{
// Log-log: input levels from -60 to +24 dB, evenly over count points.
template <typename Real>
struct LogLogInputs
{
    Real step;

    explicit LogLogInputs (int count) noexcept
        : step (count > 1 ? Real (1) / (Real) (count - 1) : Real (1)) {}

    Real levelDb (int i) const noexcept { return Real (84) * (Real) i * step - Real (60); }
};

// Linear: inputs -2 + 4 i / count.
template <typename Real>
inline Real linearInput (int i, int count) noexcept
{
    return Real (4) * (Real) i / (Real) count - Real (2);
}

// Writes valueAt (i) for each of count points and their mean, summed in
// Real; count <= 0 writes nothing and a mean of 0. No allocation.
template <typename Real, typename ValueAt>
void sampleCurve (int count, float* values, float* average, ValueAt&& valueAt) noexcept
{
    *average = 0.0f;
    if (count <= 0)
        return;

    Real sum = 0;
    for (int i = 0; i < count; ++i)
    {
        const Real value = valueAt (i);
        values[i] = (float) value;
        sum += value;
    }
    *average = (float) (sum / (Real) count);
}
} // namespace crv::curves
