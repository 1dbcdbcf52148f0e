/*
 * Compares the real-input FFT with plain double-precision sums, then with itself in place, on two
 * channels at once and with wide vectors on and off; the four-lane vector types are checked at the
 * end. Spectra are packed into N floats: DC at place 0, Nyquist at place 1, then the real and
 * imaginary parts of bins 1 to N / 2 - 1 in pairs. Neither direction is scaled, so backward after
 * forward gives N times the signal. Setups and buffers free themselves, while the wide-vector
 * switch is shared state that the pair test changes and sets back at its end.
 */
#include "dsp/Float4.h"
#include "dsp/RealFft.h"
#include "dsp/SimdDispatch.h"

#include "support/AllocationCounter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr double pi = 3.14159265358979323846;

struct SetupDeleter
{
    // unique_ptr skips its deleter for a null pointer, so a SetupPtr holding a refused size
    // releases nothing.
    void operator() (RealFftSetup* s) const { destroyRealFftSetup (s); }
};
using SetupPtr = std::unique_ptr<RealFftSetup, SetupDeleter>;

// An aligned float buffer made the way the resamplers make theirs.
struct Buffer
{
    // The allocator counts in bytes, so 32 floats ask for 128.
    explicit Buffer (int n) : size (n), data (static_cast<float*> (allocateAlignedBlock (sizeof (float) * (size_t) n)))
    {
        // Zeroed so that a test can set a single place, as with x[0] = 1 in KnownSpectra, and rely
        // on silence elsewhere.
        std::fill (data, data + n, 0.0f);
    }
    // The buffer owns its block. Copying is deleted below because two copies would release the
    // same block twice.
    ~Buffer() { releaseAlignedBlock (data); }
    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;

    float& operator[] (int i) { return data[i]; }
    int size;
    float* data;
};

// The definitions of both directions, summed naively in double precision.
std::vector<double> naiveForward (const float* x, int N)
{
    // N real samples give N / 2 + 1 bins, but the first and last are purely real, so the result
    // fits in exactly N places.
    std::vector<double> out ((size_t) N);
    for (int k = 0; k <= N / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < N; ++n)
        {
            // k * n is reduced modulo N before the scaling, which keeps the angle within one turn
            // and its rounding error small: with N = 32, k = 5 and n = 13, 65 becomes 1.
            const double a = -2.0 * pi * (double) ((long long) k * n % N) / N;
            re += x[n] * std::cos (a);
            im += x[n] * std::sin (a);
        }
        // The imaginary parts of bins 0 and N / 2 are zero apart from rounding and are dropped.
        // That frees place 1 for the Nyquist bin; bin 3, for example, goes to places 6 and 7.
        if (k == 0)
            out[0] = re;
        else if (k == N / 2)
            out[1] = re;
        else
        {
            out[(size_t) (2 * k)] = re;
            out[(size_t) (2 * k + 1)] = im;
        }
    }
    return out;
}

// Takes the packed layout naiveForward returns and leaves out the division by N, as the transform
// under test does.
std::vector<double> naiveBackward (const float* X, int N)
{
    std::vector<double> out ((size_t) N);
    for (int n = 0; n < N; ++n)
    {
        // DC and Nyquist have no mirror image, so they count once. The Nyquist cosine is simply +1
        // and -1 in turn.
        double y = X[0] + X[1] * ((n % 2) == 0 ? 1.0 : -1.0);
        for (int k = 1; k < N / 2; ++k)
        {
            const double a = 2.0 * pi * (double) ((long long) k * n % N) / N;
            // The packed spectrum leaves out the mirrored bin N - k, which is the conjugate of bin
            // k. Adding both gives twice the real part of the product, hence the factor 2 and the
            // minus sign.
            y += 2.0 * (X[2 * k] * std::cos (a) - X[2 * k + 1] * std::sin (a));
        }
        out[(size_t) n] = y;
    }
    return out;
}

// Bins that should be zero make a relative check meaningless; the error of
// a float FFT grows with N times the largest input magnitude.
double toleranceFor (const float* x, int N)
{
    double largest = 0.0;
    for (int i = 0; i < N; ++i)
        largest = std::max (largest, (double) std::abs (x[i]));
    // For N = 512 and a peak of 1 this allows about 1.0e-4, for the large noise about 3. The floor
    // of 1.0e-3 keeps a nearly silent input from demanding an exact result.
    return 2.0e-7 * N * std::max (largest, 1.0e-3);
}

