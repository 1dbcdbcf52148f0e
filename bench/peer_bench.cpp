// Zestrel's processing cost beside two open-source stereo bus compressors
// that a user would compare it with on a mix bus: the LSP stereo compressor
// (Debian's lsp-plugins-lv2) and x42's darc stereo (x42-plugins), both
// hosted through JUCE's own LV2 hosting as a host would run them, and
// Zestrel's processor at 1x, 2x and 4x. All run the same signal (pink noise
// at -20 dBFS, 48 kHz stereo, blocks of 512, default settings).
//
// The machine is shared, so the contenders take turns round by round (the
// order rotates each round) and each round's time is the thread's own CPU
// time: whatever slows the machine during a round falls on all of them
// alike. Reported per contender: the real-time factor (seconds of audio per
// second of CPU time), and for Zestrel its cost as a ratio to LSP's and to
// darc's, each the median over the rounds with the range of the rounds.
//
// A peer that cannot be loaded is named with the reason, and the program
// then exits with an error: the comparison is what this benchmark is for.
// Items are stereo frames of every contender; the argument is the number of
// rounds.
//
// --zestrel_vectors=128, 256 or 512 runs Zestrel on that path (as far as the
// processor has it) instead of the widest one it has, to show what a machine
// without AVX-512 or without AVX2 would see.

#include "dsp/SimdDispatch.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "tests/presets/TemporaryHome.h"
#include "tests/processor/BenchmarkSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = benchsignal::sampleRate;
constexpr int blockSize = benchsignal::blockSize;

// Audio per contender per round, and the length of the signal the rounds
// walk through (each round takes the next stretch).
constexpr int blocksPerRound = 188; // 2 s
constexpr int signalBlocks = 4 * blocksPerRound;
constexpr int warmUpBlocks = 94;

struct Peer
{
    const char* key;
    const char* name;
    const char* uri;
};

const Peer peers[] = {
    { "lsp", "LSP stereo compressor", "http://lsp-plug.in/plugins/lv2/compressor_stereo" },
    { "darc", "x42 darc stereo", "http://gareus.org/oss/lv2/darc#stereo" },
};

