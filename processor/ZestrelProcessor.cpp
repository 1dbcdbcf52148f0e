// The product processor: construction, the product's hooks on the common
// processor, state migration and the assistant-side interfaces. Block
// processing lives in ZestrelProcessorAudio.cpp; the saved state is the
// common processor's, settled for undo in ZestrelProcessorSavedState.cpp.

#include "processor/ZestrelProcessor.h"

#include "presets/CorvellPresetManager.h"
#include "platform/ObjectProperties.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetSha256Hasher.h"
#include "processor/AssistantLink.h"
#include "processor/MessageThreadPause.h"
#include "processor/MidiMappingHolder.h"
#include "processor/ProcessorIdentifiers.h"
#include "platform/ProductFolders.h"
#include "processor/VqLibraryBinding.h"
#include "processor/parameters/CorvellParameter.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "processor/parameters/ParameterDefinition.h"
#include "processor/parameters/ParameterLayout.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

namespace
{
constexpr int deferredRefreshDelayMs = 100;

constexpr char oversamplingId[] = "oversampling";
constexpr char clipId[] = "clip";
constexpr char toneSelectId[] = "toneselect";
constexpr char nominalLevelId[] = "nomlvl";
constexpr char sidechainToneOnId[] = "sctoneon";
constexpr char inputToneOnId[] = "intoneon";
constexpr char legacyInputToneMixId[] = "intonemix";

// "oversampling": LOW, HIGH and MAX are factors 1, 2 and 4; the default is
// the middle one.
constexpr const char* oversamplingChoices[] = { "LOW", "HIGH", "MAX" };

// The parameters only this product has, after the common ones and the
// effect's.
constexpr ParameterDefinition productParameters[] = {
    ParameterDefinition::choiceParameter (oversamplingId, "Oversampling", oversamplingChoices,
                                          std::min ((int) std::size (oversamplingChoices), 2) - 1),
    ParameterDefinition::boolParameter (clipId, "Hard Limit", false),
};

// Older versions kept the detector's band levels on the input tone stage.
// When such a state used that stage (its mix above half), the levels belong
// to the sidechain tone now.
struct BandMove
{
    const char* inputBand;
    const char* sidechainBand;
};

constexpr BandMove movedBands[] = {
    { "inlvllow", "sclvllow" },
    { "inlvlmid", "sclvlmid" },
    { "inlvlhigh", "sclvlhigh" },
};

std::unique_ptr<CorvellPresetManager> makePresetManager (CorvellAudioProcessor& processor)
{
    // The manager only keeps the reference while the processor is built.
    return std::make_unique<CorvellPresetManager> (processor,
                                                   ProductFolders::getPresetRoot (ZestrelProcessor::identity.name),
                                                   std::make_unique<Preset::IdValidator> (ZestrelProcessor::identity.pluginCode),
                                                   std::make_unique<Preset::IdValidator> (ZestrelProcessor::identity.pluginCode),
                                                   std::make_unique<Preset::Sha256Hasher>());
}

bool hasKey (const juce::var& state, const char* key)
{
    const auto* object = state.getDynamicObject();
    return object != nullptr && object->hasProperty (key);
}

float getKeyValue (const juce::var& state, const char* key)
{
    // Only compared with 0.5: anything beyond float's range is as good as
    // the largest float.
    return (float) juce::jlimit (-1.0e30, 1.0e30, numberOf (getObjectProperty (state, key, {})));
}

// The leading decimal number of a version part, as atoi reads it, kept
// within an int.
int readVersionPart (const juce::String& text)
{
    errno = 0;
    const long value = std::strtol (text.toRawUTF8(), nullptr, 10);

    if (errno == ERANGE || value > INT_MAX)
        return value < 0 ? INT_MIN : INT_MAX;

    return value < INT_MIN ? INT_MIN : (int) value;
}

//==============================================================================
// Listens to every parameter while the deferred refresh runs, and keeps the
// last value set from any thread but the refreshing one: the host's audio
// thread, or the processor's own MIDI control there. The callback runs on
// that thread, so it only stores atomics.
class OtherThreadsValues : private juce::AudioProcessorParameter::Listener
{
public:
    explicit OtherThreadsValues (const juce::Array<juce::AudioProcessorParameter*>& parametersToWatch)
        : parameters (parametersToWatch),
          seen (new Seen[(size_t) parametersToWatch.size()])
    {
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }

