#pragma once

#include <cmath>

namespace crv::Zestrel
{
// The family of 26 odd polynomials the soft clipper and the drive modules
// pick their knee from: row r is c[0] x + c[1] x^3 + ... + c[13] x^27,
// normalised to 1 at x = 1 with a flat top there. Rows 1 to 13 are
// ((2N + 1) x - x^(2N + 1)) / 2N for N = 13 .. 1, rows 14 to 25 the
// normalised integrals of (1 - t^2)^n for n = 2 .. 13; row 0 is the
// identity. Slopes at 0 (c[0]) increase with the row.
inline constexpr int shapeRowCount = 26;
inline constexpr int shapeCoefficientCount = 14;

void buildShapeTable (double (&table)[shapeRowCount][shapeCoefficientCount],
                      double (&slopes)[shapeRowCount]);
void buildShapeTable (float (&table)[shapeRowCount][shapeCoefficientCount],
                      float (&slopes)[shapeRowCount]);

// The last stage of the kernel. The kernel carries its signal at 1/1.1 of
// its level and asks for the row of slope 1.1, so small signals come out at
// unit gain and a constant level settles at full scale. The gain applied to
// a sample is the average of g(y) = P(y^2) (the polynomial over y, and 1/y
// above 1) under a triangular window over the last three input magnitudes,
// found from its first two antiderivatives; that is second-order
// antiderivative anti-aliasing, and it centres the gain on the previous
// frame, so the clipper delays by one frame and scales the previous input.
//
// Because the averaged gain multiplies the previous sample, a transient
// (a spike, the edge of a full-scale square wave, a fast full-scale sine)
// can come out above 1.0; only a settled level is bounded. The block
// processing's optional hard limit is what bounds the output.
template <int NumChannels>
class OutputClipper
{
public:
    static constexpr double clipperThreshold = 1.0e-6;

    OutputClipper() noexcept { buildShapeTable (shapeTable, shapeSlopes); }

    // Once per block: interpolates the row whose slope at 0 is the given
    // scale (limited to the table's range), evaluated the way the kernel's
    // float scale and the double table meet.
    void selectRow (float inputScale) noexcept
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
        for (int k = 0; k < shapeCoefficientCount; ++k)
            clipperRow[k] = (1.0 - t) * shapeTable[i][k] + t * shapeTable[i + 1][k];

        clipperDrive = 1.0;
        aboveOne1 = antiderivative1 (1.0);
        aboveOne2 = antiderivative2 (1.0);
    }

    // Forgets the previous signed input; the magnitudes stay.
    void reset() noexcept
    {
        for (auto& v : vPrev)
            v = 0.0f;
    }

    // One frame of one channel; returns the previous frame's input times
    // the averaged gain.
    float processSample (int channel, float v) noexcept
    {
        const double x = std::fabs ((double) v) * clipperDrive;
        const double x1v = x1[channel];
        const double x2v = x2[channel];

        const double f1x = F1 (x), f2x = F2 (x);
        const double f1x1 = F1 (x1v), f2x1 = F2 (x1v);

        double a;
        if (std::fabs (x - x1v) >= clipperThreshold)
        {
            const double d = x - x1v;
            a = (f2x1 - f2x + x * (f1x - f1x1)) / (d * d);
        }
        else
        {
            a = gain (x) * 0.5;
        }

        double b;
        if (std::fabs (x1v - x2v) >= clipperThreshold)
        {
            const double d = x1v - x2v;
            b = (f2x1 - F2 (x2v) - x2v * (f1x1 - F1 (x2v))) / (d * d);
        }
        else
        {
            b = gain (x2v) * 0.5;
        }

        const double gbar = (a + b) * clipperDrive;
        // One rounding at the end: rounding the gain to float first would
        // let a settled level above full scale land one step below 1.0
        // (1 / v rounded, times v) for about one value in seven.
        const auto out = static_cast<float> (gbar * (double) vPrev[channel]);

        x2[channel] = x1v;
        x1[channel] = x;
        vPrev[channel] = v;
        return out;
    }

    // g(y): the polynomial's gain y -> P(y) / y, and 1 / y above 1.
    double gain (double y) const noexcept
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

    // First antiderivative of g: the polynomial's own integral up to 1,
    // then a logarithm.
    double F1 (double y) const noexcept
    {
        return y > 1.0 ? aboveOne1 + std::log (y) : antiderivative1 (y);
    }

    // Antiderivative of y g(y): the polynomial's integral up to 1, then
    // linear (y g(y) is 1 there).
    double F2 (double y) const noexcept
    {
        return y > 1.0 ? aboveOne2 + (y - 1.0) : antiderivative2 (y);
    }

    double shapeTable[shapeRowCount][shapeCoefficientCount];
    double shapeSlopes[shapeRowCount];
    double clipperRow[shapeCoefficientCount] {};
    double clipperDrive = 1.0;
    double x1[NumChannels] {};
    double x2[NumChannels] {};
    float vPrev[NumChannels] {};

private:
    double antiderivative1 (double y) const noexcept
    {
        static constexpr double divisors[shapeCoefficientCount] = {
            1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11, 1.0 / 13,
            1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23, 1.0 / 25, 1.0 / 27
        };
        const double y2 = y * y;
        double sum = 0.0, power = y;
        for (int k = 0; k < shapeCoefficientCount; ++k)
        {
            sum += clipperRow[k] * divisors[k] * power;
            power *= y2;
        }
        return sum;
    }

    double antiderivative2 (double y) const noexcept
    {
        static constexpr double divisors[shapeCoefficientCount] = {
            1.0 / 2, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 10, 1.0 / 12, 1.0 / 14,
            1.0 / 16, 1.0 / 18, 1.0 / 20, 1.0 / 22, 1.0 / 24, 1.0 / 26, 1.0 / 28
        };
        const double y2 = y * y;
        double sum = 0.0, power = y2;
        for (int k = 0; k < shapeCoefficientCount; ++k)
        {
            sum += clipperRow[k] * divisors[k] * power;
            power *= y2;
        }
        return sum;
    }

    double aboveOne1 = 0.0;   // F1(1) and F2(1) of the current row
    double aboveOne2 = 0.0;
};
} // namespace crv::Zestrel
