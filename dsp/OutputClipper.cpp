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

} // namespace crv::Zestrel
