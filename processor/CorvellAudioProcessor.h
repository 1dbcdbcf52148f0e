#pragma once

#include "platform/WakeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "presets/PresetStoreHost.h"
#include "processor/CorvellVersionChecker.h"
#include "processor/ManagedOpenGLProcessor.h"
#include "processor/ProductIdentity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AssistantLink;
class CorvellParameter;
class CorvellParameterBool;
class CorvellParameterChoice;
class CorvellParameterFloat;
class CorvellPresetManager;
class MessageThreadPause;
class MidiMappingHolder;
class SharedSettings;

// What every product processor of ours shares besides its audio algorithm:
// the six common parameters, the product's settings file and the two
// per-instance property sets, the undo manager, the preset store, the
// version check, the state lock, the MIDI bindings and the text broadcasts
// that keep an open editor in step with the colour scheme and UI scale.
// A product specialises it only through the virtual hooks below.
//
// Real-time: the parameter callback may run on the host's audio thread, so
// it only raises atomic flags; a message-thread timer turns them into the
// "color_scheme_changed" and "ui_scale_changed" broadcasts.
//
// Threads: the undo manager is used on the message thread only (work from
// another thread is handed to it), and teardown on another thread holds the
// message thread still until every timer is gone (see beginTeardown).
class CorvellAudioProcessor : public ManagedOpenGLProcessor,
                              public juce::ActionBroadcaster,
                              public juce::AudioProcessorListener,
                              public PresetStoreHost
{
private:
    // Declared first, so that it is destroyed last: the message thread stays
    // paused until every member with a timer is gone.
    std::unique_ptr<MessageThreadPause> teardownPause;

    // Lets work posted to the message thread find out whether its processor
    // still exists.
    class LifetimeGuard;
    std::shared_ptr<LifetimeGuard> lifetimeGuard;

public:
    // Builds the default preset store (XXH3 identities) when `presetManager`
    // is empty. Ends by starting the version check.
    CorvellAudioProcessor (const ProductIdentity& product,
                           const BusesProperties& buses,
                           std::unique_ptr<CorvellPresetManager> presetManager);

    ~CorvellAudioProcessor() override;

    //==============================================================================
    // Virtual hooks, in the order products know them.
    bool isOpenGLEnabled() override;
    virtual void addCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);
    virtual bool supportsSchnState();
    virtual bool getSchnState();
    virtual void setSchnState (bool state);
    virtual juce::File getUserGuideFile();
    virtual void randomiseParameters();
    virtual juce::var getProcessorState();
    virtual void setProcessorState (const juce::var& state, bool keepGlobalParameters, bool legacyFormat);
    virtual bool shouldRestoreMidiMappings (bool fromPreset);
    virtual AssistantLink* getAssistant();
    // Any thread, the audio thread included: no lock, no allocation.
    virtual bool isGlobalParameter (const juce::String& parameterID);
    virtual bool isSessionOnlyParameter (const juce::String& parameterID);
    virtual juce::var getParameterGroupState (const juce::AudioProcessorParameterGroup& group);
    virtual bool isExcludedFromState (const juce::String& parameterID);
    virtual void addTrackedParameter (juce::AudioProcessorParameter* parameter);
    virtual bool isTrackedParameter (int parameterIndex);
    virtual bool randomisesToDefault (const juce::String& parameterID);

    //==============================================================================
    // The block the host keeps in its project: one JSON object with the
    // processor state record, the MIDI bindings, the preset name and the
    // per-instance property set, zero-padded to at least minimumStateBytes.
    // Both directions run under stateLock.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static constexpr int minimumStateBytes = 1000;
    juce::MemoryBlock writeSavedState();
    void readSavedState (const void* data, int sizeInBytes);

    // Re-applies the browser's filters kept in the property set.
    void restoreFilters();

    // Runs the function at once on the message thread, else posts it there.
    // It runs only while the processor lives: a posted call is dropped once
    // teardown has begun, and teardown waits for one that is running.
    // Posted calls run in the order posted.
    void callOnMessageThread (std::function<void (CorvellAudioProcessor&)> function);
    virtual void restoreParameterValue (juce::RangedAudioParameter* parameter,
                                        const juce::var& currentState,
                                        const juce::var& newState,
                                        float realValue);
    virtual void restoreMissingParameter (CorvellParameter* parameter,
                                          const juce::var& currentState,
                                          const juce::var& newState,
                                          bool keepGlobalParameters);
    virtual void restoreUnknownLegacyKey (const juce::String& key, float value);
    virtual void restoreUnknownKey (const juce::String& key, float value);
    virtual void processorStateRestored();

    // juce::AudioProcessorListener. Runs on whatever thread changed the
    // parameter, the host's audio thread included.
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;
    // Every gesture is one undo step: on the message thread, the values still
    // waiting for the parameter tree go into the step before, then a new
    // transaction opens. Gestures on other threads (a host's automation)
    // leave the undo history alone.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int parameterIndex) override;

    // Writes parameter values the product's parameter tree has not taken
    // yet into it, so they are recorded in the current undo transaction.
    // Message thread only. The base has no tree and does nothing.
    virtual void takePendingParameterValues();

    //==============================================================================
    // PresetStoreHost: what the preset store uses of its processor (with
    // getProcessorState, setProcessorState, isGlobalParameter and
    // setMidiMappings, declared with the hooks and the MIDI bindings).
    juce::String getProductName() const override;
    juce::CriticalSection& getStateLock() override;
    juce::PropertySet& getSessionProperties() override;
    void addParameterListener (juce::AudioProcessorListener* listener) override;
    void removeParameterListener (juce::AudioProcessorListener* listener) override;
    void presetApplied (const juce::String& presetName) override;

    //==============================================================================
    // One program that cannot be changed.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    // The first ranged parameter whose identifier is exactly `id`, or null.
    juce::RangedAudioParameter* findParameter (const juce::String& id);

    //==============================================================================
    // MIDI bindings as JSON-shaped values: an object from controller number
    // (decimal text) to an array of parameter IDs, void without a holder.
    // getMidiMappings may be called on any thread but the audio thread.
    juce::var getMidiMappings();
    // Message or host thread; takes stateLock.
    void setMidiMappings (const juce::var& mappings, bool fromPreset);

    // Appends the IDs bound to `controller`, in binding order, without
    // clearing `out`. Allocates nothing while `out` has room.
    static void getMappedParameterIds (const std::multimap<int, juce::String>& mappings,
                                       int controller,
                                       juce::StringArray& out);

    // The first parameter whose ID matches ignoring case, when it is one of
    // ours; null otherwise.
    static CorvellParameter* findCorvellParameter (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                                   const juce::String& id);

    //==============================================================================
    // The common parameters. Owned by the processor until addCommonParameters
    // moves them into a layout; non-owning afterwards. Never change after
    // construction.
    CorvellParameterBool* activeParameter = nullptr;
    CorvellParameterBool* useOpenGLParameter = nullptr;
    CorvellParameterBool* showMetersParameter = nullptr;
    CorvellParameterFloat* meterBrightnessParameter = nullptr;
    CorvellParameterChoice* colourSchemeParameter = nullptr;
    CorvellParameterFloat* uiScaleParameter = nullptr;

    const juce::String productName;
    // The id and version every state record carries.
    const juce::String pluginCode;
    const juce::String productVersion;

    std::unique_ptr<MidiMappingHolder> midiMappings;

    juce::UndoManager undoManager;