using Signal = std::function<float (int n, int N, std::mt19937&)>;

// A test signal computed place by place. The backward test uses the same functions to fill packed
// spectra, where "impulse" becomes DC alone and "late impulse" at N = 32 the imaginary part of bin
// 14.
struct NamedSignal
{
    const char* name;
    Signal value;
};

const std::vector<NamedSignal>& signals()
{
    // Built on the first call and kept. The two noise entries draw from the caller's generator in
    // list order, so moving an entry changes the numbers the later ones get.
    static const std::vector<NamedSignal> list {
        { "noise", [] (int, int, std::mt19937& r) { return std::uniform_real_distribution<float> (-1.0f, 1.0f) (r); } },
        { "impulse", [] (int n, int, std::mt19937&) { return n == 0 ? 1.0f : 0.0f; } },
        { "late impulse", [] (int n, int N, std::mt19937&) { return n == N - 3 ? 2.5f : 0.0f; } },
        { "alternating", [] (int n, int, std::mt19937&) { return (n % 2) == 0 ? 1.0f : -1.0f; } },
        { "cos bin 3", [] (int n, int N, std::mt19937&) { return (float) std::cos (2.0 * pi * 3 * n / N); } },
        { "sin bin 3", [] (int n, int N, std::mt19937&) { return (float) std::sin (2.0 * pi * 3 * n / N); } },
        { "dc", [] (int, int, std::mt19937&) { return -0.75f; } },
        { "large noise", [] (int, int, std::mt19937& r) { return std::uniform_real_distribution<float> (-3.0e4f, 3.0e4f) (r); } },
    };
    return list;
}

// The resamplers' sizes, the smallest size and sizes with factors 3 and 5 and
// with three lane passes.
const int testedSizes[] = { 32, 64, 96, 128, 160, 256, 480, 512 };
} // namespace

TEST (RealFft, SetupAcceptsOnlyMultiplesOf32WithSmallPrimeFactors)
{
    // Most of these are not positive multiples of 32. 224 and 352 are, but leave the factors 7 and
    // 11 after dividing by 32.
    for (int N : { 0, -32, 16, 31, 48, 100, 224, 32 * 7, 32 * 11, 33 })
        EXPECT_EQ (createRealFftSetup (N), nullptr) << N;

    // Divided by 32, these leave only factors 2, 3 and 5; 32 * 25 needs 5 twice.
    for (int N : { 32, 64, 96, 128, 160, 192, 256, 480, 512, 1024, 32 * 25 })
    {
        SetupPtr setup { createRealFftSetup (N) };
        // An ASSERT, because the lines after it read through the pointer.
        ASSERT_NE (setup, nullptr) << N;
        EXPECT_EQ (setup->size, (std::uint32_t) N);
        EXPECT_EQ (setup->vectorCount, N / 8);
        EXPECT_EQ (setup->kind, 0);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (setup->tableBlock) % 64, 0u);

        // factors[0] holds the length that was split up, factors[1] how many factors there are,
        // and the factors themselves start at factors[2]. Their product must give the length back.
        int product = 1;
        for (int i = 0; i < setup->factors[1]; ++i)
            product *= setup->factors[2 + i];
        EXPECT_EQ (product, setup->factors[0]) << N;
    }
}

TEST (RealFft, ForwardMatchesNaiveDft)
{
    for (int N : testedSizes)
    {
        SetupPtr setup { createRealFftSetup (N) };
        ASSERT_NE (setup, nullptr);
        Buffer x (N), X (N);
        // A fixed seed per size makes a failure repeatable while each size still gets its own
        // noise.
        std::mt19937 random (1234u + (unsigned) N);

        for (const auto& signal : signals())
        {
            for (int n = 0; n < N; ++n)
                x[n] = signal.value (n, N, random);
            // naiveForward reads x after the transform has run, so the reference is only right if
            // the transform left its input alone. This copy is what proves that below.
            const std::vector<float> before (x.data, x.data + N);

            realFftTransform (setup.get(), x.data, X.data, realFftForward);

            const auto expected = naiveForward (x.data, N);
            const double tolerance = toleranceFor (x.data, N);
            for (int i = 0; i < N; ++i)
                ASSERT_NEAR (X[i], expected[(size_t) i], tolerance) << "N " << N << ", " << signal.name << ", place " << i;
            EXPECT_TRUE (std::equal (before.begin(), before.end(), x.data)) << "input changed";
        }
    }
}

