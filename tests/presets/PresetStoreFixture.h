#pragma once

// A small host around a preset store, the message-loop helpers that drive
// it and a listener that records what the store announces. No
// GoogleTest here: the benchmarks use it too.

#include "presets/CorvellPresetManager.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetSha256Hasher.h"
#include "presets/PresetStoreHost.h"
#include "tests/support/SilentProcessor.h"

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

// A parameter's real value, and a real value set as a host sets it.
inline float realValue (juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

inline void setRealValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// All a preset test needs of a processor, and no more: a plain
// juce::AudioProcessor with "gainDB" (0 to 36 dB, 6 by default), serving as
// the store's host. Its state record holds
// "plugin_id" and each parameter's real value under its ID; a restore sets
// the parameters the record names, sets those it leaves out back to their
// defaults, and leaves the global ones alone when asked to. It links
// nothing of the product's processor, so the store is tested on its own.
class StoreHost : public SilentProcessor,
                  public PresetStoreHost
{
public:
    explicit StoreHost (const juce::File& presetRoot)
        : SilentProcessor (BusesProperties()
                               .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          sessionProperties (false)
    {
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "gainDB", 1 }, "Gain",
                                                     juce::NormalisableRange<float> (0.0f, 36.0f), 6.0f));

        presetStore = std::make_unique<CorvellPresetManager> (*this, presetRoot,
                                                              std::make_unique<Preset::IdValidator> ("zstl"),
                                                              std::make_unique<Preset::IdValidator> ("zstl"),
                                                              std::make_unique<Preset::Sha256Hasher>());
        presetStore->initialise();
    }

    ~StoreHost() override
    {
        presetStore.reset();
    }

    CorvellPresetManager& store() { return *presetStore; }

    juce::RangedAudioParameter* findParameter (const juce::String& id)
    {
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->getParameterID() == id)
                    return ranged;

        return nullptr;
    }

    float real (const char* id) { return realValue (*findParameter (id)); }
    void setReal (const char* id, float value) { setRealValue (*findParameter (id), value); }
    int parameterIndex (const char* id) { return findParameter (id)->getParameterIndex(); }

    //==============================================================================
    juce::String getProductName() const override { return "Zestrel"; }
    juce::CriticalSection& getStateLock() override { return stateLock; }

    juce::var getProcessorState() override
    {
        const juce::ScopedLock sl (stateLock);
        juce::var record (new juce::DynamicObject());
        auto* object = record.getDynamicObject();
        object->setProperty ("plugin_id", "zstl");

        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                object->setProperty (ranged->getParameterID(), ranged->convertFrom0to1 (ranged->getValue()));

        return record;
    }

    void setProcessorState (const juce::var& state, bool keepGlobalParameters, bool) override
    {
        const juce::ScopedLock sl (stateLock);
        const auto* object = state.getDynamicObject();

        for (auto* parameter : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr || (keepGlobalParameters && isGlobalParameter (ranged->getParameterID())))
                continue;

            const juce::Identifier id (ranged->getParameterID());
            const float normalised = object != nullptr && object->hasProperty (id)
                                         ? ranged->convertTo0to1 ((float) object->getProperty (id))
                                         : ranged->getDefaultValue();
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (normalised);
            ranged->endChangeGesture();
        }
    }

    void setMidiMappings (const juce::var& mappings, bool) override { midiMappings = mappings; }
    juce::PropertySet& getSessionProperties() override { return sessionProperties; }
    void addParameterListener (juce::AudioProcessorListener* listener) override { addListener (listener); }
    void removeParameterListener (juce::AudioProcessorListener* listener) override { removeListener (listener); }

    // The product's global parameters: the display and interface settings.
    bool isGlobalParameter (const juce::String& parameterID) override
    {
        for (const auto* global : { "active", "useOGL", "showmeters", "meterbrightness", "colorscheme", "uiscale", "meters" })
            if (parameterID == global)
                return true;

        return false;
    }

    void presetApplied (const juce::String& presetName) override { appliedPresets.add (presetName); }

    juce::CriticalSection stateLock;
    juce::PropertySet sessionProperties;
    juce::var midiMappings;
    juce::StringArray appliedPresets;

private:
    std::unique_ptr<CorvellPresetManager> presetStore;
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
