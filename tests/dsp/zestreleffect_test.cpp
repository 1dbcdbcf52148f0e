#include "tests/dsp/DefaultDspRecord.h"
#include "dsp/ZestrelAlgorithm.h"
#include "dsp/ZestrelEffect.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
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
        record.autoGain = autoGain.load (std::memory_order_relaxed);
    }

    juce::Component* createParameterPage (const juce::String&, crv::Zestrel::DspMeters<2>*, const GUIContext&) override { return nullptr; }
    juce::Component* createUIPage (const juce::String&, crv::Zestrel::DspMeters<2>*, const GUIContext&) override { return nullptr; }

    std::atomic<float> drive { testsupport::defaultDspRecord().driveDb };
    std::atomic<bool> autoGain { true };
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

// Threads as in a host: the audio thread processes while the message
// thread ticks as fast as it can, and a parameter moves at fixed points of
// the audio (each move makes the following ticks recalibrate). With gain
// compensation off nothing a tick does may reach the audio: the output must
// be, bit for bit, that of a twin that is never ticked. (Run under
// ThreadSanitizer this also shows the hand-over of the record and the tick
// guard free of races.)
TEST (ZestrelEffect, TickAgainstProcessing)
{
    struct Result
    {
        std::vector<float> audio;
        int ticks = 0;
    };

    auto play = [] (bool ticking)
    {
        Result result;
        Product product;
        product.graph.stopTimer();
        product.parameterSet->autoGain = false;
        product.prepare (48000.0f);
        product.run (4096, 48000.0f); // the kernel is in and faded in before any tick

        std::atomic<bool> stop { false };
        std::atomic<int> ticks { 0 };
        std::thread messageThread ([&]
                                   {
                                       while (ticking && ! stop)
                                           if (product.graph.tick())
                                               ++ticks;
                                   });

        for (int chunk = 0; chunk < 2000; ++chunk)
        {
            if (chunk % 40 == 0)
                product.parameterSet->drive = (float) (3 * ((chunk / 40) % 12));
            const auto out = product.run (128, 48000.0f);
            result.audio.insert (result.audio.end(), out.begin(), out.end());
        }

        stop = true;
        messageThread.join();
        result.ticks = ticks;
        return result;
    };

    const auto quiet = play (false);
    const auto busy = play (true);
    EXPECT_GT (busy.ticks, 10);
    ASSERT_EQ (busy.audio.size(), quiet.audio.size());
    const auto firstDifference = std::mismatch (busy.audio.begin(), busy.audio.end(), quiet.audio.begin()).first - busy.audio.begin();
    EXPECT_EQ (firstDifference, (long) busy.audio.size()) << "the ticked output differs from frame " << firstDifference / 2;
}

// The first chunk after a prepare exchanges the kernel in, which resets
// it. If a tick holds the kernel's lock just then, the node stays silent
// and asks again on the next chunk instead of waiting for the lock.
TEST (ZestrelEffect, ExchangeNeverWaitsForTheTicksLock)
{
    Product product;
    product.graph.stopTimer();
    product.prepare (48000.0f);
    auto* kernel = product.effect.getAlgorithm();

    std::atomic<int> phase { 0 };
    std::thread tick ([&]
                      {
                          auto lock = kernel->holdCalibrationLock();
                          phase = 1;
                          while (phase.load() != 2)
                              std::this_thread::yield();
                      });
    while (phase.load() != 1)
        std::this_thread::yield();

    // On a thread of its own, so that a wait shows as a missed deadline.
    auto audio = std::async (std::launch::async, [&] { return product.run (1024, 48000.0f); });
    const bool returned = audio.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
    phase = 2;
    tick.join();
    ASSERT_TRUE (returned) << "the audio thread waited for the lock";

    for (float sample : audio.get())
        ASSERT_EQ (sample, 0.0f);
    EXPECT_EQ (product.effect.getActiveAlgorithm(), nullptr);

    product.run (256, 48000.0f);
    EXPECT_EQ (product.effect.getActiveAlgorithm(), kernel);
}

// A host may prepare again without releasing. At the same rates the node
// keeps its kernel and the sound goes on exactly as if nothing had
// happened; other rates bring a kernel made for them.
TEST (ZestrelEffect, SecondPrepareAtTheSameRatesKeepsTheKernelAndItsSound)
{
    Product prepared, twin;
    for (auto* p : { &prepared, &twin })
    {
        p->graph.stopTimer();
        p->prepare (48000.0f);
        p->run (4096, 48000.0f);
    }

    auto* kernel = prepared.effect.getAlgorithm();
    prepared.prepare (48000.0f);
    EXPECT_EQ (prepared.effect.getAlgorithm(), kernel);
    EXPECT_EQ (prepared.run (4096, 48000.0f), twin.run (4096, 48000.0f));

    prepared.prepare (44100.0f);
    ASSERT_NE (prepared.effect.getAlgorithm(), nullptr);
    EXPECT_EQ (prepared.effect.getAlgorithm()->getSampleRate(), 44100.0f);
    EXPECT_EQ (prepared.effect.getAlgorithm()->getCalibrationCount(), 1u); // a new one, calibrated once when made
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