TEST (RealFft, KnownSpectra)
{
    // Exact shapes, independent of any reference: an impulse is flat, the
    // alternating sequence is all Nyquist, a cosine at bin 3 is N / 2 there.
    const int N = 128;
    SetupPtr setup { createRealFftSetup (N) };
    Buffer x (N), X (N);
    // With inputs no larger than 1, toleranceFor would give 2.0e-7 * 128, about 2.6e-5; this is
    // some four times wider.
    const double tolerance = 1.0e-4;

    x[0] = 1.0f;
    realFftTransform (setup.get(), x.data, X.data, realFftForward);
    // Every bin of the impulse is 1 + 0i: ones at both real-only places 0 and 1 and at the even
    // places, zeros at the odd places from 3 on.
    for (int i = 0; i < N; ++i)
        EXPECT_NEAR (X[i], (i < 2 || i % 2 == 0) ? 1.0 : 0.0, tolerance) << i;

    for (int n = 0; n < N; ++n)
        x[n] = (float) std::sin (2.0 * pi * 3 * n / N);
    realFftTransform (setup.get(), x.data, X.data, realFftForward);
    // A sine at bin 3 is purely imaginary and negative, so its -64 stands at place 2 * 3 + 1 = 7.
    for (int i = 0; i < N; ++i)
        EXPECT_NEAR (X[i], i == 7 ? -N / 2.0 : 0.0, tolerance) << i;

    for (int n = 0; n < N; ++n)
        x[n] = (n % 2) == 0 ? 1.0f : -1.0f;
    realFftTransform (setup.get(), x.data, X.data, realFftForward);
    // The height is N and not N / 2, because the Nyquist bin does not share its energy with a
    // mirrored one.
    for (int i = 0; i < N; ++i)
        EXPECT_NEAR (X[i], i == 1 ? (double) N : 0.0, tolerance) << i;
}

TEST (RealFft, BackwardMatchesNaiveInverse)
{
    for (int N : testedSizes)
    {
        SetupPtr setup { createRealFftSetup (N) };
        Buffer X (N), y (N);
        std::mt19937 random (99u + (unsigned) N);

        for (const auto& signal : signals())
        {
            // Spectra of every shape, including DC and Nyquist places alone.
            for (int i = 0; i < N; ++i)
                X[i] = signal.value (i, N, random);
            const std::vector<float> before (X.data, X.data + N);

            realFftTransform (setup.get(), X.data, y.data, realFftBackward);

            const auto expected = naiveBackward (X.data, N);
            // The bins between DC and Nyquist enter the sum with weight 2, so the allowance
            // doubles as well.
            const double tolerance = 2.0 * toleranceFor (X.data, N);
            for (int n = 0; n < N; ++n)
                ASSERT_NEAR (y[n], expected[(size_t) n], tolerance) << "N " << N << ", " << signal.name << ", sample " << n;
            EXPECT_TRUE (std::equal (before.begin(), before.end(), X.data)) << "input changed";
        }
    }
}

TEST (RealFft, InPlaceGivesTheSameResultAsOutOfPlace)
{
    for (int N : testedSizes)
    {
        SetupPtr setup { createRealFftSetup (N) };
        Buffer x (N), separate (N), inPlace (N);
        std::mt19937 random (7u);
        for (int n = 0; n < N; ++n)
            x[n] = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);

        // The same noise serves both directions: any N floats form a valid packed spectrum, since
        // the layout has no redundant places.
        for (int direction : { realFftForward, realFftBackward })
        {
            // Copied afresh for each direction, as the previous round overwrote inPlace with its
            // result.
            std::copy (x.data, x.data + N, inPlace.data);
            realFftTransform (setup.get(), x.data, separate.data, direction);
            realFftTransform (setup.get(), inPlace.data, inPlace.data, direction);
            for (int i = 0; i < N; ++i)
                ASSERT_EQ (inPlace[i], separate[i]) << "N " << N << ", direction " << direction << ", place " << i;
        }

        // Backward after forward, both in place: N times the signal.
        std::copy (x.data, x.data + N, inPlace.data);
        realFftTransform (setup.get(), inPlace.data, inPlace.data, realFftForward);
        realFftTransform (setup.get(), inPlace.data, inPlace.data, realFftBackward);
        // The error grows with N and the signal comes back N times larger, hence N * N: about
        // 0.001 at N = 32 and 0.26 at N = 512.
        for (int n = 0; n < N; ++n)
            ASSERT_NEAR (inPlace[n], N * x[n], 1.0e-6 * N * N) << "N " << N << ", sample " << n;
    }
}