    ~OtherThreadsValues() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    // Sets each parameter another thread changed back to the last value it
    // set, for as long as it keeps setting new ones: a value set while this
    // puts one back is seen by the count and put back too.
    void putBack()
    {
        for (int index = 0; index < parameters.size(); ++index)
        {
            auto& entry = seen[(size_t) index];
            auto count = entry.count.load (std::memory_order_acquire);

            while (count != 0)
            {
                const auto wanted = entry.value.load (std::memory_order_relaxed);

                if (parameters[index]->getValue() != wanted)
                    parameters[index]->setValueNotifyingHost (wanted);

                const auto after = entry.count.load (std::memory_order_acquire);

                if (after == count)
                    break;

                count = after;
            }
        }
    }

private:
    struct Seen
    {
        std::atomic<float> value { 0.0f };
        std::atomic<uint32_t> count { 0 };
    };

    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        if (std::this_thread::get_id() == refreshingThread
             || ! juce::isPositiveAndBelow (parameterIndex, parameters.size()))
            return;

        auto& entry = seen[(size_t) parameterIndex];
        entry.value.store (newValue, std::memory_order_relaxed);
        entry.count.fetch_add (1, std::memory_order_release);
    }

    void parameterGestureChanged (int, bool) override {}

    const juce::Array<juce::AudioProcessorParameter*> parameters;
    const std::thread::id refreshingThread = std::this_thread::get_id();
    const std::unique_ptr<Seen[]> seen;
};
} // namespace

//==============================================================================
// A timer of the processor's own rather than juce::Timer::callAfterDelay,
// whose callback object outlives a processor destroyed before it fires (and
// leaks when JUCE shuts down first).
class ZestrelProcessor::DeferredRefresh : public juce::Timer
{
public:
    explicit DeferredRefresh (ZestrelProcessor& ownerToRefresh) : owner (ownerToRefresh)
    {
        startTimer (deferredRefreshDelayMs);
    }

    ~DeferredRefresh() override
    {
        stopTimer();
    }

    void timerCallback() override
    {
        stopTimer();
        owner.callOnMessageThread ([] (CorvellAudioProcessor& processor)
                                   {
                                       static_cast<ZestrelProcessor&> (processor).runDeferredRefresh();
                                   });
    }

private:
    ZestrelProcessor& owner;
};

//==============================================================================
// JUCE's parameter tree copies the parameters' values into its tree, which
// records the undo steps, on a timer of its own that never stops: 20 ms
// after a change, slowing down to 500 ms while nothing changes. Here it runs
// only after a change: a wake starts it at its fast pace, and once one of its
// ticks has found nothing to copy (it has slowed down) it is stopped. The
// timer is a private base of the tree, reached through a cast.
//
// A wake leaves a timer that already runs at that pace alone: starting a
// running juce::Timer again restarts its countdown, so automation that
// changes a value more often than every 20 ms would keep the tree from
// ever copying (and the undo history from ever recording) until it stops.
class ZestrelProcessor::TreeTimerIdler : public juce::Timer
{
public:
    explicit TreeTimerIdler (juce::AudioProcessorValueTreeState& tree)
        : treeTimer ((juce::Timer&) tree)
    {
        wake();
    }

    ~TreeTimerIdler() override
    {
        stopTimer();
    }

    void wake()
    {
        if (! treeTimer.isTimerRunning() || treeTimer.getTimerInterval() != changedIntervalMs)
            treeTimer.startTimer (changedIntervalMs);

        if (! isTimerRunning())
            startTimer (checkIntervalMs);
    }

    void timerCallback() override
    {
        if (treeTimer.getTimerInterval() > changedIntervalMs)
        {
            treeTimer.stopTimer();
            stopTimer();
        }
    }

private:
    // The tree's own pace after a change.
    static constexpr int changedIntervalMs = 20;
    static constexpr int checkIntervalMs = 100;

