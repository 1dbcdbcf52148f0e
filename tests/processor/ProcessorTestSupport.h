#pragma once

// Shared by the processor tests: a private HOME (set before anything asks
// for a folder, so nothing touches the real user folders), a small concrete
// processor with a few product parameters, and helpers for the message loop.

#include "presets/CorvellPresetManager.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "tests/presets/PresetStoreFixture.h"
#include "tests/processor/StoreProcessor.h"
#include "tests/presets/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace processortest
{
inline const juce::File& testHome()
{
    return presettest::processHome ("/tmp/corvell-processor-test-XXXXXX");
}

// Sets the private HOME before anything asks for a folder; it is removed
// when the test executable ends (also when it only lists its tests).
inline const bool homeReady = (testHome(), true);

using presettest::pump;
using presettest::pumpUntil;

struct MessageRecorder : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

// A product in miniature: the common parameters, a few of its own and one
// parameter that is not ours, in a flat tree as the real product builds it.
class TestProcessor : public presettest::MinimalProcessor
{
public:
    explicit TestProcessor (bool withMidiHolder = true)
        : MinimalProcessor (nullptr)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        addCommonParameters (layout);

        auto gainParameter = std::make_unique<CorvellParameterFloat> (juce::ParameterID { "gainDB", 1 }, "Gain", 0.0f, 36.0f, 6.0f, " dB", 0.6f);
        auto mixParameter = std::make_unique<CorvellParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 100.0f, 100.0f, "%", 1.0f);
        auto attackParameter = std::make_unique<CorvellParameterFloat> (juce::ParameterID { "rmsattack", 1 }, "Attack", 0.01f, 50.0f, 25.0f, " ms", 0.5f);
        auto oversamplingParameter = std::make_unique<CorvellParameterChoice> (juce::ParameterID { "oversampling", 1 }, "Oversampling",
                                                                               juce::StringArray { "LOW", "MEDIUM", "HIGH" }, 2);
        auto clipParameter = std::make_unique<CorvellParameterBool> (juce::ParameterID { "clip", 1 }, "Clip", false);
        auto plainParameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "plain", 1 }, "Plain",
                                                                           juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f);

        gain = gainParameter.get();
        mix = mixParameter.get();
        attack = attackParameter.get();
        oversampling = oversamplingParameter.get();
        clip = clipParameter.get();
        plain = plainParameter.get();

        layout.add (std::move (gainParameter), std::move (mixParameter), std::move (attackParameter),
                    std::move (oversamplingParameter), std::move (clipParameter), std::move (plainParameter));

        valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager, "PARAMETERS", std::move (layout));

        if (withMidiHolder)
            midiMappings = std::make_unique<MidiMappingHolder> (*this);
    }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
    {
        if (midiMappings != nullptr)
            midiMappings->processMidi (midi);
    }

    CorvellParameterFloat* gain = nullptr;
    CorvellParameterFloat* mix = nullptr;
    CorvellParameterFloat* attack = nullptr;
    CorvellParameterChoice* oversampling = nullptr;
    CorvellParameterBool* clip = nullptr;
    juce::AudioParameterFloat* plain = nullptr;

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
};

// A parameter's value in its own units, and setting one as a host would.
inline float getReal (CorvellAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.findParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline void setReal (CorvellAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The block the processor gives a host to keep, and the JSON text at its
// head (the block is padded with zero bytes).
inline juce::MemoryBlock save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 ((const char*) block.getData(), (int) strnlen ((const char*) block.getData(), block.getSize()));
}

// Two blocks of a sine through the processor: false when any sample comes
// out as NaN or infinite.
inline bool processesFinitely (juce::AudioProcessor& processor, int blockSize = 256)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 2; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (c, s, 0.7f * std::sin (0.05f * (float) (block * blockSize + s + c)));

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                if (! std::isfinite (buffer.getSample (c, s)))
                    return false;
    }

    return true;
}

// Runs a block holding the given controller messages (channel 1).
inline void sendControllers (CorvellAudioProcessor& processor, std::initializer_list<std::pair<int, int>> messages)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& message : messages)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, message.first, message.second), position++);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    processor.processBlock (buffer, midi);
}
} // namespace processortest
