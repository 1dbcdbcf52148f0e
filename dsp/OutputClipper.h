#pragma once

#include "dsp/SimdMath.h"
#include "dsp/StateImage.h"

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

// The last stage of the kernel, for both channels of a frame at once. The
// kernel carries its signal at 1/1.1 of its level and asks for the row of
// slope 1.1, so small signals come out at unit gain and a constant level
// settles at full scale. The gain applied to a sample is the average of
// g(y) = P(y^2) (the polynomial over y, and 1/y above 1) under a triangular
// window over the last three input magnitudes, found from its first two
// antiderivatives; that is second-order antiderivative anti-aliasing, and
// it centres the gain on the previous frame, so the clipper delays by one
// frame and scales the previous input.
//
// Because the averaged gain multiplies the previous sample, a transient
// (a spike, the edge of a full-scale square wave, a fast full-scale sine)
// can come out above 1.0; only a settled level is bounded. The block
// processing's optional hard limit is what bounds the output.
class OutputClipper
{
public:
    using Float4 = simd::Float4;
    using Double2 = simd::Double2;

    static constexpr double clipperThreshold = 1.0e-6;

    OutputClipper() noexcept;

    // Once per block: interpolates the row whose slope at 0 is the given
    // scale (limited to the table's range), evaluated the way the kernel's
    // float scale and the double table meet.
    void selectRow (float inputScale) noexcept;

    // Forgets the previous signed inputs; the magnitudes stay.
    void reset() noexcept;

    // Every value a frame takes from the frames before it back to how a new
    // clipper has them (reset keeps the two previous magnitudes).
    void forgetHistory() noexcept;

    // One frame: the mixed samples of the left and right channel in lanes
    // 0 and 1 in; out, the previous frame's samples times their averaged
    // gains (lanes 2 and 3 are 0).
    Float4 process (Float4 mixed) noexcept;

    // Longest run processBlock takes at once.
    static constexpr int maxBlockFrames = 64;

    // count frames (at most maxBlockFrames) at once: the same bits as count
    // calls of process. Nothing links one frame's work to the next but the
    // input magnitudes, so every step runs over all frames before the next
    // one starts, two frames to a 256-bit register where the processor has
    // them (see crv::simd::wideVectorsEnabled).
    void processBlock (const Float4* mixed, Float4* out, int count) noexcept;

    // g(y): the polynomial's gain P(y) / y, and 1 / y above 1.
    double gain (double y) const noexcept;

    // The first antiderivative of g (the polynomial's own integral up to 1,
    // then a logarithm) and the antiderivative of y g(y) (the polynomial's
    // integral up to 1, then linear), for both lanes.
    void antiderivatives (Double2 y, Double2& f1, Double2& f2) const noexcept;

    const double* getRow() const noexcept { return clipperRow; }
    double getDrive() const noexcept { return clipperDrive; }
    double getPreviousMagnitude (int channel) const noexcept { return x1[channel]; }
    double getMagnitudeBeforeThat (int channel) const noexcept { return x2[channel]; }
    float getPreviousInput (int channel) const noexcept { return vPrev[channel]; }

    // Everything a frame takes from before it, as bits: the selected row
    // with what is derived from it, and the previous inputs with their
    // antiderivatives. (The shape table never changes after construction;
    // the block arrays only carry values within a block.)
    void addStateTo (StateImage& image) const noexcept
    {
        const auto* first = reinterpret_cast<const std::byte*> (&clipperRow);
        const auto* end = reinterpret_cast<const std::byte*> (&blockX);
        image.addBytes (first, (std::size_t) (end - first));
    }

    double shapeTable[shapeRowCount][shapeCoefficientCount];
    double shapeSlopes[shapeRowCount];

private:
    template <typename V>
    void antiderivativesOf (V y, V& f1, V& f2) const noexcept;
    template <typename V>
    void runBlock (const Float4* mixed, Float4* out, int count) noexcept;
    void processBlockWide (const Float4* mixed, Float4* out, int count) noexcept;