    juce::Timer& treeTimer;
};

//==============================================================================
ZestrelProcessor::ZestrelProcessor()
    : ZestrelProcessor (std::make_unique<MessageThreadPause>(), createVqApi())
{
}

ZestrelProcessor::ZestrelProcessor (std::unique_ptr<MessageThreadPause>, std::shared_ptr<vq::Api> api)
    : CorvellAudioProcessor (identity,
                             BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             makePresetManager (*this)),
      vqApi (std::move (api)),
      parameterSet (std::make_shared<ParameterSet> (activeParameter)),
      effect ({}, parameterSet),
      valueTreeState (*this, &undoManager, "PARAMETERS", [this]
                       {
                           auto oversamplingChoice = productParameters[0].create();
                           auto clip = productParameters[1].create();
                           oversamplingParameter = static_cast<CorvellParameterChoice*> (oversamplingChoice.get());
                           clipParameter = static_cast<CorvellParameterBool*> (clip.get());

                           crv::AudioGraph<2>::connect (effect.getInputPort (0), graph.mainInput.getOutputPort (0));
                           crv::AudioGraph<2>::connect (graph.output.getInputPort (0),
                                                        effect.getOutputPort (effect.getNumOutputs() - 1));

                           juce::AudioProcessorValueTreeState::ParameterLayout layout;
                           addCommonParameters (layout);
                           crv::ParameterLayout effectLayout { layout };
                           parameterSet->addParameters (effectLayout);
                           layout.add (std::move (oversamplingChoice));
                           layout.add (std::move (clip));
                           return layout;
                       }())
{
    midiMappings = std::make_unique<MidiMappingHolder> (*this);

    clipParameter->addListener (this);
    oversamplingParameter->addListener (this);
    activeParameter->addListener (this);

    std::shared_ptr<Preset> defaultPreset;
    {
        const juce::ScopedLock sl (stateLock);
        defaultPreset = presetManager->defaultPreset;
    }

    if (defaultPreset != nullptr)
    {
        presetManager->loadPreset (defaultPreset, false, false);

        // The default preset is what a reset, or a restored state that lacks
        // a parameter, goes back to.
        // A continuous parameter takes the value it holds as it is: through
        // its normalised form the default could land one float step away
        // from the value the preset gave it.
        for (auto* parameter : getParameters())
        {
            if (auto* floatParameter = dynamic_cast<CorvellParameterFloat*> (parameter))
                floatParameter->defaultValue.store (floatParameter->value.load (std::memory_order_relaxed), std::memory_order_relaxed);
            else if (auto* corvellParameter = dynamic_cast<CorvellParameter*> (parameter))
                corvellParameter->setDefaultValue (corvellParameter->getValue());
        }

        presetManager->resetSlots();
    }

    addTrackedParameter (parameterSet->getParameter (ParameterSet::toneselect));
    addTrackedParameter (activeParameter);
    addTrackedParameter (parameterSet->getParameter (ParameterSet::nomlvllearn));

    // Once the constructor has returned, the tree takes the values set
    // above as its state, and loading the default preset is no undo step.
    deferredRefresh = std::make_unique<DeferredRefresh> (*this);
    treeTimerIdler = std::make_unique<TreeTimerIdler> (valueTreeState);

    // Last: a tick walks the graph's connections and reaches the effect and
    // the parameters, which are all in place now.
    graph.startTicking();
}

ZestrelProcessor::~ZestrelProcessor()
{
    // Before anything goes: the message thread is held still when this runs
    // on another thread, and neither the refresh nor a tick (which walks the
    // graph into the effect) can run from here on.
    beginTeardown();
    deferredRefresh.reset();
    treeTimerIdler.reset();
    graph.stopTicking();

    activeParameter->removeListener (this);
    oversamplingParameter->removeListener (this);
    clipParameter->removeListener (this);
}

void ZestrelProcessor::parameterChangesArrived()
{
    graph.startTicking();

    if (treeTimerIdler != nullptr)
        treeTimerIdler->wake();
}

