#include "dsp/OutputClipper.h"

#include <cmath>

namespace crv::Zestrel
{
void buildShapeTable (double (&table)[shapeRowCount][shapeCoefficientCount],
                      double (&slopes)[shapeRowCount])
{
    for (auto& row : table)
        for (auto& c : row)
            c = 0.0;

    table[0][0] = 1.0;

    // ((2N + 1) x - x^(2N + 1)) / 2N: flat at 1 with a knee that sharpens as
    // N grows.
    for (int r = 1; r <= 13; ++r)
    {
        const int n = 14 - r;
        table[r][0] = (2.0 * n + 1.0) / (2.0 * n);
        table[r][n] = -1.0 / (2.0 * n);
    }

    // Integral of (1 - t^2)^n from 0 to x, normalised to 1 at x = 1: every
    // derivative up to the n-th is flat at 1.
    for (int r = 14; r < shapeRowCount; ++r)
    {
        const int n = r - 12;
        double binomial = 1.0;
        double sum = 0.0;
        for (int p = 0; p <= n; ++p)
        {
            const double term = (p % 2 == 0 ? 1.0 : -1.0) * binomial / (2.0 * p + 1.0);
            table[r][p] = term;
            sum += term;
            binomial = binomial * (n - p) / (p + 1);
        }
        for (int p = 0; p <= n; ++p)
            table[r][p] /= sum;
    }

    for (int r = 0; r < shapeRowCount; ++r)
        slopes[r] = table[r][0];
}

void buildShapeTable (float (&table)[shapeRowCount][shapeCoefficientCount],
                      float (&slopes)[shapeRowCount])
{
    double wideTable[shapeRowCount][shapeCoefficientCount];
    double wideSlopes[shapeRowCount];
    buildShapeTable (wideTable, wideSlopes);

    for (int r = 0; r < shapeRowCount; ++r)
    {
        for (int k = 0; k < shapeCoefficientCount; ++k)
            table[r][k] = static_cast<float> (wideTable[r][k]);
        slopes[r] = static_cast<float> (wideSlopes[r]);
    }
}

//==============================================================================
OutputClipper::OutputClipper() noexcept
{
    buildShapeTable (shapeTable, shapeSlopes);
}

void OutputClipper::selectRow (float inputScale) noexcept
{
    float s = inputScale > 1.0f ? inputScale : 1.0f;
    const float top = static_cast<float> (shapeSlopes[shapeRowCount - 1]);
    s = s < top ? s : top;
    const double slope = s;

    int i = 0;
    for (int r = 1; r < shapeRowCount - 1; ++r)
        if (shapeSlopes[r] <= slope)
            i = r;

    const double t = (slope - shapeSlopes[i]) / (shapeSlopes[i + 1] - shapeSlopes[i]);
    clipperDrive = 1.0;

    bool same = true;
    double row[shapeCoefficientCount];
    for (int k = 0; k < shapeCoefficientCount; ++k)
    {
        row[k] = (1.0 - t) * shapeTable[i][k] + t * shapeTable[i + 1][k];
        same = same && row[k] == clipperRow[k];
    }

    // The same row every block in the product: nothing to refresh then.
    if (same && antiderivativesValid)
        return;

    for (int k = 0; k < shapeCoefficientCount; ++k)
    {
        clipperRow[k] = row[k];
        weights1[k] = row[k] * (1.0 / (2 * k + 1));
        weights2[k] = row[k] * (1.0 / (2 * k + 2));
    }

    // F1(1) and F2(1) from the same evaluation as below 1, so the pieces
    // meet exactly at full scale.
    Double2 f1, f2;
    f1AtOne = f2AtOne = 0.0;
    antiderivatives (simd::double2 (1.0), f1, f2);
    f1AtOne = f1[0];
    f2AtOne = f2[0];

    // The kept antiderivatives belong to the old row.
    antiderivativesValid = false;
}

void OutputClipper::reset() noexcept
{
    vPrev[0] = vPrev[1] = 0.0f;
}

double OutputClipper::gain (double y) const noexcept
{
    if (y > 1.0)
        return 1.0 / y;

    const double y2 = y * y;
    double sum = 0.0, power = 1.0;
    for (int k = 0; k < shapeCoefficientCount; ++k)
    {
        sum += clipperRow[k] * power;
        power *= y2;
    }
    return sum;
}

// F1(y) = sum row[k] y^(2k+1) / (2k+1) and F2(y) = sum row[k] y^(2k+2) / (2k+2)
// up to 1; above 1, F1(1) + ln y and F2(1) + (y - 1). Even and odd terms
// run as two chains to halve the dependency on the powers.
void OutputClipper::antiderivatives (Double2 y, Double2& f1, Double2& f2) const noexcept
{
    const Double2 one = simd::double2 (1.0);
    const Double2 yc = simd::min (y, one);
    const Double2 y2 = yc * yc;
    const Double2 y4 = y2 * y2;

    Double2 evenPower = one, oddPower = y2;
    Double2 f1Even {}, f1Odd {}, f2Even {}, f2Odd {};
    for (int k = 0; k < shapeCoefficientCount; k += 2)
    {
        f1Even += weights1[k] * evenPower;
        f1Odd += weights1[k + 1] * oddPower;
        f2Even += weights2[k] * evenPower;
        f2Odd += weights2[k + 1] * oddPower;
        evenPower *= y4;
        oddPower *= y4;
    }
    f1 = yc * (f1Even + f1Odd);
    f2 = y2 * (f2Even + f2Odd);

    for (int ch = 0; ch < 2; ++ch)
    {
        if (y[ch] > 1.0)
        {
            f1[ch] = f1AtOne + std::log (y[ch]);
            f2[ch] = f2AtOne + (y[ch] - 1.0);
        }
    }
}

// The gain applied to the previous frame's sample is the mean of g under a
// triangular window from x2 through x1 to x: a falling half over [x1, x]
// and a rising half over [x2, x1], each from the antiderivatives, or half
// of g at its end when the interval is too short to divide by. The
// antiderivatives at x1 and x2 were computed on the frames that brought
// them, so each frame evaluates them once, at its own value.
simd::Float4 OutputClipper::process (Float4 mixed) noexcept
{
    const Double2 x = simd::abs (simd::toDouble2 (mixed)) * clipperDrive;

    if (! antiderivativesValid)
    {
        antiderivatives (x1, f1AtX1, f2AtX1);
        antiderivatives (x2, f1AtX2, f2AtX2);
        antiderivativesValid = true;
    }

    Double2 f1x, f2x;
    antiderivatives (x, f1x, f2x);

    const Double2 falling = x - x1;
    Double2 a = (f2AtX1 - f2x + x * (f1x - f1AtX1)) / (falling * falling);
    const Double2 rising = x1 - x2;
    Double2 b = (f2AtX1 - f2AtX2 - x2 * (f1AtX1 - f1AtX2)) / (rising * rising);

    for (int ch = 0; ch < 2; ++ch)
    {
        if (! (std::fabs (falling[ch]) >= clipperThreshold))
            a[ch] = gain (x[ch]) * 0.5;
        if (! (std::fabs (rising[ch]) >= clipperThreshold))
            b[ch] = gain (x2[ch]) * 0.5;
    }

    // Gain times the previous sample in double, rounded once: rounding the
    // gain to float first would let a settled level above full scale land
    // one step below 1.0 (1 / v rounded, times v) for about one value in
    // seven.
    const Float4 out = simd::toFloat4 ((a + b) * clipperDrive * simd::double2 (vPrev[0], vPrev[1]));

    x2 = x1;
    f1AtX2 = f1AtX1;
    f2AtX2 = f2AtX1;
    x1 = x;
    f1AtX1 = f1x;
    f2AtX1 = f2x;
    vPrev[0] = mixed[0];
    vPrev[1] = mixed[1];
    return out;
}
} // namespace crv::Zestrel
