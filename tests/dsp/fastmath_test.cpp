#include "dsp/FastMath.h"

#include <cmath>
#include <gtest/gtest.h>

// The method computed independently in double precision: the float result
// may differ from it only by float rounding.
static double referencePow2 (float y)
{
    const double shifted = (double) (y + 127.0f); // the method shifts in single precision
    const double i = std::trunc (shifted);
    const double f = shifted - i;
    const double poly = 1.0 + f * (0.6931517 + f * (0.2401596 + f * (0.05581791 + f * (0.008991698 + f * 0.0018791007))));
    return std::ldexp (1.0, (int) i - 127) * poly;
}

TEST (FastMath, PowerOfTwoFollowsItsPolynomial)
{
    for (float y = -40.0f; y <= 40.0f; y += 0.0917f)
        EXPECT_NEAR (crv::fastPow2 (y) / referencePow2 (y), 1.0, 1e-6) << "y = " << y;
}

TEST (FastMath, PowerOfTwoMatchesExp2)
{
    for (float y = -30.0f; y <= 30.0f; y += 0.173f)
    {
        const double expected = std::exp2 ((double) y);
        EXPECT_NEAR (crv::fastPow2 (y) / expected, 1.0, 1e-5) << "y = " << y;
    }
    // Integer exponents hit the exponent field exactly.
    EXPECT_EQ (crv::fastPow2 (0.0f), 1.0f);
    EXPECT_EQ (crv::fastPow2 (-3.0f), 0.125f);
}

TEST (FastMath, RiseTimeCoefficient)
{
    for (float frames : { 1.0f, 4.8f, 480.0f, 48000.0f, 1.0e6f })
        EXPECT_NEAR (crv::riseTimeCoefficient (frames), std::exp (-2.2 / frames), 1e-5) << frames;
}

TEST (FastMath, ReciprocalWithNewtonStep)
{
    for (float x : { 0.001f, 0.5f, 1.0f, 3.0f, 4800.0f, 192000.0f })
        EXPECT_NEAR (crv::approxReciprocal (x) * x, 1.0f, 2e-6f) << x;
}

TEST (FastMath, ExpAndFollowerCoefficient)
{
    for (float x : { -20.0f, -1.0f, -0.01f, 0.0f, 0.5f, 3.0f })
        EXPECT_NEAR (crv::fastExp (x) / std::exp ((double) x), 1.0, 1e-5) << x;

    // exp(-2.2 / max(T rate, minimum)): the minimum only bites for tiny T.
    EXPECT_NEAR (crv::followerCoefficient (0.1f, 48000.0f, 1.0f), std::exp (-2.2 / 4800.0), 1e-5);
    EXPECT_NEAR (crv::followerCoefficient (1.0e-6f, 48000.0f, 1.0f), std::exp (-2.2), 1e-5);
    // A vanishing time constant gives 0, not a wrapped exponent.
    EXPECT_EQ (crv::followerCoefficient (1.0e-9f, 48000.0f, 0.001f), 0.0f);
    EXPECT_EQ (crv::followerCoefficient (0.1f, 0.0f, 0.001f), 0.0f);
    EXPECT_EQ (crv::fastPow2 (-126.5f), 0.0f);
    EXPECT_GT (crv::fastPow2 (-125.0f), 0.0f);
}