    // Every member that frames read or write lies from clipperRow up to
    // blockX (see addStateTo).
    double clipperRow[shapeCoefficientCount] {};
    double clipperDrive = 1.0;
    // The row's coefficients over the antiderivatives' divisors: row[k] /
    // (2k + 1) and row[k] / (2k + 2).
    double weights1[shapeCoefficientCount] {};
    double weights2[shapeCoefficientCount] {};
    double f1AtOne = 0.0;
    double f2AtOne = 0.0;
    // The row's non-zero terms, and how many (even, odd) pairs of terms
    // reach the last of them. A zero term adds an exact zero to a sum that
    // is never -0, so leaving it out changes no bit; the product's row has
    // three terms of fourteen.
    bool termUsed[shapeCoefficientCount] {};
    int termPairs = shapeCoefficientCount / 2;

    // Per channel (one per lane): the previous two input magnitudes with
    // their antiderivatives, computed when they were the current value, and
    // the previous signed input.
    Double2 x1 {}, f1AtX1 {}, f2AtX1 {};
    Double2 x2 {}, f1AtX2 {}, f2AtX2 {};
    bool antiderivativesValid = false;
    float vPrev[2] {};

    // processBlock's frames: entry i + 2 belongs to frame i, entries 0 and
    // 1 to the two frames before the block (one spare entry at the end pads
    // an odd count to whole registers).
    alignas (32) Double2 blockX[maxBlockFrames + 3];
    alignas (32) Double2 blockF1[maxBlockFrames + 3];
    alignas (32) Double2 blockF2[maxBlockFrames + 3];
    alignas (32) Double2 blockPrevious[maxBlockFrames + 1];
};

//==============================================================================
// The per-frame part, inline: the kernel calls it for every frame.
inline double OutputClipper::gain (double y) const noexcept
{
    if (y > 1.0)
        return 1.0 / y;

    const double y2 = y * y;
    double sum = 0.0, power = 1.0;
    for (int k = 0; k < 2 * termPairs; ++k)
    {
        if (termUsed[k])
            sum += clipperRow[k] * power;
        power *= y2;
    }
    return sum;
}

// F1(y) = sum row[k] y^(2k+1) / (2k+1) and F2(y) = sum row[k] y^(2k+2) / (2k+2)
// up to 1; above 1, F1(1) + ln y and F2(1) + (y - 1). Even and odd terms
// run as two chains to halve the dependency on the powers. V is a vector
// of doubles (two lanes, or four in the wide path), each lane on its own.
template <typename V>
inline void OutputClipper::antiderivativesOf (V y, V& f1, V& f2) const noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    const V zero {};
    const V one = zero + 1.0;
    // The smaller of y and 1, and 1 for a NaN (as minpd).
    const V yc = y < one ? y : one;
    const V y2 = yc * yc;
    const V y4 = y2 * y2;

    V evenPower = one, oddPower = y2;
    V f1Even = zero, f1Odd = zero, f2Even = zero, f2Odd = zero;
    for (int k = 0; k < 2 * termPairs; k += 2)
    {
        if (termUsed[k])
        {
            f1Even += weights1[k] * evenPower;
            f2Even += weights2[k] * evenPower;
        }
        if (termUsed[k + 1])
        {
            f1Odd += weights1[k + 1] * oddPower;
            f2Odd += weights2[k + 1] * oddPower;
        }
        evenPower *= y4;
        oddPower *= y4;
    }
    f1 = yc * (f1Even + f1Odd);
    f2 = y2 * (f2Even + f2Odd);

    for (int ch = 0; ch < lanes; ++ch)
    {
        if (y[ch] > 1.0)
        {
            f1[ch] = f1AtOne + std::log (y[ch]);
            f2[ch] = f2AtOne + (y[ch] - 1.0);
        }
    }
}

inline void OutputClipper::antiderivatives (Double2 y, Double2& f1, Double2& f2) const noexcept
{
    antiderivativesOf (y, f1, f2);
}

// The gain applied to the previous frame's sample is the mean of g under a
// triangular window from x2 through x1 to x: a falling half over [x1, x]
// and a rising half over [x2, x1], each from the antiderivatives, or half
// of g at its end when the interval is too short to divide by. The
// antiderivatives at x1 and x2 were computed on the frames that brought
// them, so each frame evaluates them once, at its own value.
inline simd::Float4 OutputClipper::process (Float4 mixed) noexcept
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
