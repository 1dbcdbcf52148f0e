// The block a fresh instance hands its host, byte for byte. Hosts keep this
// block in their projects, so any change to parameters, their order, their
// defaults or the way the state is written shows up here first. The golden
// file was written by the plug-in as it stood before the processor's
// structure was reworked, and written again once continuous parameters were
// saved as the value they hold rather than through their normalised form
// (6.0 for the gain, where 5.999999523162842 had come out before; older
// blocks still restore to the same values, and now save back unchanged).
// Otherwise the bytes must not move.

#include "ProcessorTestSupport.h"

#include "processor/ZestrelProcessor.h"

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
juce::File goldenFile()
{
    return juce::File (ZESTREL_DEFAULT_STATE_FILE);
}

juce::MemoryBlock save (ZestrelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

TEST (ZestrelDefaultState, FreshInstanceWritesTheGoldenBytes)
{
    ZestrelProcessor processor;
    const auto block = save (processor);

    juce::MemoryBlock golden;
    ASSERT_TRUE (goldenFile().loadFileAsData (golden)) << goldenFile().getFullPathName();

    ASSERT_EQ (block.getSize(), golden.getSize());
    EXPECT_TRUE (block == golden) << juce::String::fromUTF8 ((const char*) block.getData(), (int) strnlen ((const char*) block.getData(), block.getSize()));
}

TEST (ZestrelDefaultState, PreparingAndProcessingLeaveTheDefaultBlockAlone)
{
    // Audio running must not leak into the saved state of an untouched
    // instance (meters, the learned level, the oversampling switch).
    ZestrelProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (block * 512 + i)));

        processor.processBlock (buffer, midi);
    }

    juce::MemoryBlock golden;
    ASSERT_TRUE (goldenFile().loadFileAsData (golden));
    EXPECT_TRUE (save (processor) == golden);
}
