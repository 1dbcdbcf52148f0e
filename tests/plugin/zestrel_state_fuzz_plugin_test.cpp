// Hostile saved states through the built plug-in, the way a host hands a
// project's state over: JUCE's VST3 and LV2 hosting wrap the plug-in's
// bytes in their own state formats, and the plug-in's format wrapper
// unwraps them again. The VST3 wrapper of JUCE 7.0.5 trusted the sizes of
// its private-data trailer; the shipped plug-in carries a patched one.

#include "PluginHosting.h"
#include "processor/ProcessorTestSupport.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"
#include "platform/ObjectProperties.h"
#include "platform/Watchdog.h"
#include "support/HostileJson.h"
#include "support/ThreadCpuTime.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include <gtest/gtest.h>

using namespace plugintest;
using processortest::processesFinitely;

namespace
{
constexpr double restoreLimitMs = testsupport::fuzzRestoreLimitMs;
constexpr double restoreWaitLimitMs = testsupport::fuzzRestoreWaitLimitMs;

juce::MemoryBlock hostStateWith (Format format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& pluginBytes)
{
    const auto encoded = pluginBytes.toBase64Encoding();

    if (format == Format::vst3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (encoded);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    auto text = hostState.toString();
    const auto start = text.indexOf (lv2StateKey) + lv2StateKey.length();
    text = text.substring (0, start) + encoded + text.substring (text.indexOf (start, "\""));
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::StringArray valueTexts (juce::AudioPluginInstance& plugin)
{
    juce::StringArray texts;

    for (auto* parameter : plugin.getParameters())
        texts.add (parameter->getName (100) + "=" + parameter->getCurrentValueAsText());

    return texts;
}

void scramble (juce::AudioPluginInstance& plugin, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (0.0f, 1.0f);

    // The first parameter ("Active") stays on, and the wrapper's bypass off.
    for (int i = 1; i < 39; ++i)
        plugin.getParameters()[i]->setValueNotifyingHost (distribution (generator));

    // An LV2 plug-in hears of the host's changes in what it processes.
    EXPECT_TRUE (processesFinitely (plugin));
}

// Scrambles the plug-in's values and answers its state as the host keeps
// it, with the values as the host shows them.
std::pair<juce::MemoryBlock, juce::StringArray> scrambledState (juce::AudioPluginInstance& plugin, unsigned seed)
{
    scramble (plugin, seed);
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return { state, valueTexts (plugin) };
}

// The plug-in as a host has it before it hands a project's state over:
// loaded, with its buses on, prepared. Null when it does not load.
std::unique_ptr<juce::AudioPluginInstance> loadPrepared (Format format)
{
    auto plugin = loadPlugin (format, 48000.0, 256);

    if (plugin != nullptr)
    {
        plugin->enableAllBuses();
        plugin->prepareToPlay (48000.0, 256);
    }

    return plugin;
}

class ZestrelStateFuzzHosting : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (ZestrelStateFuzzHosting, HostileStatesLeaveThePluginSound)
{
    // A share of the processor's fuzzing: each case crosses a real format
    // boundary, which costs far more than a restore.
    const auto budget = testsupport::FuzzBudget::fromEnvironment (150);
    const auto format = GetParam();

    auto plugin = loadPrepared (format);
    ASSERT_NE (plugin, nullptr);
    scramble (*plugin, 3);

    // With a preset name: a state without one keeps the name the plug-in
    // remembers, whatever an earlier state set.
    juce::MemoryBlock valid;
    plugin->getStateInformation (valid);
    auto named = BoundedJson::parse (jsonTextOf (pluginBytesOf (format, valid)));
    ASSERT_TRUE (named.isObject());
    setObjectProperty (named, "preset_name", "Fuzz Base");
    const auto namedText = JsonWriter::toText (named, false);
    const auto namedBlock = hostStateWith (format, valid, { namedText.toRawUTF8(), namedText.getNumBytesAsUTF8() });
    plugin->setStateInformation (namedBlock.getData(), (int) namedBlock.getSize());
    plugin->getStateInformation (valid);
    const auto validText = jsonTextOf (pluginBytesOf (format, valid));
    ASSERT_TRUE (validText.contains ("Fuzz Base"));

    // The host's own wrapping (XML or Turtle around base64) costs far more
    // than the plug-in's reading of a text of megabytes; the processor's
    // fuzzing covers those.
    testsupport::HostileJson generator (budget.seed + (format == Format::vst3 ? 1 : 2), validText, "prop", (size_t) 1 << 20);
    const auto start = juce::Time::getMillisecondCounter();
    int count = 0;

    for (int index = 0; budget.more (index, start); ++index, ++count)
    {
        const auto hostile = generator.next();
        const auto where = formatName ({ format, 0 }) + " case " + std::to_string (index) + " (" + hostile.kind.toStdString()
                           + ", seed " + std::to_string (budget.seed) + ")";

        const Watchdog watchdog ((int) restoreLimitMs * 20, [where]
        {
            std::fprintf (stderr, "stuck in %s\n", where.c_str());
            std::_Exit (1);
        });

        const auto block = hostStateWith (format, valid, hostile.bytes);
        const auto before = std::chrono::steady_clock::now();
        const auto cpuBefore = testsupport::threadCpuMs();
        plugin->setStateInformation (block.getData(), (int) block.getSize());
        const auto cpu = testsupport::threadCpuMs() - cpuBefore;
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();
        ASSERT_LT (cpu, restoreLimitMs) << where;
        ASSERT_LT (elapsed, restoreWaitLimitMs) << where;

        ASSERT_TRUE (processesFinitely (*plugin)) << where;

        juce::MemoryBlock written;
        plugin->getStateInformation (written);
        ASSERT_TRUE (BoundedJson::parse (jsonTextOf (pluginBytesOf (format, written))).isObject()) << where;

        plugin->setStateInformation (valid.getData(), (int) valid.getSize());
        plugin->getStateInformation (written);
        ASSERT_TRUE (written == valid) << where;

        if (index % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    std::printf ("%d hostile states through %s, seed %llu\n", count, formatName ({ format, 0 }).c_str(), (unsigned long long) budget.seed);
}

INSTANTIATE_TEST_SUITE_P (Formats, ZestrelStateFuzzHosting, testing::Values (Format::vst3, Format::lv2), formatName);

// The VST3 wrapper finds its private data from a size at the end of the
// state. A size larger than the block made JUCE 7.0.5 read before and past
// the buffer, and then restore the processor from a size that had wrapped
// around. The patched wrapper refuses such a state whole: the plug-in keeps
// its previous values and works on.
TEST (ZestrelVst3Trailer, ACraftedTrailerRestoresNothing)
{
    auto plugin = loadPrepared (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    // The state the crafted ones would bring, had they been read.
    const auto [other, otherValues] = scrambledState (*plugin, 11);
    const auto otherBytes = pluginBytesOf (Format::vst3, other);

    // The trailer JUCE wrote: [state][zero int64][private data][size int64]["JUCEPrivateData"].
    ASSERT_GT (otherBytes.getSize(), 23u);
    const auto* end = static_cast<const char*> (otherBytes.getData()) + otherBytes.getSize();
    ASSERT_EQ (juce::String (end - 15, 15), "JUCEPrivateData");
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (end - 23);
    ASSERT_LT (privateSize + 31, otherBytes.getSize());
    const juce::MemoryBlock body (otherBytes.getData(), otherBytes.getSize() - privateSize - 31);
    const juce::MemoryBlock privateData (end - 23 - privateSize, privateSize);

    const auto [previous, previousValues] = scrambledState (*plugin, 12);
    ASSERT_NE (previousValues, otherValues);

    const auto wellFormed = hostStateWith (Format::vst3, previous, testsupport::HostileJson::withTrailer (body, privateSize, privateData));
    plugin->setStateInformation (wellFormed.getData(), (int) wellFormed.getSize());
    EXPECT_EQ (valueTexts (*plugin), otherValues) << "a well-formed trailer is read as before";
    plugin->setStateInformation (previous.getData(), (int) previous.getSize());
    ASSERT_EQ (valueTexts (*plugin), previousValues);

    // Private data that is no tree JUCE writes: a child count, a binary
    // property of 2 GB, an endless property count.
    juce::MemoryOutputStream children;
    children.writeString ("JUCEPrivateData");
    children.writeCompressedInt (0);
    children.writeCompressedInt (0x7fffffff);
    juce::MemoryOutputStream binary;
    binary.writeString ("JUCEPrivateData");
    binary.writeCompressedInt (1);
    binary.writeString ("Bypass");
    binary.writeCompressedInt (0x7fffffff);
    binary.writeByte (8);
    juce::MemoryOutputStream endless;
    endless.writeString ("JUCEPrivateData");
    endless.writeCompressedInt (0x7fffffff);

    const std::pair<std::uint64_t, juce::MemoryBlock> crafted[] = {
        { (std::uint64_t) 1 << 63, privateData },
        { ~std::uint64_t (0), privateData },
        { body.getSize() + privateSize + 17, privateData },
        { body.getSize() + 100000, privateData },
        { 0x7fffffff, privateData },
        { children.getDataSize(), children.getMemoryBlock() },
        { binary.getDataSize(), binary.getMemoryBlock() },
        { endless.getDataSize(), endless.getMemoryBlock() },
    };

    for (const auto& [claimed, data] : crafted)
    {
        const auto block = hostStateWith (Format::vst3, previous, testsupport::HostileJson::withTrailer (body, claimed, data));
        plugin->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (valueTexts (*plugin), previousValues) << "claimed " << claimed;
        EXPECT_TRUE (processesFinitely (*plugin)) << "claimed " << claimed;
    }

    juce::MemoryBlock after;
    plugin->getStateInformation (after);
    EXPECT_TRUE (after == previous);
}

// The LV2 wrapper decodes the state from a base64 text whose leading byte
// count it trusted: "-1." threw std::bad_alloc out through the host's C
// code, two billion allocated two gigabytes. The patched wrapper refuses a
// count the text cannot carry; the plug-in keeps its previous values.
TEST (ZestrelLv2State, ACraftedByteCountRestoresNothing)
{
    auto plugin = loadPrepared (Format::lv2);
    ASSERT_NE (plugin, nullptr);

    const auto [other, otherValues] = scrambledState (*plugin, 21);
    const auto encoded = pluginBytesOf (Format::lv2, other).toBase64Encoding();

    const auto [previous, previousValues] = scrambledState (*plugin, 22);
    ASSERT_NE (previousValues, otherValues);

    const auto withText = [&previous] (const juce::String& stateText)
    {
        auto text = previous.toString();
        const auto start = text.indexOf (lv2StateKey) + lv2StateKey.length();
        text = text.substring (0, start) + stateText + text.substring (text.indexOf (start, "\""));
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };

    const auto payload = encoded.fromFirstOccurrenceOf (".", false, false);

    for (const auto& count : { juce::String ("-1"), juce::String ("2000000000"), juce::String ("99999999999"), juce::String ("12x"),
                               juce::String (payload.length() * 6 / 8 + 2), juce::String() })
    {
        const auto block = withText (count + "." + payload);
        plugin->setStateInformation (block.getData(), (int) block.getSize());

        // An LV2 host learns the plug-in's values from what it processes.
        EXPECT_TRUE (processesFinitely (*plugin)) << count;
        EXPECT_EQ (valueTexts (*plugin), previousValues) << count;
    }

    // The text JUCE writes itself is read as before.
    const auto block = withText (encoded);
    plugin->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (processesFinitely (*plugin));
    EXPECT_EQ (valueTexts (*plugin), otherValues);
}
