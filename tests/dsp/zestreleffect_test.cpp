#include "tests/dsp/DefaultDspRecord.h"
#include "dsp/ZestrelAlgorithm.h"
#include "dsp/ZestrelEffect.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Graph = crv::AudioGraph<2>;
using Effect = crv::Zestrel::Effect<2>;
using Kernel = crv::Zestrel::Algorithm<2>;

// A parameter set as the effect sees one: it writes the default record, with
// a drive that the test (or an automation thread) moves. The processor's
// real set is tested with the processor.
class DriveParameterSet : public Effect::ProcessorParameters
{
public:
    void createParameters (const juce::String& prefix) override { createdPrefix = prefix; }
    void addParameters (ParameterLayout&) override {}

    void fillDspParameters (crv::Zestrel::DspParameters<2>& record, const crv::SignalInfo&, float) override
    {
        record = testsupport::defaultDspRecord();
        record.driveDb = drive.load (std::memory_order_relaxed);
    }

    juce::Component* createParameterPage (const juce::String&, crv::Zestrel::DspMeters<2>*, const GUIContext&) override { return nullptr; }
    juce::Component* createUIPage (const juce::String&, crv::Zestrel::DspMeters<2>*, const GUIContext&) override { return nullptr; }

    std::atomic<float> drive { testsupport::defaultDspRecord().driveDb };
    juce::String createdPrefix { "(none)" };
};

// The processor's arrangement: parameter set, effect node, graph, wired
// input -> effect -> output.
struct Product
{
    Product()
    {
        Graph::connect (effect.getInputPort (0), graph.mainInput.getOutputPort (0));
        Graph::connect (graph.output.getInputPort (0), effect.getOutputPort (0));
    }

    void prepare (float rate)
    {
        graph.prepare ({ rate, 2 * rate, 4 * rate }, false, rate);
    }

    // Feeds n frames of a sine through the graph in chunks of up to 256
    // frames, as block processing hands them over, and returns the output
    // frames.
    std::vector<float> run (int n, float rate)
    {
        std::vector<float> out;
        out.reserve ((size_t) n * 2);
        std::vector<float> left (256), right (256);

        for (int j = 0; j < n;)
        {
            const int k = std::min (256, n - j);
            for (int i = 0; i < k; ++i)
            {
                left[(size_t) i] = 0.5f * std::sin (0.05f * float (phase));
                right[(size_t) i] = 0.4f * std::sin (0.031f * float (phase));
                ++phase;
            }

            float* channels[] = { left.data(), right.data() };
            graph.process (channels, 2, k, (int) rate);

            for (int i = 0; i < k; ++i)
            {
                out.push_back (left[(size_t) i]);
                out.push_back (right[(size_t) i]);
            }
            j += k;
        }
        return out;
    }

    std::shared_ptr<DriveParameterSet> parameterSet = std::make_shared<DriveParameterSet>();
    Effect effect { {}, parameterSet };
    Graph graph;
    long phase = 0;
};
} // namespace

TEST (ZestrelEffect, NamesItselfAndCreatesTheParametersUnderItsName)
{
    Product product;
    EXPECT_EQ (product.effect.getName(), "Zestrel");
    EXPECT_EQ (product.parameterSet->createdPrefix, "");

    auto set = std::make_shared<DriveParameterSet>();
    Effect named ("Bus", set);
    EXPECT_EQ (named.getName(), "Bus");
    EXPECT_EQ (set->createdPrefix, "Bus");
}

TEST (ZestrelEffect, OwnsAKernelExactlyWhilePrepared)
{
    Product product;
    product.graph.stopTimer();

    // Ticking an unprepared node does nothing.
    product.graph.tick();
    EXPECT_EQ (product.effect.getAlgorithm(), nullptr);

    product.prepare (48000.0f);
    auto* first = product.effect.getAlgorithm();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getSampleRate(), 48000.0f);

    // Preparing again without a release keeps it.
    product.graph.output.prepare ({ 44100.0f }, 512, false, 44100.0f);
    EXPECT_EQ (product.effect.getAlgorithm(), first);

    product.graph.output.release();
    EXPECT_EQ (product.effect.getAlgorithm(), nullptr);
    EXPECT_EQ (product.effect.getActiveAlgorithm(), nullptr);

    product.prepare (96000.0f);
    ASSERT_NE (product.effect.getAlgorithm(), nullptr);
    EXPECT_EQ (product.effect.getAlgorithm()->getSampleRate(), 96000.0f);

    // Processing at another of the prepared rates tells the kernel the rate.
    product.run (64, 192000.0f);
    EXPECT_EQ (product.effect.getAlgorithm()->getSampleRate(), 192000.0f);
}