void ZestrelProcessor::runDeferredRefresh()
{
    // A host may restore a project on its own thread right now. Between the
    // copy and the replacement the tree's values are the copy's, and
    // replacing pushes them back into the parameters: a restore landing in
    // between would be undone. The restore holds the state lock throughout,
    // so holding it here keeps the two apart.
    const juce::ScopedLock sl (stateLock);

    // A single value the host sets on its audio thread takes no lock, so it
    // can land in the same gap and be pushed back to what the copy held.
    // The copy was taken from the parameters themselves, so the push never
    // has anything else to change: whatever another thread set meanwhile is
    // put back afterwards.
    OtherThreadsValues otherThreads (getParameters());
    valueTreeState.replaceState (valueTreeState.copyState());
    otherThreads.putBack();

    undoManager.clearUndoHistory();
}

//==============================================================================
const juce::String ZestrelProcessor::getName() const
{
    return identity.name;
}

double ZestrelProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool ZestrelProcessor::acceptsMidi() const
{
    return true;
}

bool ZestrelProcessor::producesMidi() const
{
    return false;
}

namespace
{
// Set by the entry point before the first instance exists; any thread may
// read it.
std::atomic<ZestrelProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

void ZestrelProcessor::setEditorFactory (EditorFactory factory)
{
    editorFactory.store (factory, std::memory_order_release);
}

bool ZestrelProcessor::hasEditor() const
{
    return editorFactory.load (std::memory_order_acquire) != nullptr;
}

juce::AudioProcessorEditor* ZestrelProcessor::createEditor()
{
    const auto factory = editorFactory.load (std::memory_order_acquire);
    return factory != nullptr ? factory (*this) : nullptr;
}

bool ZestrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    return input == output && (input.size() == 1 || input.size() == 2);
}

juce::int32 ZestrelProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                              const juce::AudioChannelSet&,
                                                              bool idForAudioSuite) const
{
    using Set = juce::AudioChannelSet;
    const Set layouts[] = { Set::mono(), Set::stereo(), Set::disabled(), Set::createLCR(), Set::createLCRS(),
                            Set::quadraphonic(), Set::create5point0(), Set::create5point1(), Set::create6point0(),
                            Set::create6point1(), Set::create7point0(), Set::create7point1(), Set::create7point0SDDS(),
                            Set::create7point1SDDS() };

    juce::int32 index = 0;

    for (int i = 0; i < (int) std::size (layouts); ++i)
        if (mainInputLayout == layouts[i])
            index = i;

    return (idForAudioSuite ? 0x6a796161 : 0x6a636161) + index;
}

//==============================================================================
AssistantLink* ZestrelProcessor::getAssistant()
{
    return assistantLink.get();
}

bool ZestrelProcessor::isGlobalParameter (const juce::String& parameterID)
{
    // The tone page shown, the oversampling choice and the nominal level
    // belong to the instance, not to a preset.
    if (parameterID == toneSelectId || parameterID == oversamplingId || parameterID == nominalLevelId)
        return true;

    return CorvellAudioProcessor::isGlobalParameter (parameterID);
}

bool ZestrelProcessor::isStateOlderThan (const juce::var& state, int major, int minor, int patch)
{
    if (! hasKey (state, ProcessorIds::pluginVersion))
        return false;

    const auto text = getObjectProperty (state, ProcessorIds::pluginVersion, {}).toString();
    const auto afterMajor = text.fromFirstOccurrenceOf (".", false, false);
    const auto afterMinor = afterMajor.fromFirstOccurrenceOf (".", false, false);

    const int parts[] = { readVersionPart (text),
                          text.contains (".") ? readVersionPart (afterMajor) : 0,
                          afterMajor.contains (".") ? readVersionPart (afterMinor) : 0 };
    const int limits[] = { major, minor, patch };

    for (int i = 0; i < 3; ++i)
        if (parts[i] != limits[i])
            return parts[i] < limits[i];

    return false;
}