private:
    // Every instance in the process that uses the same settings file shares
    // this one object (see SharedSettings).
    std::shared_ptr<SharedSettings> sharedSettings;

public:
    // The product's settings file (XML). It saves itself 3000 ms after a
    // change, merged with what other processes wrote meanwhile. JUCE's own
    // reading and saving never see the file (see SharedSettings): getFile()
    // answers an empty File, and save() or reload() do nothing.
    juce::PropertiesFile& settings;

    // Saved with the host's project under "prop"; keys case-sensitive.
    juce::PropertySet sessionProperties;
    // Never saved; keys case-sensitive.
    juce::PropertySet transientProperties;

    std::unique_ptr<CorvellPresetManager> presetManager;

    // True only while a host state is being applied.
    bool restoringSession = false;

    CorvellVersionChecker versionChecker;

    // The one state lock (recursive, priority-inheriting). A property set's
    // own lock is only ever taken inside it.
    juce::CriticalSection stateLock;

    std::vector<int> trackedParameters;
    std::vector<CorvellParameter*> extraStateParameters;

protected:
    // The first step of teardown, taken by the most derived destructor before
    // it destroys anything (and by this class's own destructor otherwise).
    // On a thread other than the message thread it pauses the message thread
    // until the last member is gone (see MessageThreadPause), so no timer
    // callback or posted call runs alongside the destruction; and it drops
    // the calls still posted.
    void beginTeardown();

    // Message thread, after parameters changed on any thread, and once more
    // after the first block that took the new values in: only then has the
    // audio thread published them for the work that follows (the graph's
    // ticks read what it published). Nothing polls for changes: this is
    // how work that follows one gets started.
    virtual void parameterChangesArrived() {}

    // Any thread: counts a change that the audio thread must take in (as a
    // parameter change does) and asks for parameterChangesArrived.
    // Wait-free.
    void noteChangeForAudio() noexcept;

    // Audio thread, before a block: the changes counted so far. Their
    // values are in place for whatever the block reads.
    std::uint32_t changesBeforeBlock() const noexcept { return changeCount.load (std::memory_order_acquire); }

    // Audio thread, after each block: when the block read the parameters
    // afresh (`tookValuesIn`) and changes came before it that no earlier
    // such block had taken in, wakes once more. A block that read nothing
    // new takes nothing in, however small it is: the wake waits for the
    // block that does, whenever the host plays it. Wait-free.
    void blockProcessed (std::uint32_t changesBefore, bool tookValuesIn) noexcept;

private:

    // The common parameters until a layout takes them.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> ownedCommonParameters;

    // Raised by the parameter callback, posted on the message thread when
    // `parameterWake` wakes it.
    std::atomic<bool> colourSchemeChangePending { false };
    std::atomic<bool> uiScaleChangePending { false };
    // Changes counted by noteChangeForAudio, and the count the last block
    // that read the parameters afresh was given (audio thread).
    std::atomic<std::uint32_t> changeCount { 0 };
    std::atomic<std::uint32_t> changesTakenIn { 0 };
    std::unique_ptr<WakeSignal> parameterWake;

    // Any thread: asks for parameterChangesArrived. Wait-free.
    void wakeForParameterChanges() noexcept;

    void postPendingBroadcasts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellAudioProcessor)
};
