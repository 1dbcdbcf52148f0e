// The built plug-in loaded the way a host loads it: the VST3 bundle and the
// LV2 bundle through JUCE's own hosting classes, then driven like a DAW
// would drive them. The reference for names and order is the processor
// itself, built in this process.

#include "PluginHosting.h"
#include "processor/ProcessorTestSupport.h"

#include "processor/ZestrelProcessor.h"
#include "support/MachineIsolation.h"
#include "support/SignalPeaks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <random>
#include <thread>

#include <gtest/gtest.h>

using namespace processortest;
using namespace plugintest;

namespace
{
juce::AudioProcessorParameter* findByName (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

// Fails the test on NaN, infinity or a denormal in the buffer.
void expectClean (const juce::AudioBuffer<float>& buffer, const std::string& where)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int s = 0; s < buffer.getNumSamples(); ++s)
        {
            const float sample = buffer.getSample (c, s);
            ASSERT_TRUE (std::isfinite (sample)) << where;
            ASSERT_FALSE (sample != 0.0f && std::abs (sample) < FLT_MIN) << where << " denormal " << sample;
        }
    }
}

// Runs `length` samples of stereo input through the plug-in in blocks and
// returns the output of channel 0.
std::vector<float> run (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int blockSize, const std::string& where)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t position = 0; position < input.size(); position += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - position);
        buffer.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            std::copy_n (input.data() + position, n, buffer.getWritePointer (c));

        plugin.processBlock (buffer, midi);
        expectClean (buffer, where);

        if (testing::Test::HasFatalFailure())
            return output;

        std::copy_n (buffer.getReadPointer (0), n, output.data() + position);
    }

    return output;
}

class ZestrelHosting : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto plugin = loadPlugin (GetParam(), sampleRate, blockSize);
        EXPECT_NE (plugin, nullptr);

        if (plugin != nullptr)
            plugin->enableAllBuses();

        return plugin;
    }
};
} // namespace

TEST_P (ZestrelHosting, ParametersArriveInTheProcessorsOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    ZestrelProcessor reference;
    juce::StringArray expected;
    for (auto* parameter : reference.getParameters())
        expected.add (parameter->getName (100));

    ASSERT_EQ (expected.size(), 39);
    EXPECT_EQ (expected[0], "Active");
    EXPECT_EQ (expected[37], "Oversampling");
    EXPECT_EQ (expected[38], "Hard Limit");

    juce::StringArray hosted;
    for (auto* parameter : plugin->getParameters())
        hosted.add (parameter->getName (100));

    if (GetParam() == Format::vst3)
    {
        // VST3 keeps the plug-in's order; the wrapper appends its bypass.
        ASSERT_GE (hosted.size(), expected.size());
        hosted.removeRange (expected.size(), hosted.size());
        EXPECT_EQ (hosted, expected);
    }
    else
    {
        // An LV2 host lists parameters in an order of its own (JUCE's sorts
        // them by URI); the order is the one the plug-in's description
        // declares them in, and the host must know exactly those, plus the
        // bypass it adds.
        hosted.removeString ("Bypass");
        auto sortedHosted = hosted;
        auto sortedExpected = expected;
        sortedHosted.sort (false);
        sortedExpected.sort (false);
        EXPECT_EQ (sortedHosted, sortedExpected);

        const auto description = juce::File (ZESTREL_LV2_BUNDLE_DIR).getChildFile ("dsp.ttl").loadFileAsString();
        juce::StringArray declared;

        const auto lines = juce::StringArray::fromLines (description);

        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].trim() == "a lv2:Parameter ;" && lines[i + 1].trim().startsWith ("rdfs:label"))
                declared.add (lines[i + 1].fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false));

        declared.removeRange (expected.size(), declared.size());
        EXPECT_EQ (declared, expected);
    }

    EXPECT_EQ (plugin->getName(), "Zestrel");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