void ZestrelProcessor::restoreParameterValue (juce::RangedAudioParameter* parameter,
                                              const juce::var& currentState,
                                              const juce::var& newState,
                                              float realValue)
{
    if (parameter == nullptr)
        return;

    const auto id = parameter->getParameterID();

    for (const auto& move : movedBands)
    {
        if (id == move.inputBand
            && ! hasKey (newState, move.sidechainBand)
            && hasKey (newState, legacyInputToneMixId)
            && getKeyValue (newState, legacyInputToneMixId) > 0.5f)
        {
            pendingMigratedValues.emplace_back (move.sidechainBand, realValue);
            realValue = 0.0f;
        }
    }

    // Before 1.1.0 the two tone switches acted as one: either being off
    // turned both off.
    if ((id == sidechainToneOnId || id == inputToneOnId) && isStateOlderThan (newState, 1, 1, 0))
    {
        const char* other = id == sidechainToneOnId ? inputToneOnId : sidechainToneOnId;

        if (hasKey (newState, other) && ! (getKeyValue (newState, other) >= 0.5f))
            realValue = 0.0f;
    }

    CorvellAudioProcessor::restoreParameterValue (parameter, currentState, newState, realValue);
}

void ZestrelProcessor::restoreMissingParameter (CorvellParameter* parameter,
                                                const juce::var& currentState,
                                                const juce::var& newState,
                                                bool keepGlobalParameters)
{
    if (parameter == nullptr)
        return;

    const auto id = parameter->getParameterID();
    bool handled = false;

    for (const auto& [pendingId, value] : pendingMigratedValues)
    {
        if (pendingId == id)
        {
            setMigratedValue (pendingId, value);
            handled = true;
        }
    }

    if (! handled && id == sidechainToneOnId && isStateOlderThan (newState, 1, 1, 0))
    {
        // Follows the input tone switch as the state leaves it, which is
        // known only once every stored value is in (see
        // processorStateRestored).
        sidechainToneFollowsInputTone = true;
        handled = true;
    }

    if (! handled)
        CorvellAudioProcessor::restoreMissingParameter (parameter, currentState, newState, keepGlobalParameters);
}

void ZestrelProcessor::processorStateRestored()
{
    CorvellAudioProcessor::processorStateRestored();

    for (const auto& [id, value] : pendingMigratedValues)
        setMigratedValue (id, value);

    pendingMigratedValues.clear();

    if (sidechainToneFollowsInputTone)
    {
        sidechainToneFollowsInputTone = false;

        auto* inputTone = findParameter (inputToneOnId);
        auto* sidechainTone = dynamic_cast<CorvellParameter*> (findParameter (sidechainToneOnId));

        if (inputTone != nullptr && sidechainTone != nullptr)
            sidechainTone->setValueWithGesture (inputTone->getValue());
    }
}

void ZestrelProcessor::setMigratedValue (const juce::String& parameterID, float realValue)
{
    if (auto* parameter = findParameter (parameterID))
    {
        const float normalised = parameter->convertTo0to1 (realValue);
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

//==============================================================================
std::string ZestrelProcessor::getPresetList()
{
    return presetManager->getPresetListJson().toStdString();
}

void ZestrelProcessor::loadPreset (const std::string& id)
{
    presetManager->loadPresetById (juce::String::fromUTF8 (id.data(), (int) id.size()));
}

void ZestrelProcessor::assistantVisibilityChanged()
{
    sendActionMessage (ProcessorMessages::assistantVisibilityChanged);
}

//==============================================================================
void ZestrelProcessor::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex == oversamplingParameter->getParameterIndex() || parameterIndex == activeParameter->getParameterIndex())
        oversampling.requestFactor (computeRequestedFactor());

    if (parameterIndex == clipParameter->getParameterIndex())
        effect.getMeters().clip.store (clipParameter->getValue() >= 0.5f, std::memory_order_relaxed);
}

void ZestrelProcessor::parameterGestureChanged (int, bool)
{
}

void ZestrelProcessor::takePendingParameterValues()
{
    // The tree's own flush is private; taking a copy runs it.
    valueTreeState.copyState();
}
