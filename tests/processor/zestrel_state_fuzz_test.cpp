// Hostile saved states from a seeded generator (see support/HostileJson.h),
// fed to the processor as a host would. After each: no crash, the restore
// returned after less than a second of work (and no long wait), the audio
// is finite, the state written afterwards is JSON, and a valid state
// restored afterwards gives the same bytes as before. CI runs a bounded number of cases; for a long run set
// ZESTREL_FUZZ_SECONDS (and ZESTREL_FUZZ_SEED for other cases).

#include "ProcessorTestSupport.h"

#include "platform/BoundedJson.h"
#include "platform/Watchdog.h"
#include "processor/ZestrelProcessor.h"
#include "support/HostileJson.h"
#include "support/ThreadCpuTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
constexpr double restoreLimitMs = testsupport::fuzzRestoreLimitMs;
constexpr double restoreWaitLimitMs = testsupport::fuzzRestoreWaitLimitMs;

// A state with every part filled in: parameters away from their defaults, a
// preset name, a MIDI binding and a property set.
juce::MemoryBlock validState (ZestrelProcessor& processor)
{
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> distribution (0.0f, 1.0f);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (distribution (generator));

    processor.sessionProperties.setValue ("preset_filters", R"({"prefix": "", "phrase": "warm", "tags": ["a", "b"]})");
    processor.sessionProperties.setValue ("library_column_widths", "120,80,80");

    auto state = BoundedJson::parse (textOf (save (processor)));
    auto mappings = BoundedJson::parse (R"({"20": ["gainDB"], "21": ["mix", "rmsattack"]})");
    setObjectProperty (state, "midi_mappings", mappings);
    setObjectProperty (state, "preset_name", "Fuzz Base");
    const auto text = JsonWriter::toText (state, false);
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    return save (processor);
}
} // namespace

TEST (ZestrelStateFuzz, HostileStatesLeaveTheProcessorSound)
{
    const auto budget = testsupport::FuzzBudget::fromEnvironment (1500);

    ZestrelProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    const auto valid = validState (processor);
    processor.setStateInformation (valid.getData(), (int) valid.getSize());
    ASSERT_TRUE (save (processor) == valid) << "the valid state must restore to itself";
    ASSERT_NE (textOf (valid).indexOf ("Fuzz Base"), -1);

    testsupport::HostileJson generator (budget.seed, textOf (valid), "prop");
    const auto start = juce::Time::getMillisecondCounter();
    int count = 0;

    for (int index = 0; budget.more (index, start); ++index, ++count)
    {
        const auto hostile = generator.next();
        const auto where = "case " + juce::String (index) + " (" + hostile.kind + ", seed " + juce::String ((juce::int64) budget.seed)
                           + "): " + juce::String::fromUTF8 ((const char*) hostile.bytes.getData(), (int) std::min<size_t> (hostile.bytes.getSize(), 80));

        // A restore that never returns ends the run with what it was given.
        const Watchdog watchdog ((int) restoreLimitMs * 20, [where]
        {
            std::fprintf (stderr, "stuck in %s\n", where.toRawUTF8());
            std::_Exit (1);
        });

        const auto before = std::chrono::steady_clock::now();
        const auto cpuBefore = testsupport::threadCpuMs();
        processor.setStateInformation (hostile.bytes.getData(), (int) hostile.bytes.getSize());
        const auto cpu = testsupport::threadCpuMs() - cpuBefore;
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();
        ASSERT_LT (cpu, restoreLimitMs) << where;
        ASSERT_LT (elapsed, restoreWaitLimitMs) << where;

        ASSERT_TRUE (processesFinitely (processor)) << where;
        ASSERT_TRUE (BoundedJson::parse (textOf (save (processor))).isObject()) << where;

        processor.setStateInformation (valid.getData(), (int) valid.getSize());
        ASSERT_TRUE (save (processor) == valid) << where << "\nafter it the valid state restores as\n" << textOf (save (processor));

        // What the restores posted reaches the message thread now and then.
        if (index % 64 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    std::printf ("%d hostile states, seed %llu\n", count, (unsigned long long) budget.seed);
}