// The two-channel transform runs both channels through 256-bit registers
// where it can; each channel must still come out with exactly the bits of
// the one-channel transform, wide or not, in place or not.
TEST (RealFft, PairGivesEachChannelTheBitsOfTheSingleTransform)
{
    const bool restore = crv::simd::wideVectorsEnabled();
    // Goes into the test report, so a run shows whether the processor had wide registers to test
    // at all.
    RecordProperty ("wide_supported", crv::simd::wideVectorsSupported() ? 1 : 0);
    std::mt19937 random (21u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (bool wide : { true, false })
    {
        crv::simd::enableWideVectors (wide);
        for (int N : testedSizes)
        {
            SetupPtr setup { createRealFftSetup (N) };
            Buffer in0 (N), in1 (N), expected0 (N), expected1 (N), out0 (N), out1 (N);
            for (int direction : { realFftForward, realFftBackward })
            {
                for (bool inPlace : { false, true })
                {
                    // Channel 1 at a different scale, so a swap or a mix of
                    // the channels cannot pass unnoticed.
                    for (int i = 0; i < N; ++i)
                    {
                        in0[i] = noise (random);
                        in1[i] = 100.0f * noise (random);
                    }
                    // The references are made under the same switch setting and out of place, so
                    // in0 and in1 are still intact for the pair call.
                    realFftTransform (setup.get(), in0.data, expected0.data, direction);
                    realFftTransform (setup.get(), in1.data, expected1.data, direction);

                    if (inPlace)
                    {
                        // In place the outputs double as inputs, so they are loaded first, wiping
                        // the previous round's results.
                        std::copy (in0.data, in0.data + N, out0.data);
                        std::copy (in1.data, in1.data + N, out1.data);
                        realFftTransformPair (setup.get(), out0.data, out1.data, out0.data, out1.data, direction);
                    }
                    else
                    {
                        realFftTransformPair (setup.get(), in0.data, in1.data, out0.data, out1.data, direction);
                    }

                    for (int i = 0; i < N; ++i)
                    {
                        // Comparing the bits is stricter than comparing floats: 0.0 and -0.0 would
                        // be equal as floats but differ here.
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (out0[i]), std::bit_cast<std::uint32_t> (expected0[i]))
                            << "channel 0, N " << N << ", direction " << direction << (inPlace ? ", in place" : "") << (wide ? ", wide" : "") << ", place " << i;
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (out1[i]), std::bit_cast<std::uint32_t> (expected1[i]))
                            << "channel 1, N " << N << ", direction " << direction << (inPlace ? ", in place" : "") << (wide ? ", wide" : "") << ", place " << i;
                    }
                }
            }
        }
    }
    // Later tests in the same process use the same switch, so it goes back to what it was.
    crv::simd::enableWideVectors (restore);
}

TEST (RealFft, TransformsNeverAllocate)
{
    SetupPtr setup { createRealFftSetup (256) };
    Buffer a (256), b (256), c (256), d (256);
    a[3] = 1.0f;

    // Created after the setup and the buffers, whose own allocations must not be counted.
    testsupport::AllocationCounter counter;
    // a is never written, and b, c and d are rebuilt from it in each round, so the values do not
    // grow: b ends every round as about 256 times a.
    for (int i = 0; i < 10; ++i)
    {
        realFftTransform (setup.get(), a.data, b.data, realFftForward);
        realFftTransform (setup.get(), b.data, b.data, realFftBackward);
        realFftTransformPair (setup.get(), a.data, b.data, c.data, d.data, realFftForward);
        realFftTransformPair (setup.get(), c.data, d.data, c.data, d.data, realFftBackward);
    }
    EXPECT_EQ (counter.count(), 0u);
}

