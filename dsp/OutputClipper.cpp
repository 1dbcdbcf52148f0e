#include "dsp/OutputClipper.h"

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
} // namespace crv::Zestrel
