// Rendering offline through the built plug-in, as a DAW's export does: the
// same host calls with the same input give the same output, bit for bit,
// in a new instance, after the host prepares the same instance again or
// resets it, whatever the message thread does in between; and the VST3 and
// the LV2 give the same output for the same settings.

#include "PluginHosting.h"
#include "processor/BenchmarkSignal.h"
#include "processor/ProcessorTestSupport.h"

#include "support/MachineIsolation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace processortest;
using namespace plugintest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The benchmark's pink noise (-20 dBFS RMS, the channels independent),
// interleaved.
const std::vector<float>& input()
{
    static const auto noise = []
    {
        const int frames = (int) sampleRate * 3;
        const auto channels = benchsignal::pinkNoise (frames);
        std::vector<float> interleaved (channels.size());

        for (int i = 0; i < frames; ++i)
        {
            interleaved[(size_t) (2 * i)] = channels[(size_t) i];
            interleaved[(size_t) (2 * i + 1)] = channels[(size_t) (frames + i)];
        }

        return interleaved;
    }();

    return noise;
}

struct Settings
{
    const char* name;
    const char* gain;        // the host's text for "Gain"
    bool compensate;
};

const Settings settingsTable[] = {
    { "defaults", nullptr, true },
    { "Gain 18", "18", true },
    { "Gain 18, no compensation", "18", false },
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

void apply (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    if (settings.gain != nullptr)
    {
        auto* gain = parameterNamed (plugin, "Gain");
        ASSERT_NE (gain, nullptr);
        gain->setValueNotifyingHost (gain->getValueForText (settings.gain));
    }

    auto* compensation = parameterNamed (plugin, "Compensate Gain");
    ASSERT_NE (compensation, nullptr);
    compensation->setValueNotifyingHost (settings.compensate ? 1.0f : 0.0f);
}

// The message loop runs for a random span, as a DAW's would between the
// calls of an export.
void pumpForAWhile (std::mt19937& timing)
{
    pump (std::uniform_int_distribution<int> (0, 60) (timing));
}

// Renders the input offline in blocks, the message loop running for random
// spans between blocks; both channels of the output, interleaved.
std::vector<float> render (juce::AudioPluginInstance& plugin, std::mt19937& timing)
{
    const auto& in = input();
    const int frames = (int) in.size() / 2;
    std::vector<float> out (in.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int position = 0; position < frames; position += blockSize)
    {
        const int n = std::min (blockSize, frames - position);
        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, in[(size_t) (2 * (position + i))]);
            buffer.setSample (1, i, in[(size_t) (2 * (position + i) + 1)]);
        }

        plugin.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (2 * (position + i))] = buffer.getSample (0, i);
            out[(size_t) (2 * (position + i) + 1)] = buffer.getSample (1, i);
        }

        if (position % (8 * blockSize) == 0)
            pumpForAWhile (timing);
    }

    return out;
}

std::unique_ptr<juce::AudioPluginInstance> loadOffline (Format format, const Settings& settings, std::mt19937& timing)
{
    auto plugin = loadPlugin (format, sampleRate, blockSize);

    if (plugin == nullptr)
        return nullptr;

    plugin->enableAllBuses();
    pumpForAWhile (timing);
    apply (*plugin, settings);
    pumpForAWhile (timing);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    pumpForAWhile (timing);
    return plugin;
}

// Output level against input level, in dB, over the last two seconds.
double levelDb (const std::vector<float>& out)
{
    const auto& in = input();
    const size_t from = out.size() / 3;
    double outSquares = 0.0, inSquares = 0.0;

    for (size_t i = from; i < out.size(); ++i)
    {
        outSquares += (double) out[i] * out[i];
        inSquares += (double) in[i] * in[i];
    }

    return 10.0 * std::log10 (outSquares / inSquares);
}

// The first sample where two renders differ, or -1.
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;

    return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
}

class RepeatableRender : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (RepeatableRender, TheSameCallsGiveTheSameOutputBitForBit)
{
    std::mt19937 timing { std::random_device {}() };

    for (const auto& settings : settingsTable)
    {
        SCOPED_TRACE (settings.name);

        auto first = loadOffline (GetParam(), settings, timing);
        ASSERT_NE (first, nullptr);
        const auto reference = render (*first, timing);

        // A new instance.
        auto second = loadOffline (GetParam(), settings, timing);
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (firstDifference (render (*second, timing), reference), -1) << "a new instance";

        // The same instance, prepared again.
        first->releaseResources();
        pumpForAWhile (timing);
        first->prepareToPlay (sampleRate, blockSize);
        pumpForAWhile (timing);
        EXPECT_EQ (firstDifference (render (*first, timing), reference), -1) << "prepared again";

        // The same instance, reset as a VST3 host does when it stops
        // processing. (JUCE's LV2 hosting has no reset to pass on, and its
        // prepareToPlay above makes a new instance; the LV2 form of a reset,
        // deactivate and activate, is tried through lilv.)
        if (GetParam() == Format::vst3)
        {
            first->reset();
            pumpForAWhile (timing);
            EXPECT_EQ (firstDifference (render (*first, timing), reference), -1) << "after a reset";
        }

        std::printf ("%s %s: output against input %.3f dB\n", GetParam() == Format::vst3 ? "VST3" : "LV2",
                     settings.name, levelDb (reference));
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, RepeatableRender, testing::Values (Format::vst3, Format::lv2), formatName);

// The two formats, driven by the same calls, sound the same.
TEST (RepeatableRenderFormats, VST3AndLV2GiveTheSameOutput)
{
    std::mt19937 timing { std::random_device {}() };

    for (const auto& settings : settingsTable)
    {
        SCOPED_TRACE (settings.name);

        auto vst3 = loadOffline (Format::vst3, settings, timing);
        auto lv2 = loadOffline (Format::lv2, settings, timing);
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (lv2, nullptr);

        const auto vst3Output = render (*vst3, timing);
        const auto lv2Output = render (*lv2, timing);
        EXPECT_NEAR (levelDb (vst3Output), levelDb (lv2Output), 0.01);
        EXPECT_EQ (firstDifference (vst3Output, lv2Output), -1);
    }
}