TEST (ZestrelEffect, SettledOutputIsTheKernelsOwn)
{
    Product product;
    product.graph.stopTimer();
    product.prepare (48000.0f);

    // A kernel of our own, driven exactly as the node drives its one: same
    // record, reset at the exchange, the first chunk snapped.
    // The node's kernel is made (and calibrated) before the first refresh
    // of the record, which the first chunk does just before the exchange.
    crv::Zestrel::DspParameters<2> record;
    crv::Zestrel::DspMeters<2> meters;
    Kernel reference (48000.0f, record, meters);
    product.parameterSet->fillDspParameters (record, {}, 48000.0f);
    reference.reset();

    const auto out = product.run (4096, 48000.0f);

    std::vector<float> in (out.size()), expected (out.size());
    for (size_t i = 0; i < in.size() / 2; ++i)
    {
        in[2 * i] = 0.5f * std::sin (0.05f * float (i));
        in[2 * i + 1] = 0.4f * std::sin (0.031f * float (i));
    }
    for (int j = 0; j < 4096; j += 256)
    {
        const float* inputs[] = { in.data() + 2 * j };
        float* outputs[] = { expected.data() + 2 * j };
        reference.process (record, meters, 256, inputs, outputs, nullptr, j == 0);
    }

    // The first chunk is silent, then the fade; after 1440 frames of fading
    // (from frame 256, so from the chunk at 1792 on) the output is untouched.
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    for (size_t i = 2 * 1792; i < out.size(); ++i)
        ASSERT_EQ (out[i], expected[i]) << i;
    // Something is actually heard.
    EXPECT_GT (std::abs (out[2 * 4000]), 1e-3f);
}

TEST (ZestrelEffect, TickHandsTheRefreshedRecordToTheKernel)
{
    Product product;
    product.graph.stopTimer();
    product.prepare (48000.0f);
    product.run (512, 48000.0f);

    auto* kernel = product.effect.getAlgorithm();
    for (int i = 0; i < 10; ++i)
        product.graph.tick();
    const auto settledCount = kernel->getCalibrationCount();
    product.graph.tick();
    EXPECT_EQ (kernel->getCalibrationCount(), settledCount);

    // A new value reaches the kernel only after a chunk has refreshed the
    // record; then the tick recalibrates.
    product.parameterSet->drive = 20.0f;
    product.graph.tick();
    EXPECT_EQ (kernel->getCalibrationCount(), settledCount);
    product.run (512, 48000.0f);
    product.graph.tick();
    EXPECT_EQ (kernel->getCalibrationCount(), settledCount + 1);
}

TEST (ZestrelEffect, ProcessingAllocatesNothing)
{
    Product product;
    product.graph.stopTimer();
    product.prepare (48000.0f);
    product.run (16, 48000.0f); // the out vector inside run allocates; pull directly below

    std::vector<float> left (128, 0.25f), right (128, -0.25f);
    float* channels[] = { left.data(), right.data() };

    testsupport::AllocationCounter counter;
    for (int c = 0; c < 64; ++c)
        product.graph.process (channels, 2, 128, 48000);
    EXPECT_EQ (counter.count(), 0u);
}

// Threads as in a host: the audio thread processes (and, rendering offline,
// ticks per chunk) while the message thread's timer ticks and automation
// moves a parameter. Run under ThreadSanitizer this shows the hand-over of
// the record and the tick guard free of races.
TEST (ZestrelEffect, TickAgainstProcessing)
{
    Product product;
    product.prepare (48000.0f);

    std::atomic<bool> stop { false };
    std::atomic<int> chunks { 0 };
    std::thread audio ([&] {
        std::vector<float> left (128), right (128);
        float* channels[] = { left.data(), right.data() };
        while (! stop)
        {
            product.graph.process (channels, 2, 128, 48000);
            if (chunks++ % 2 == 0)
                product.graph.tick();
        }
    });

    std::thread automation ([&] {
        for (int i = 0; ! stop; ++i)
        {
            product.parameterSet->drive = float (i % 36);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    stop = true;
    audio.join();
    automation.join();

    EXPECT_GT (chunks.load(), 100);
    EXPECT_GT (product.graph.getTickCount(), 10);
}

// The host releases and prepares on its own thread while the message
// thread keeps ticking: the tick must never reach a destroyed kernel.
TEST (ZestrelEffect, ReleaseAgainstTick)
{
    Product product;
    product.graph.stopTimer();

    std::atomic<bool> stop { false };
    std::atomic<int> ticks { 0 };
    std::thread messageThread ([&] {
        while (! stop)
            if (product.graph.tick())
                ++ticks;
    });

    for (int i = 0; i < 40; ++i)
    {
        product.prepare (i % 2 == 0 ? 48000.0f : 44100.0f);
        std::vector<float> left (64), right (64);
        float* channels[] = { left.data(), right.data() };
        product.graph.process (channels, 2, 64, 48000);
        product.graph.output.release();
    }

    stop = true;
    messageThread.join();
    EXPECT_GT (ticks.load(), 0);
    EXPECT_EQ (product.effect.getAlgorithm(), nullptr);
}