// The latency as a host hears it, with the effect running on a clean path
// (every section off, no gain compensation, no drive, a low level): an
// impulse's energy comes out centred on the reported 192 samples plus the
// kernel's own 1.5 frames at the oversampled rate, 1.5 / factor samples.
// Each factor is reached by a switch after the plug-in was prepared at
// another one, chosen by its label as a host's menu offers it; the
// centroids of the three factors lie 0.375 samples or more apart, so a
// switch that did not happen, or landed on another factor, shows as much
// as a wrong delay.
TEST_P (ZestrelHosting, ReportsItsLatencyAndAnImpulseThroughTheEffectArrivesThere)
{
    const char* const labels[] = { "LOW", "HIGH", "MAX" };

    for (int index = 0; index < 3; ++index)
    {
        const int factor = 1 << index;
        SCOPED_TRACE (testing::Message() << "factor " << factor);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);

        // The host hands values over with the blocks it processes, and the
        // factor is picked when the plug-in is prepared: set, play, prepare
        // again.
        plugin->prepareToPlay (48000.0, 512);
        auto* oversampling = findByName (*plugin, "Oversampling");
        ASSERT_NE (oversampling, nullptr);
        oversampling->setValueNotifyingHost ((float) ((index + 1) % 3) / 2.0f);
        for (const char* name : { "Sensitivity On", "Exciter On", "Tone On", "Compensate Gain", "Gain", "Active" })
        {
            auto* parameter = findByName (*plugin, name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (std::string (name) == "Active" ? 1.0f : 0.0f);
        }
        run (*plugin, std::vector<float> (512), 512, "settle");
        plugin->releaseResources();
        plugin->prepareToPlay (48000.0, 512);
        run (*plugin, std::vector<float> (512), 512, "prepared");

        oversampling->setValueNotifyingHost (oversampling->getValueForText (labels[index]));
        run (*plugin, std::vector<float> (24000), 512, "switch");

        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency, 192);

        for (int impulseAt : { 1000, 1017 })
        {
            std::vector<float> input (4096);
            input[(size_t) impulseAt] = 1.0e-3f;
            const auto output = run (*plugin, input, 512, "impulse");

            const int arrival = impulseAt + latency;
            EXPECT_NEAR (testsupport::energyCentroid (output, arrival - 150, arrival + 150), arrival + 1.5 / factor, 0.1) << impulseAt;
        }
        plugin->releaseResources();
    }
}

// A host that lists a switch's or a choice's labels sends, for the one the
// user picks, the value the plug-in's description gives that label. The
// plug-in must then run that choice: its own record, in the state the host
// saves, names the index it took. Every switch and every choice, each label
// in turn; the reference for labels and indices is the processor itself.
TEST_P (ZestrelHosting, EveryLabelTheHostOffersSelectsThatChoice)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    ZestrelProcessor reference;

    for (auto* expected : reference.getParameters())
    {
        if (! expected->isDiscrete())
            continue;

        const auto name = expected->getName (100);
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*expected).getParameterID();
        auto* hosted = findByName (*plugin, name);
        ASSERT_NE (hosted, nullptr) << name;

        const auto labels = expected->getAllValueStrings();
        ASSERT_GE (labels.size(), 2) << name;

        // An LV2 host lists the labels of the description's scale points
        // (JUCE's VST3 hosting lists none and asks the plug-in instead).
        if (GetParam() == Format::lv2)
        {
            EXPECT_EQ (hosted->getAllValueStrings().joinIntoString (", "), labels.joinIntoString (", ")) << name;
        }

        for (int index = 0; index < labels.size(); ++index)
        {
            SCOPED_TRACE (testing::Message() << name << " = " << labels[index]);
            hosted->setValueNotifyingHost (hosted->getValueForText (labels[index]));

            // The plug-in hears of the host's value with the next block.
            run (*plugin, std::vector<float> (512), 512, "label");
            EXPECT_EQ (hosted->getCurrentValueAsText(), labels[index]);

            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            const auto record = juce::JSON::parse (jsonTextOf (pluginBytesOf (GetParam(), state)))["processor_state"];
            ASSERT_TRUE (record.hasProperty (id)) << id;
            EXPECT_EQ ((double) record[juce::Identifier (id)], (double) index) << id;
        }
    }
}

