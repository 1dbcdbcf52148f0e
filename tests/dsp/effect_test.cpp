#include "dsp/AudioEffect.h"
#include "dsp/DspMeters.h"
#include "dsp/DspParameters.h"
#include "dsp/TripleBuffer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The signal-processing layer only names the editor's context record and the
// processor's parameter layout; it never needs their insides. This test
// gives them bodies of its own, so it can hand real objects through.
class GUIContext
{
};

namespace crv
{
struct ParameterLayout
{
};
} // namespace crv

namespace
{
using Params = crv::Zestrel::DspParameters<2>;
using Meters = crv::Zestrel::DspMeters<2>;
using EffectBase = crv::AudioEffect<float, Params, Meters, 2, 1>;
using Graph = crv::AudioGraph<2>;

// Writes a constant into every output sample, so the node's output shows
// the crossfade gain directly.
class ConstantAlgorithm : public EffectBase::Algorithm
{
public:
    explicit ConstantAlgorithm (float outputValue) : value (outputValue) {}

    void reset() override { ++resetCount; }

    void process (const Params&, Meters&, int numFrames, const float* const*, float* const* outputs, void*, bool snap) override
    {
        ++processCount;
        snaps.push_back (snap); // reserved up front, see below
        for (int i = 0; i < 2 * numFrames; ++i)
            outputs[0][i] = value;
    }

    void setParameters (const Params&, Meters&) override { ++setParametersCount; }

    float value;
    int resetCount = 0, processCount = 0, setParametersCount = 0;
    std::vector<bool> snaps = [] { std::vector<bool> v; v.reserve (4096); return v; }();
};

class FakeParameterSet : public EffectBase::ProcessorParameters
{
public:
    void createParameters (const juce::String& prefix) override
    {
        ++createCount;
        createdPrefix = prefix;
    }

    void addParameters (ParameterLayout& layout) override
    {
        ++addCount;
        addedTo = &layout;
    }

    void fillDspParameters (Params& record, const crv::SignalInfo& info, float sampleRate) override
    {
        ++fillCount;
        record.driveDb = float (fillCount);
        lastBandwidth = info.empty() ? -1.0f : info[0].second;
        lastSampleRate = sampleRate;
    }

    juce::Component* createParameterPage (const juce::String& name, Meters* meters, const GUIContext& context) override
    {
        pageName = name;
        pageMeters = meters;
        pageContext = &context;
        auto* page = new juce::Component();
        page->setName ("page");
        return page;
    }

    juce::Component* createUIPage (const juce::String&, Meters*, const GUIContext&) override { return nullptr; }

    int createCount = 0, addCount = 0, fillCount = 0;
    juce::String createdPrefix, pageName;
    Meters* pageMeters = nullptr;
    const GUIContext* pageContext = nullptr;
    const ParameterLayout* addedTo = nullptr;
    float lastBandwidth = 0.0f, lastSampleRate = 0.0f;
};

class TestEffect : public EffectBase
{
public:
    explicit TestEffect (std::shared_ptr<FakeParameterSet> set, const juce::String& nodeName = {})
        : EffectBase (nodeName, std::move (set))
    {
    }

    juce::String getName() const override { return name.isEmpty() ? juce::String ("Test") : name; }
    void prepareNode (const std::vector<float>&, int, bool, float) override {}
    void tickNode() override { tickedDrive = dspParametersForTick().driveDb; }
    Algorithm* currentAlgorithm (float) override { return wanted; }

    Algorithm* wanted = nullptr;
    float tickedDrive = -1.0f;
};

// input node -> effect -> output node, pulled chunk by chunk as block
// processing does; the input carries a constant 0.25.
struct EffectRig
{
    EffectRig()
    {
        Graph::connect (effect.getInputPort (0), input.getOutputPort (0));
        Graph::connect (output.getInputPort (0), effect.getOutputPort (0));
        prepare();
    }

    void prepare()
    {
        output.prepare ({ 48000.0f }, 512, false, 48000.0f);
        auto* in = input.getOutputPort (0).buffer;
        std::fill (in, in + 1024, 0.25f);
        position = 0;
    }

    // Pulls n frames and returns the left samples that came out.
    std::vector<float> pull (int n)
    {
        std::vector<float> left;
        left.reserve ((size_t) n);
        pullInto (n, left);
        return left;
    }

