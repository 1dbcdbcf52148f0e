/*
 * Builds the table of clipping polynomials and runs a soft clipper over blocks of two-channel
 * frames. selectRow has to come before the first block: it blends two neighbouring rows and
 * derives the weights the antiderivatives need. processBlock then chooses a two-lane or four-lane
 * runBlock, which places the block's magnitudes behind the two kept from earlier, evaluates all
 * antiderivatives, and only then forms the gains. Each gain multiplies the input one frame back,
 * so the last inputs and magnitudes are carried to the next block.
 */
#include "dsp/OutputClipper.h"

#include "dsp/SimdDispatch.h"

#include <cmath>
#include <cstring>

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
        // Starts at n = 2 because n = 1 would repeat row 13, 1.5 x - 0.5 x^3. For n = 2 the terms
        // 1, -2/3 and 1/5 sum to 8/15, so the slope becomes 1.875.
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
    // Stops one row short so that row i + 1 exists even for the steepest slope. A scale of 1.1f
    // lies just above row 9's slope of 11/10, so t is about 1e-6 and a trace of row 10 joins in.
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

    int lastTerm = 0;
    for (int k = 0; k < shapeCoefficientCount; ++k)
    {
        clipperRow[k] = row[k];
        weights1[k] = row[k] * (1.0 / (2 * k + 1));
        weights2[k] = row[k] * (1.0 / (2 * k + 2));
        termUsed[k] = row[k] != 0.0;
        lastTerm = termUsed[k] ? k : lastTerm;
    }
    // For a scale of 1.1f the terms are x, x^9 and x^11, so lastTerm is 5 and three pairs cover
    // terms 0 to 5.
    termPairs = lastTerm / 2 + 1;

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
    // The next frame out is zero, since its gain multiplies these values, while the gain window
    // carries on from the kept magnitudes.
    vPrev[0] = vPrev[1] = 0.0f;
}

void OutputClipper::forgetHistory() noexcept
{
    x1 = f1AtX1 = f2AtX1 = Double2 {};
    x2 = f1AtX2 = f2AtX2 = Double2 {};
    antiderivativesValid = false;
    vPrev[0] = vPrev[1] = 0.0f;
}

//==============================================================================
// In the wide path the 256-bit vectors only pass between functions inlined
// into one AVX2 function, never across a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// V holds whole frames (both lanes of each): one frame as Double2, two in
// the wide path. Lane for lane the operations are those of process.
template <typename V>
__attribute__ ((always_inline)) inline void OutputClipper::runBlock (const Float4* mixed, Float4* out, int count) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    constexpr int framesPerVector = lanes / 2;

    auto load = [] (const Double2* p)
    {
        // Copied instead of dereferenced, because four-lane loads at i - 1 do not start on a
        // 32-byte boundary.
        V v;
        std::memcpy (&v, p, sizeof (V));
        return v;
    };
    auto store = [] (V v, Double2* p) { std::memcpy (p, &v, sizeof (V)); };

    // The kept magnitudes outlive a change of row, but their antiderivatives do not: the
    // differences below would mix two polynomials.
    if (! antiderivativesValid)
    {
        antiderivatives (x1, f1AtX1, f2AtX1);
        antiderivatives (x2, f1AtX2, f2AtX2);
        antiderivativesValid = true;
    }

    blockX[0] = x2;
    blockF1[0] = f1AtX2;
    blockF2[0] = f2AtX2;
    blockX[1] = x1;
    blockF1[1] = f1AtX1;
    blockF2[1] = f2AtX1;
    blockPrevious[0] = simd::double2 (vPrev[0], vPrev[1]);

    for (int n = 0; n < count; ++n)
    {
        const Double2 v = simd::toDouble2 (mixed[n]);
        blockX[n + 2] = simd::abs (v) * clipperDrive;
        blockPrevious[n + 1] = v;
    }
    // With an odd count the four-lane path also loads entry count + 2, for 3 frames entry 5. The
    // result for it is dropped when out is written.
    blockX[count + 2] = blockX[count + 1];

    for (int i = 2; i < count + 2; i += framesPerVector)
    {
        V f1, f2;
        antiderivativesOf (load (blockX + i), f1, f2);
        store (f1, blockF1 + i);
        store (f2, blockF2 + i);
    }

    const V threshold = V {} + clipperThreshold;
    for (int i = 2; i < count + 2; i += framesPerVector)
    {
        const V x = load (blockX + i), xa = load (blockX + i - 1), xb = load (blockX + i - 2);
        const V f1x = load (blockF1 + i), f1a = load (blockF1 + i - 1), f1b = load (blockF1 + i - 2);
        const V f2x = load (blockF2 + i), f2a = load (blockF2 + i - 1), f2b = load (blockF2 + i - 2);

        const V falling = x - xa;
        // The integral of g(y) (x - y) over [xa, x], divided by the squared length. For xa = 1 and
        // x = 2 it is 2 ln 2 - 1 = 0.386, between half of g at the two ends, 0.5 and 0.25.
        V a = (f2a - f2x + x * (f1x - f1a)) / (falling * falling);
        const V rising = xa - xb;
        V b = (f2a - f2b - xb * (f1a - f1b)) / (rising * rising);

        // Too short to divide by: half of g at the interval's end.
        const auto fallingLong = (falling < V {} ? -falling : falling) >= threshold;
        const auto risingLong = (rising < V {} ? -rising : rising) >= threshold;
        // Equal neighbours gave 0 / 0 above, and such a lane is replaced here. A level settled at
        // 2 gets 0.25 + 0.25 = 0.5 and comes out at 1.
        for (int lane = 0; lane < lanes; ++lane)
        {
            if (! fallingLong[lane])
                a[lane] = gain (x[lane]) * 0.5;
            if (! risingLong[lane])
                b[lane] = gain (xb[lane]) * 0.5;
        }

        const V gained = (a + b) * clipperDrive * load (blockPrevious + i - 2);
        for (int f = 0; f < framesPerVector && i - 2 + f < count; ++f)
            out[i - 2 + f] = simd::toFloat4 (simd::double2 (gained[2 * f], gained[2 * f + 1]));
    }

    // This holds for a single frame too: entry 1, the old x1, then becomes x2.
    x2 = blockX[count];
    f1AtX2 = blockF1[count];
    f2AtX2 = blockF2[count];
    x1 = blockX[count + 1];
    f1AtX1 = blockF1[count + 1];
    f2AtX1 = blockF2[count + 1];
    // Read from mixed after out has been written, so the two buffers must not overlap.
    vPrev[0] = mixed[count - 1][0];
    vPrev[1] = mixed[count - 1][1];
}

#if CRV_SIMD_LIBMVEC
using Double4 = double __attribute__ ((vector_size (32)));

// The target attribute allows AVX2 instructions in this function alone, and flatten pulls runBlock
// into it. Call it only where wideVectorsEnabled has said yes.
__attribute__ ((target ("avx2"), flatten)) void OutputClipper::processBlockWide (const Float4* mixed, Float4* out, int count) noexcept
{
    runBlock<Double4> (mixed, out, count);
}
#else
void OutputClipper::processBlockWide (const Float4* mixed, Float4* out, int count) noexcept
{
    runBlock<Double2> (mixed, out, count);
}
#endif

void OutputClipper::processBlock (const Float4* mixed, Float4* out, int count) noexcept
{
    // runBlock reads mixed[count - 1], so it needs at least one frame.
    if (count <= 0)
        return;

    if (simd::wideVectorsEnabled())
        processBlockWide (mixed, out, count);
    else
        runBlock<Double2> (mixed, out, count);
}

} // namespace crv::Zestrel