// Both vector implementations must agree lane for lane with the obvious
// scalar meaning of each operation, whichever one the build uses.
template <typename V>
class Float4Test : public ::testing::Test
{
};

#if CRV_FLOAT4_HAS_SSE
using Float4Types = ::testing::Types<crv::plain::Float4, crv::sse::Float4>;
#else
using Float4Types = ::testing::Types<crv::plain::Float4>;
#endif
// Runs each test of the suite once per listed type: twice where SSE is available, otherwise once
// on the plain type.
TYPED_TEST_SUITE (Float4Test, Float4Types);

namespace
{
// Lane 0 is the one stored at the lowest address, and all expected values here are read in that
// order.
template <typename V>
void expectLanes (V v, float a, float b, float c, float d)
{
    alignas (16) float out[4];
    v.store (out);
    EXPECT_EQ (out[0], a);
    EXPECT_EQ (out[1], b);
    EXPECT_EQ (out[2], c);
    EXPECT_EQ (out[3], d);
}
} // namespace

TYPED_TEST (Float4Test, ArithmeticAndShuffles)
{
    using V = TypeParam;
    // Eight different small whole numbers: each lane of a result shows where it came from, and the
    // arithmetic is exact in float, so equality can be demanded.
    alignas (16) const float da[8] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
    // da + 4 lies 16 bytes on and is still aligned. da + 1, used further down, is not and has to
    // go through loadUnaligned.
    const V a = V::load (da), b = V::load (da + 4);

    expectLanes (a + b, 6.0f, 8.0f, 10.0f, 12.0f);
    expectLanes (a - b, -4.0f, -4.0f, -4.0f, -4.0f);
    expectLanes (a * b, 5.0f, 12.0f, 21.0f, 32.0f);
    expectLanes (-a, -1.0f, -2.0f, -3.0f, -4.0f);
    expectLanes (V::broadcast (0.5f), 0.5f, 0.5f, 0.5f, 0.5f);
    expectLanes (V::zero(), 0.0f, 0.0f, 0.0f, 0.0f);
    expectLanes (V::loadUnaligned (da + 1), 2.0f, 3.0f, 4.0f, 5.0f);

    // Lanes count from 0, so the even lanes of a hold 1 and 3, and its odd lanes 2 and 4.
    expectLanes (V::evenLanes (a, b), 1.0f, 3.0f, 5.0f, 7.0f);
    expectLanes (V::oddLanes (a, b), 2.0f, 4.0f, 6.0f, 8.0f);
    expectLanes (V::interleaveLow (a, b), 1.0f, 5.0f, 2.0f, 6.0f);
    expectLanes (V::interleaveHigh (a, b), 3.0f, 7.0f, 4.0f, 8.0f);
    // The low half of the first argument followed by the high half of the second.
    expectLanes (V::joinHalves (a, b), 1.0f, 2.0f, 7.0f, 8.0f);
    expectLanes (V::replaceLane0 (a, b), 5.0f, 2.0f, 3.0f, 4.0f);
    // The four neighbours 2, 3, 4, 5 that straddle both vectors, read backwards: lane 0 of b, then
    // lanes 3, 2 and 1 of a.
    expectLanes (V::reverseFromNext (a, b), 5.0f, 4.0f, 3.0f, 2.0f);
    expectLanes (V::evenLanesReversed (a, b), 7.0f, 5.0f, 3.0f, 1.0f);
    expectLanes (V::oddLanesReversed (a, b), 8.0f, 6.0f, 4.0f, 2.0f);
    EXPECT_EQ (b.lane0(), 5.0f);

    // Also fixes the argument order of set: lane 0 comes first. After the transpose, lane 2 of r1,
    // which is 6, stands in lane 1 of r2.
    V r0 = V::set (0, 1, 2, 3), r1 = V::set (4, 5, 6, 7), r2 = V::set (8, 9, 10, 11), r3 = V::set (12, 13, 14, 15);
    V::transpose (r0, r1, r2, r3);
    expectLanes (r0, 0.0f, 4.0f, 8.0f, 12.0f);
    expectLanes (r1, 1.0f, 5.0f, 9.0f, 13.0f);
    expectLanes (r2, 2.0f, 6.0f, 10.0f, 14.0f);
    expectLanes (r3, 3.0f, 7.0f, 11.0f, 15.0f);
}