    void pullInto (int n, std::vector<float>& left)
    {
        while (n > 0)
        {
            const int k = std::min (n, 512 - position);
            output.processOnce (48000, k, position, nullptr, processId++, position == 0);
            const auto* out = output.getInputPort (0).buffer + 2 * position;
            for (int i = 0; i < k; ++i)
                left.push_back (out[2 * i]);
            position = (position + k) % 512;
            n -= k;
        }
    }

    std::shared_ptr<FakeParameterSet> parameterSet = std::make_shared<FakeParameterSet>();
    Graph::InputNode input;
    TestEffect effect { parameterSet };
    Graph::OutputNode output;
    int position = 0;
    int processId = 0;
};

constexpr float tolerance = 0.001f;

// The fade-in from silence, computed independently: after n frames the
// one-pole gain is 1 - (1 - c)^n with c = 1 - 0.001^(1/1440).
double referenceFadeIn (int frames)
{
    const double c = 1.0 - std::pow (0.001, 1.0 / 1440.0);
    return 1.0 - std::pow (1.0 - c, frames);
}
} // namespace

TEST (AudioEffect, ConstructionCreatesTheParametersWithItsNameAsPrefix)
{
    auto set = std::make_shared<FakeParameterSet>();
    TestEffect named (set, "Left");
    EXPECT_EQ (set->createCount, 1);
    EXPECT_EQ (set->createdPrefix, "Left");
    EXPECT_EQ (named.getCrossfadeTarget(), 1.0f);
    EXPECT_EQ (named.getCrossfadeGain(), 0.0f);
    EXPECT_TRUE (named.isEnabled());
    EXPECT_EQ (named.getNumInputs(), 1);
    EXPECT_EQ (named.getNumOutputs(), 1);
    EXPECT_EQ (named.getLatency(), 0);
    EXPECT_EQ (named.getActiveAlgorithm(), nullptr);
    // The record starts at its defaults.
    EXPECT_EQ (named.getDspParameters().rmsAttackMs, 3.5f);
    EXPECT_EQ (named.getDspParameters().squashOrder, 1);
}

TEST (AudioEffect, StartsSilentThenFadesInAndSettlesBitExact)
{
    EffectRig rig;
    ConstantAlgorithm algorithm (1.0f);
    rig.effect.wanted = &algorithm;

    // First chunk: the exchange happens at once, snapped, and is silent.
    const auto first = rig.pull (512);
    for (float v : first)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (algorithm.resetCount, 1);
    ASSERT_EQ (algorithm.snaps.size(), 1u);
    EXPECT_TRUE (algorithm.snaps[0]);
    EXPECT_EQ (rig.effect.getActiveAlgorithm(), &algorithm);

    // Then the exponential fade-in, in chunks of 64.
    std::vector<float> fade;
    for (int c = 0; c < 24; ++c)
        rig.pullInto (64, fade);

    for (int n = 1; n <= 1440; ++n)
        ASSERT_NEAR (fade[(size_t) n - 1], referenceFadeIn (n), 2e-5) << n;
    EXPECT_NEAR (fade[1439], 1.0 - tolerance, 2e-5);
    EXPECT_GT (std::abs (fade[1380] - 1.0f), tolerance);
    for (size_t i = 1; i < algorithm.snaps.size(); ++i)
        EXPECT_FALSE (algorithm.snaps[i]);

    // 24 chunks of 64 = 1536 frames: the gain has settled, and from the next
    // chunk on the output is the algorithm's own, bit for bit.
    EXPECT_LE (std::abs (rig.effect.getCrossfadeGain() - 1.0f), tolerance);
    const float settledGain = rig.effect.getCrossfadeGain();
    for (float v : rig.pull (1000))
        ASSERT_EQ (v, 1.0f);
    EXPECT_EQ (rig.effect.getCrossfadeGain(), settledGain);
    EXPECT_EQ (algorithm.resetCount, 1);
}