bool peerMissing = false;

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Contender
{
    std::string key;
    std::string name;
    juce::AudioProcessor* processor = nullptr;
    juce::AudioBuffer<float> buffer;
    std::vector<double> seconds;

    void prepare()
    {
        const int channels = std::max ({ 2, processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels() });
        buffer.setSize (channels, blockSize);
        buffer.clear();
        processor->prepareToPlay (sampleRate, blockSize);
    }

    // Blocks [first, first + count) of the signal (channel by channel, see
    // benchsignal::pinkNoise), wrapping around its end.
    void run (const std::vector<float>& signal, int first, int count)
    {
        juce::MidiBuffer midi;
        const auto frames = (std::size_t) signalBlocks * blockSize;

        for (int b = 0; b < count; ++b)
        {
            const auto offset = (std::size_t) ((first + b) % signalBlocks) * blockSize;
            buffer.copyFrom (0, 0, signal.data() + offset, blockSize);
            buffer.copyFrom (1, 0, signal.data() + frames + offset, blockSize);
            for (int c = 2; c < buffer.getNumChannels(); ++c)
                buffer.clear (c, 0, blockSize);

            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
};

std::unique_ptr<juce::AudioPluginInstance> loadPeer (juce::LV2PluginFormat& format, const Peer& peer, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, peer.uri);

    if (found.isEmpty())
    {
        error = "not installed (" + juce::String (peer.uri) + " not found on the LV2 path)";
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance != nullptr)
        instance->enableAllBuses();
    else if (error.isEmpty())
        error = "could not be instantiated";

    return instance;
}

std::unique_ptr<ZestrelProcessor> makeZestrel (int factor)
{
    auto processor = std::make_unique<ZestrelProcessor>();
    auto* oversampling = processor->oversamplingParameter;
    const float index = factor == 1 ? 0.0f : (factor == 2 ? 1.0f : 2.0f);
    oversampling->setValueNotifyingHost (oversampling->convertTo0to1 (index));
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    return processor;
}

struct Summary
{
    double median = 0.0, low = 0.0, high = 0.0;
};

Summary summarise (std::vector<double> values)
{
    if (values.empty())
        return {};

    std::sort (values.begin(), values.end());
    const auto n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return { median, values.front(), values.back() };
}

void BM_PeerComparison (benchmark::State& state)
{
    presettest::processHome ("/tmp/corvell-bench-XXXXXX");
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const int rounds = (int) state.range (0);
    const auto signal = benchsignal::pinkNoise (signalBlocks * blockSize);

    juce::LV2PluginFormat lv2;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> peerInstances;
    std::vector<std::unique_ptr<ZestrelProcessor>> zestrels;
    std::vector<Contender> contenders;
    std::vector<std::string> missing;

    for (const auto& peer : peers)
    {
        juce::String error;
        auto instance = loadPeer (lv2, peer, error);

        if (instance == nullptr)
        {
            missing.push_back (std::string (peer.name) + ": " + error.toStdString());
            continue;
        }

        contenders.push_back ({ peer.key, peer.name, instance.get(), {}, {} });
        peerInstances.push_back (std::move (instance));
    }

    for (int factor : { 1, 2, 4 })
    {
        zestrels.push_back (makeZestrel (factor));
        const auto label = std::to_string (factor) + "x";
        contenders.push_back ({ "zestrel" + label, "Zestrel " + label, zestrels.back().get(), {}, {} });
    }

    for (auto& c : contenders)
    {
        c.prepare();
        c.run (signal, 0, warmUpBlocks);
    }

    int round = 0;
    for (auto _ : state)
    {
        for (; round < rounds; ++round)
        {
            const int first = warmUpBlocks + round * blocksPerRound;

            for (std::size_t i = 0; i < contenders.size(); ++i)
            {
                auto& c = contenders[(i + (std::size_t) round) % contenders.size()];
                const double start = threadSeconds();
                c.run (signal, first, blocksPerRound);
                c.seconds.push_back (threadSeconds() - start);
            }
        }
    }

    for (auto& c : contenders)
        c.processor->releaseResources();

    const double audioSeconds = blocksPerRound * blockSize / sampleRate;
    auto find = [&] (const std::string& key) -> const Contender*
    {
        for (const auto& c : contenders)
            if (c.key == key)
                return &c;
        return nullptr;
    };

    std::fprintf (stderr, "\n%d rounds of %.2f s of audio each, interleaved\n", rounds, audioSeconds);
    std::fprintf (stderr, "%-24s %26s %28s %28s\n", "", "real-time factor", "cost / LSP", "cost / darc");

    for (const auto& c : contenders)
    {
        std::vector<double> factors;
        for (double s : c.seconds)
            factors.push_back (audioSeconds / s);
        const auto rtf = summarise (factors);
        state.counters["rtf_" + c.key] = rtf.median;
        std::fprintf (stderr, "%-24s %8.1f [%7.1f .. %7.1f]", c.name.c_str(), rtf.median, rtf.low, rtf.high);

        for (const char* peerKey : { "lsp", "darc" })
        {
            const auto* peer = find (peerKey);
            if (peer == nullptr || peer == &c)
            {
                std::fprintf (stderr, " %28s", "");
                continue;
            }

            std::vector<double> ratios;
            for (std::size_t r = 0; r < c.seconds.size() && r < peer->seconds.size(); ++r)
                ratios.push_back (c.seconds[r] / peer->seconds[r]);
            const auto ratio = summarise (ratios);
            if (c.key.rfind ("zestrel", 0) == 0)
                state.counters[c.key.substr (7) + "_per_" + peerKey] = ratio.median;
            std::fprintf (stderr, " %8.2f [%7.2f .. %7.2f]  ", ratio.median, ratio.low, ratio.high);
        }
        std::fprintf (stderr, "\n");
    }

    for (const auto& m : missing)
        std::fprintf (stderr, "NOT LOADED: %s\n", m.c_str());

    if (! missing.empty())
    {
        peerMissing = true;
        state.SetLabel ("peer missing");
    }

    state.SetItemsProcessed ((std::int64_t) rounds * blocksPerRound * blockSize * (std::int64_t) contenders.size());
}
} // namespace

BENCHMARK (BM_PeerComparison)->Arg (15)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// Google Benchmark's own main, and an error status when a peer is missing.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    constexpr const char* vectorsFlag = "--zestrel_vectors=";
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], vectorsFlag, std::strlen (vectorsFlag)) != 0)
        {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string width = argv[i] + std::strlen (vectorsFlag);
        if (width != "128" && width != "256" && width != "512")
        {
            std::fprintf (stderr, "%s takes 128, 256 or 512, not \"%s\"\n", vectorsFlag, width.c_str());
            return 1;
        }
        crv::simd::enableWideVectors (width != "128");
        crv::simd::enableVectors512 (width == "512");
        std::fprintf (stderr, "Zestrel on the %s-bit path: wide vectors %s, 512-bit calls %s\n", width.c_str(),
                      crv::simd::wideVectorsEnabled() ? "on" : "off", crv::simd::vectors512Enabled() ? "on" : "off");
    }
    argc = kept;

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return peerMissing ? 1 : 0;
}
