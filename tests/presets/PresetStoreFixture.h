#pragma once

// A small concrete product around a preset store, the message-loop helpers
// that drive it and a listener that records what the store announces. No
// GoogleTest here: the benchmarks use it too.

#include "presets/CorvellPresetManager.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetSha256Hasher.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/ZestrelProcessorIdentity.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace presettest
{
// For programs without the test main (the benchmarks): JUCE starts on the
// calling thread, which becomes the message thread, and is deliberately
// never shut down: shutting it down from a static destructor runs after
// some of JUCE's own statics are gone, and the process's exit takes it
// along anyway.
inline void initialiseJuceOnce()
{
    static const bool initialised = []
    {
        juce::initialiseJuce_GUI();
        return true;
    }();

    juce::ignoreUnused (initialised);
}

// Runs the message loop for a while, whatever happens meanwhile.
inline void pump (int milliseconds = 120)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps until the condition holds or the time is up; returns the condition.
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        pump (5);
    }

    return true;
}

// Pumps until everything already posted to the message thread has been
// delivered, at most `timeoutMs`; false when that took longer. Messages are
// delivered in the order posted, so a marker posted now arrives after them.
inline bool drainMessages (int timeoutMs = 5000)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([&delivered] { return delivered->load(); }, timeoutMs);
}

// Lets everything the store has to say about the changes made so far reach
// its listeners, at most `timeoutMs`; false when that took longer. A
// parameter change is announced by a message-thread timer of the store's
// that looks every 20 ms: two ticks of a timer of the same period started
// now cover at least one of its ticks, and whatever that tick posted is
// delivered before the marker of drainMessages.
inline bool settle (int timeoutMs = 5000)
{
    struct Ticks : public juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    };

    Ticks ticks;
    ticks.startTimer (20);
    const bool ticked = pumpUntil ([&ticks] { return ticks.count >= 2; }, timeoutMs);
    ticks.stopTimer();
    return ticked && drainMessages (timeoutMs);
}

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

    float real (const char* id)
    {
        auto* parameter = findParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    void setReal (const char* id, float value)
    {
        auto* parameter = findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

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

// Records every notification by name, in order, and counts those that
// arrive off the message thread (which are not recorded: the list belongs
// to the message thread).
class RecordingListener : public CorvellPresetManager::Listener
{
public:
    void presetManagerFilteredPresetsChanged (CorvellPresetManager&) override { add ("filtered"); }
    void presetManagerFavoritesChanged (CorvellPresetManager&) override { add ("favorites"); }
    void presetManagerFeaturedChanged (CorvellPresetManager&) override { add ("featured"); }
    void presetManagerCurrentPresetChanged (CorvellPresetManager&) override { add ("current"); }
    void presetManagerNavigationListChanged (CorvellPresetManager&) override { add ("navigation"); }
    void presetManagerModifiedChanged (CorvellPresetManager&) override { add ("modified"); }
    void presetManagerSlotsChanged (CorvellPresetManager&) override { add ("slots"); }
    void presetManagerBanksChanged (CorvellPresetManager&) override { add ("banks"); }
    void presetManagerScanStateChanged (CorvellPresetManager&) override { add ("scan"); }

    juce::String joined() const { return events.joinIntoString (","); }

    juce::StringArray events;
    std::atomic<int> offMessageThread { 0 };

private:
    void add (const char* name)
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
        else
            events.add (name);
    }
};
} // namespace presettest