TEST (AudioEffect, ZeroFrameChunkRunsEverythingButTheFade)
{
    EffectRig rig;
    ConstantAlgorithm algorithm (1.0f);
    rig.effect.wanted = &algorithm;
    rig.pull (512);
    rig.pull (100);

    const float gain = rig.effect.getCrossfadeGain();
    const int fills = rig.parameterSet->fillCount;
    const int processed = algorithm.processCount;

    rig.output.processOnce (48000, 0, 0, nullptr, rig.processId++, true);

    EXPECT_EQ (rig.parameterSet->fillCount, fills + 1);
    EXPECT_EQ (algorithm.processCount, processed + 1);
    EXPECT_EQ (rig.effect.getCrossfadeGain(), gain);
}

TEST (AudioEffect, DisabledFadesToSilenceAndSnapsThere)
{
    EffectRig rig;
    ConstantAlgorithm algorithm (1.0f);
    rig.effect.wanted = &algorithm;
    rig.pull (512 * 6);

    rig.effect.setEnabled (false);
    algorithm.snaps.clear();
    std::vector<float> out;
    for (int c = 0; c < 64; ++c)
        rig.pullInto (64, out);

    // Falls monotonically and ends below the tolerance.
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE (out[i], out[i - 1]);
    EXPECT_LE (out.back(), tolerance);
    EXPECT_EQ (rig.effect.getCrossfadeTarget(), 0.0f);

    // Every chunk that starts within the tolerance of silence is snapped;
    // the ones before are not.
    bool reachedSilence = false;
    for (size_t c = 0; c < algorithm.snaps.size(); ++c)
    {
        const float gainAtStart = c == 0 ? 1.0f : out[c * 64 - 1];
        if (gainAtStart <= tolerance)
            reachedSilence = true;
        EXPECT_EQ (algorithm.snaps[c], gainAtStart <= tolerance) << c;
    }
    EXPECT_TRUE (reachedSilence);
    EXPECT_EQ (algorithm.resetCount, 1);
}

TEST (AudioEffect, ExchangesAlgorithmsAtSilence)
{
    EffectRig rig;
    ConstantAlgorithm oldOne (1.0f), newOne (0.5f);
    rig.effect.wanted = &oldOne;
    rig.pull (512 * 6);

    rig.effect.wanted = &newOne;
    const int oldProcessed = oldOne.processCount;
    std::vector<float> out;
    int chunksWithOld = 0;
    while (newOne.processCount == 0)
    {
        rig.pullInto (64, out);
        ++chunksWithOld;
        ASSERT_LT (chunksWithOld, 100);
    }

    // The old algorithm faded out while it kept processing; the new one was
    // reset and started snapped, its first chunk still under the falling ramp.
    EXPECT_EQ (oldOne.processCount, oldProcessed + chunksWithOld - 1);
    EXPECT_EQ (newOne.resetCount, 1);
    ASSERT_EQ (newOne.snaps.size(), 1u);
    EXPECT_TRUE (newOne.snaps[0]);
    EXPECT_LE (out[out.size() - 65], tolerance);
    EXPECT_LT (out.back(), 0.5f * tolerance);
    EXPECT_EQ (rig.effect.getActiveAlgorithm(), &newOne);

    // Then it fades in and settles on its own output.
    rig.pull (2048);
    for (float v : rig.pull (256))
        ASSERT_EQ (v, 0.5f);
    EXPECT_EQ (oldOne.processCount, oldProcessed + chunksWithOld - 1);
}

TEST (AudioEffect, NothingActiveGivesSilenceNotOldAudio)
{
    EffectRig rig;
    ConstantAlgorithm algorithm (1.0f);
    rig.effect.wanted = &algorithm;
    rig.pull (512 * 6);

    // The algorithm goes away: the output fades out, the node drops it at
    // silence, and the ring's old audio must not come back after that.
    rig.effect.wanted = nullptr;
    rig.pull (512 * 4);
    EXPECT_EQ (rig.effect.getActiveAlgorithm(), nullptr);
    for (float v : rig.pull (512 * 4))
        ASSERT_EQ (v, 0.0f);
}