// A host that compares states marks a project changed when a restored
// state saves differently: save, restore into a fresh instance and save
// again gives the same bytes, with every parameter at its default too.
TEST_P (ZestrelHosting, DefaultStateSavesTheSameBytesAfterARestore)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000.0, 512);
    run (*source, std::vector<float> (1024), 512, "source");

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto copy = load();
    ASSERT_NE (copy, nullptr);
    copy->prepareToPlay (48000.0, 512);
    copy->setStateInformation (state.getData(), (int) state.getSize());
    run (*copy, std::vector<float> (1024), 512, "copy");

    juce::MemoryBlock again;
    copy->getStateInformation (again);
    EXPECT_EQ (again.toString(), state.toString());
    EXPECT_TRUE (again == state);
}

TEST_P (ZestrelHosting, StateRoundTripsThroughTheHost)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000.0, 512);

    std::mt19937 generator (17);
    std::uniform_real_distribution<float> distribution (0.0f, 1.0f);

    for (int i = 1; i < 39; ++i)
        source->getParameters()[i]->setValueNotifyingHost (distribution (generator));

    run (*source, std::vector<float> (1024), 512, "source");

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto copy = load();
    ASSERT_NE (copy, nullptr);
    copy->prepareToPlay (48000.0, 512);
    copy->setStateInformation (state.getData(), (int) state.getSize());
    run (*copy, std::vector<float> (1024), 512, "copy");

    // A host keeps what it sent for a switch or a choice, which the plug-in
    // snaps; their texts must agree.
    for (int i = 0; i < 39; ++i)
    {
        auto* original = source->getParameters()[i];
        auto* restored = copy->getParameters()[i];

        if (original->isDiscrete())
            EXPECT_EQ (restored->getCurrentValueAsText(), original->getCurrentValueAsText()) << original->getName (100);
        else
            EXPECT_NEAR (restored->getValue(), original->getValue(), 1.0e-5f) << original->getName (100);
    }

    juce::MemoryBlock again;
    copy->getStateInformation (again);
    EXPECT_TRUE (again == state);
}

TEST_P (ZestrelHosting, ProcessesImpulseAndNoiseAtEveryRateAndBlockSize)
{
    std::mt19937 generator (23);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 1, 17, 64, 512, 2048 })
        {
            auto plugin = load (rate, blockSize);
            ASSERT_NE (plugin, nullptr);
            plugin->prepareToPlay (rate, blockSize);

            const int length = (int) (rate / (blockSize == 1 ? 8 : 4));
            std::vector<float> input ((size_t) length);
            input[100] = 1.0f;

            for (int i = length / 2; i < length; ++i)
                input[(size_t) i] = 0.5f * distribution (generator);

            const auto where = std::to_string ((int) rate) + " Hz, block " + std::to_string (blockSize);
            const auto output = run (*plugin, input, blockSize, where);

            if (HasFatalFailure())
                return;

            float energy = 0.0f;
            for (int i = length / 2 + 1024; i < length; ++i)
                energy += output[(size_t) i] * output[(size_t) i];

            EXPECT_GT (energy, 0.0f) << where;
            plugin->releaseResources();
        }
    }
}

