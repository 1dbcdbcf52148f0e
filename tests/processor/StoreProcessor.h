#pragma once

// The product's processor base around a preset store, for the tests that
// need the real processor with a store of its own (the processor's, the
// editor's and the preset browser's tests, and the benchmarks).

#include "presets/CorvellPresetManager.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetSha256Hasher.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/ZestrelProcessorIdentity.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "tests/presets/PresetStoreFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace presettest
{
// The product's shell without any behaviour: stereo in and out, no editor,
// no state of its own. Tests add parameters and, where they need one, a
// preset store.
class MinimalProcessor : public CorvellAudioProcessor
{
public:
    explicit MinimalProcessor (std::unique_ptr<CorvellPresetManager> store)
        : CorvellAudioProcessor (zestrelIdentity,
                                 BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                 std::move (store))
    {
    }

    const juce::String getName() const override { return "Zestrel"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// The smallest product with a preset store over the given root: the common
// parameters plus "gainDB", and whatever `addParameters` adds to the layout.
class StoreProcessor : public MinimalProcessor
{
public:
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    explicit StoreProcessor (const juce::File& presetRoot, const std::function<void (Layout&)>& addParameters = {})
        : MinimalProcessor (makeStore (*this, presetRoot))
    {
        Layout layout;
        addCommonParameters (layout);
        layout.add (std::make_unique<CorvellParameterFloat> (juce::ParameterID { "gainDB", 1 }, "Gain", 0.0f, 36.0f, 6.0f, " dB", 1.0f));

        if (addParameters)
            addParameters (layout);

        tree = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager, "PARAMETERS", std::move (layout));
    }

    CorvellPresetManager& store() { return *presetManager; }

    float real (const char* id) { return realValue (*findParameter (id)); }
    void setReal (const char* id, float value) { setRealValue (*findParameter (id), value); }

    int parameterIndex (const char* id) { return findParameter (id)->getParameterIndex(); }

private:
    static std::unique_ptr<CorvellPresetManager> makeStore (CorvellAudioProcessor& processor, const juce::File& root)
    {
        return std::make_unique<CorvellPresetManager> (processor, root,
                                                       std::make_unique<Preset::IdValidator> ("zstl"),
                                                       std::make_unique<Preset::IdValidator> ("zstl"),
                                                       std::make_unique<Preset::Sha256Hasher>());
    }

    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
};
} // namespace presettest