// Released and prepared again, the effect starts as a new one does: the
// algorithm is taken up at the first chunk, reset and snapped, and fades in
// from silence, so the same input gives the same output as the first time
// (no gain left over from before the release to fade out first).
TEST (AudioEffect, ReleaseThenPrepareStartsAsANewEffect)
{
    EffectRig fresh;
    ConstantAlgorithm reference (0.5f);
    fresh.effect.wanted = &reference;
    const auto expected = fresh.pull (2048);

    EffectRig rig;
    ConstantAlgorithm first (1.0f), second (0.5f);
    rig.effect.wanted = &first;
    rig.pull (512 * 6);
    EXPECT_GT (rig.effect.getCrossfadeGain(), 1.0f - tolerance);

    rig.output.release();
    EXPECT_EQ (rig.effect.getActiveAlgorithm(), nullptr);

    rig.effect.wanted = &second;
    rig.prepare();
    EXPECT_EQ (rig.pull (2048), expected);
    EXPECT_EQ (second.resetCount, 1);
    ASSERT_FALSE (second.snaps.empty());
    EXPECT_TRUE (second.snaps[0]);
}

TEST (AudioEffect, RefreshFillsTheRecordAndTheTickSeesIt)
{
    EffectRig rig;
    ConstantAlgorithm algorithm (1.0f);
    rig.effect.wanted = &algorithm;

    // Before any refresh the tick sees the record's defaults.
    rig.effect.tick (0);
    EXPECT_EQ (rig.effect.tickedDrive, 0.0f);

    rig.pull (512);
    EXPECT_EQ (rig.parameterSet->fillCount, 1);
    EXPECT_EQ (rig.parameterSet->lastSampleRate, 48000.0f);
    EXPECT_EQ (rig.parameterSet->lastBandwidth, 24000.0f);
    // Only chunks that start the output ring refresh.
    rig.pull (511);
    EXPECT_EQ (rig.parameterSet->fillCount, 2);
    rig.pull (1);
    EXPECT_EQ (rig.parameterSet->fillCount, 2);
    rig.pull (1);
    EXPECT_EQ (rig.parameterSet->fillCount, 3);

    rig.effect.tick (1);
    EXPECT_EQ (rig.effect.tickedDrive, 3.0f);
    EXPECT_EQ (rig.effect.getDspParameters().driveDb, 3.0f);
}

TEST (AudioEffect, PagesAndInitialiseGoToTheParameterSet)
{
    auto set = std::make_shared<FakeParameterSet>();
    TestEffect effect (set, "Fx");

    crv::ParameterLayout layout;
    effect.initialise (&layout);
    effect.initialise (&layout);
    EXPECT_EQ (set->addCount, 1);
    EXPECT_EQ (set->addedTo, &layout);

    const GUIContext context {};
    const std::unique_ptr<juce::Component> page (effect.createPage (context));
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getName(), "page");
    EXPECT_EQ (set->pageName, "Fx");
    EXPECT_EQ (set->pageMeters, &effect.getMeters());
    EXPECT_EQ (set->pageContext, &context);

    crv::SignalInfo info;
    effect.getSignalInfo (48000.0f, info);
    EXPECT_TRUE (info.empty());
}

TEST (AudioEffect, ProcessingAllocatesNothingEvenAcrossAnExchange)
{
    EffectRig rig;
    ConstantAlgorithm a (1.0f), b (0.5f);
    rig.effect.wanted = &a;
    rig.pull (512);

    testsupport::AllocationCounter counter;
    for (int i = 0; i < 40; ++i)
    {
        rig.effect.wanted = (i / 10) % 2 == 0 ? &a : &b;
        for (int pos = 0; pos < 512; pos += 128)
            rig.output.processOnce (48000, 128, pos, nullptr, rig.processId++, pos == 0);
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (b.processCount, 0);
}

TEST (TripleBuffer, ReaderNeverSeesATornRecord)
{
    struct Record
    {
        int values[64];
    };

    Record initial {};
    crv::TripleBuffer<Record> buffer (initial);
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        Record r {};
        for (int k = 1; k <= 200000; ++k)
        {
            for (auto& v : r.values)
                v = k;
            buffer.publish (r);
        }
        done = true;
    });

    int last = 0;
    long reads = 0;
    while (! done || reads == 0)
    {
        const auto& r = buffer.read();
        for (int v : r.values)
            ASSERT_EQ (v, r.values[0]);
        ASSERT_GE (r.values[0], last);
        last = r.values[0];
        ++reads;
    }
    writer.join();
    EXPECT_EQ (buffer.read().values[0], 200000);
}