TEST_P (ZestrelHosting, SampleRateChangeWithoutReleaseAndOversizedBlocks)
{
    auto plugin = load (44100.0, 64);
    ASSERT_NE (plugin, nullptr);

    std::vector<float> noise (8192);
    std::mt19937 generator (29);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    for (auto& sample : noise)
        sample = distribution (generator);

    plugin->prepareToPlay (44100.0, 64);
    run (*plugin, noise, 64, "44.1 kHz");

    plugin->prepareToPlay (96000.0, 64);
    run (*plugin, noise, 64, "96 kHz");
    EXPECT_EQ (plugin->getLatencySamples(), 192);

    // More than the host said it would send. LV2 allows it; VST3 forbids it
    // (maxSamplesPerBlock is binding there), and JUCE's VST3 wrapper indeed
    // overruns its own buffers before our code is reached, so only the LV2
    // path is driven this way (the processor itself is tested in process).
    if (GetParam() == Format::lv2)
        run (*plugin, noise, 1000, "oversized");
}

TEST_P (ZestrelHosting, ParameterChangesFromAnotherThreadWhileProcessing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread automation ([&]
                            {
                                std::mt19937 generator (31);
                                std::uniform_real_distribution<float> distribution (0.0f, 1.0f);
                                const auto& parameters = plugin->getParameters();

                                while (! stop)
                                {
                                    auto* parameter = parameters[(int) (generator() % 39)];

                                    // Keep the window's look alone; everything else goes.
                                    if (parameter->getParameterIndex() >= 1 && parameter->getParameterIndex() <= 5)
                                        continue;

                                    parameter->setValueNotifyingHost (distribution (generator));
                                    std::this_thread::sleep_for (std::chrono::microseconds (100));
                                }
                            });

    std::vector<float> noise (96000);
    std::mt19937 generator (37);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    for (auto& sample : noise)
        sample = distribution (generator);

    run (*plugin, noise, 256, "automated");

    stop = true;
    automation.join();
}

INSTANTIATE_TEST_SUITE_P (Formats, ZestrelHosting, testing::Values (Format::vst3, Format::lv2), formatName);

// Two JUCE copies share a host process (ours and libvq's): each binary may
// show the dynamic linker its format's entry points and nothing else.
// The built plug-in looks for factory content and libvq in the system's
// folders, where no override of this process reaches: the copies installed
// there (./run.sh puts them there) are hidden from this program.
TEST (ZestrelBinaries, SeeNoInstalledFactoryContentOrLibvq)
{
    const juce::File factory (testsupport::installedFactoryFolder);
    EXPECT_EQ (factory.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_EQ (juce::File (testsupport::installedLibraryFolder).getNumberOfChildFiles (juce::File::findFiles, "libvq.*"), 0);
}

TEST (ZestrelBinaries, ExportOnlyTheirEntryPoints)
{
    struct Case
    {
        juce::File binary;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { juce::File (ZESTREL_VST3_BINARY_DIR).getChildFile ("Zestrel.so"), { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { juce::File (ZESTREL_LV2_BUNDLE_DIR).getChildFile ("libZestrel.so"), { "lv2_descriptor", "lv2ui_descriptor" } },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.binary.existsAsFile()) << c.binary.getFullPathName();

        juce::ChildProcess nm;
        ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", c.binary.getFullPathName() }));
        const auto output = nm.readAllProcessOutput();
        ASSERT_EQ (nm.getExitCode(), 0u) << output;

        juce::StringArray exported;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.trim().isNotEmpty())
                exported.add (line.fromLastOccurrenceOf (" ", false, false));

        exported.sort (false);
        EXPECT_EQ (exported, c.expected) << c.binary.getFileName();
    }
}

TEST (ZestrelHostingVst3, HostSeesTheVersionTheStateCarries)
{
    // The bundle's version and the one written into every state come from
    // the same place; a host must never see two different ones. (JUCE's LV2
    // hosting reports no version, so the VST3 bundle speaks for both.)
    auto plugin = loadPlugin (Format::vst3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    ZestrelProcessor reference;
    const auto stateVersion = reference.getProcessorState()["plugin_version"].toString();
    EXPECT_EQ (stateVersion, "1.5.6");
    EXPECT_EQ (plugin->getPluginDescription().version, stateVersion);
}
