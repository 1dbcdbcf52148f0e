// The oversampling around the graph on its own, with nothing in between the
// resamplers: the delay every pair has, how blocks are cut and handed over,
// and the factor switch with its fade.

#include "dsp/Oversampling.h"

#include "support/SignalPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// Runs the signal through in blocks, the oversampled stream left as it is.
// Records what was handed to the inner processing.
struct Rig
{
    Rig (int channels, int factor, int blockSize) : numChannels (channels)
    {
        oversampling.prepare (channels, factor, sampleRate, blockSize);
    }

    std::vector<float> run (const std::vector<float>& input, int blockSize, bool hardLimit = false)
    {
        std::vector<float> output (input);
        std::vector<float> other (input);

        for (size_t position = 0; position < output.size(); position += (size_t) blockSize)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, output.size() - position);
            float* channels[] = { output.data() + position, other.data() + position };

            oversampling.process (channels, numChannels, n, hardLimit,
                                  [this] (float* const*, int channelsSeen, int frames, int factor)
                                  {
                                      handedOver.push_back ({ channelsSeen, frames, factor });
                                  });
        }

        return output;
    }

    struct Handover
    {
        int channels, frames, factor;
    };

    crv::Oversampling oversampling;
    int numChannels;
    std::vector<Handover> handedOver;
};
} // namespace

TEST (Oversampling, EveryPairDelaysByTheReportedLatencyAndSeesWholeChunks)
{
    for (int channels : { 1, 2 })
    {
        for (int factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, factor " << factor);
            Rig rig (channels, factor, 100);

            EXPECT_EQ (rig.oversampling.getLatencySamples(), 192);
            EXPECT_EQ (crv::Oversampling::latencySamples, 192);
            EXPECT_EQ (rig.oversampling.getFactor(), factor);
            EXPECT_EQ (rig.oversampling.getNumChannels(), channels);

            rig.run (std::vector<float> (24000), 100); // the 1x gate opens
            rig.handedOver.clear();

            std::vector<float> impulse (2000);
            impulse[300] = 0.5f;
            const auto output = rig.run (impulse, 256);

            EXPECT_EQ (testsupport::indexOfPeak (output), 300 + 192);
            EXPECT_NEAR (output[300 + 192], 0.5f, factor == 1 ? 1.0e-6f : 0.06f);

            // Blocks longer than prepared come in chunks of at most 100 host
            // frames, each handed over at the oversampled rate.
            int frames = 0;
            for (const auto& handover : rig.handedOver)
            {
                EXPECT_EQ (handover.channels, channels);
                EXPECT_EQ (handover.factor, factor);
                EXPECT_LE (handover.frames, 100 * factor);
                frames += handover.frames;
            }
            EXPECT_EQ (frames, 2000 * factor);
        }
    }
}

TEST (Oversampling, SwitchFadesOutChangesPairAtSilenceAndFadesBackIn)
{
    Rig rig (2, 2, 64);
    const std::vector<float> level (48000, 0.5f);
    rig.run (level, 64);

    rig.oversampling.requestFactor (4);
    EXPECT_EQ (rig.oversampling.getRequestedFactor(), 4);

    // 20 / 48000 less per sample: silent after 2400 samples, give or take
    // the rounding of the steps. The new pair takes over at the end of the
    // block that reaches silence.
    const auto out = rig.run (std::vector<float> (2432, 0.5f), 64);
    for (int i : { 0, 599, 1199, 1799 })
        EXPECT_NEAR (out[(size_t) i], 0.5f * (1.0f - (float) (i + 1) * 20.0f / 48000.0f), 1.0e-4f) << i;
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_EQ (rig.oversampling.getFactor(), 4);

    // The new pair starts silent (it was cleared: nothing of the old pair's
    // audio comes back) and the output fades in over the next 50 ms.
    const auto back = rig.run (std::vector<float> (4800, 0.5f), 64);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (back[(size_t) i], 0.0f) << i;
    for (int i : { 300, 1000, 2000 })
        EXPECT_NEAR (back[(size_t) i], 0.5f * (float) (i + 1) * 20.0f / 48000.0f, 2.0e-3f) << i;
    EXPECT_NEAR (back[4799], 0.5f, 1.0e-4f);
    EXPECT_EQ (rig.oversampling.getLatencySamples(), 192);

    // With the hard limit nothing leaves beyond full scale, fading or not.
    rig.oversampling.requestFactor (1);
    const auto limited = rig.run (std::vector<float> (9600, 3.0f), 64, true);
    for (float sample : limited)
        ASSERT_LE (std::abs (sample), 1.0f);
    EXPECT_EQ (rig.oversampling.getFactor(), 1);
}

// Once the fade-out has reached silence the switch asks whether the
// processing inside is ready for the new factor. Until it is, the output
// stays silent on the old pair and the question comes once per block, for
// the same factor even if the request moves on meanwhile; then the new
// pair takes over and the output fades in.
TEST (Oversampling, SwitchWaitsInSilenceUntilTheProcessingInsideIsReady)
{
    crv::Oversampling oversampling;
    oversampling.prepare (2, 2, sampleRate, 64);

    std::vector<int> asked;
    int refusals = 3;
    std::vector<float> left (64), right (64);
    auto block = [&]
    {
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), 0.5f);
        float* channels[] = { left.data(), right.data() };
        oversampling.process (channels, 2, 64, false, [] (float* const*, int, int, int) {},
                              [&] (int factor)
                              {
                                  asked.push_back (factor);
                                  return refusals-- <= 0;
                              });
    };

    for (int i = 0; i < 750; ++i)
        block();
    ASSERT_TRUE (asked.empty());

    oversampling.requestFactor (4);
    int blocks = 0;
    while (asked.empty() && blocks++ < 100)
        block();
    ASSERT_EQ (asked, std::vector<int> { 4 });
    EXPECT_EQ (left.back(), 0.0f);

    // Meanwhile another factor is asked for: the switch under way stays on 4.
    oversampling.requestFactor (1);
    for (int i = 0; i < 3; ++i)
    {
        block();
        EXPECT_EQ (oversampling.getFactor(), i < 2 ? 2 : 4) << i;
        for (float sample : left)
            ASSERT_EQ (sample, 0.0f);
    }
    EXPECT_EQ (asked, (std::vector<int> { 4, 4, 4, 4 }));

    // The request that came meanwhile is served next, straight from the
    // silence the output is still in.
    block();
    EXPECT_EQ (oversampling.getFactor(), 1);
    EXPECT_EQ (asked.back(), 1);
}
