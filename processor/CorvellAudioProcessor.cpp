#include "processor/CorvellAudioProcessor.h"

#include "presets/CorvellPresetManager.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetXxHasher.h"
#include "processor/AssistantLink.h"
#include "processor/MessageThreadPause.h"
#include "processor/MidiMappingHolder.h"
#include "processor/ProcessorIdentifiers.h"
#include "platform/ProductFolders.h"
#include "processor/SharedSettings.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "processor/parameters/ParameterDefinition.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* colourSchemes[] = { "CORVELL", "MODERN", "TANDEM GLOW" };

// The parameters every product of ours carries, in the order a product adds
// them to its layout.
constexpr ParameterDefinition commonParameters[] = {
    ParameterDefinition::boolParameter (ProcessorIds::active, "Active", true),
    ParameterDefinition::boolParameter (ProcessorIds::useOGL, "Use OpenGL", false),
    ParameterDefinition::boolParameter (ProcessorIds::showMeters, "Show Meters", true),
    ParameterDefinition::floatParameter (ProcessorIds::meterBrightness, "Animation Brightness", 0.0f, 100.0f, 100.0f, 1.0f, "%"),
    ParameterDefinition::choiceParameter (ProcessorIds::colorScheme, "Color Scheme", colourSchemes, 1),
    ParameterDefinition::floatParameter (ProcessorIds::uiScale, "UI Scale", 0.5f, 4.0f, 1.0f, 1.0f, ""),
};

template <typename Parameter>
Parameter* createOwned (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& owned, const ParameterDefinition& definition)
{
    owned.push_back (definition.create());
    return static_cast<Parameter*> (owned.back().get());
}
} // namespace

//==============================================================================
// Cancel waits for a call that is already running, so no call ever sees a
// half-destroyed processor.
//
// One lock order, whatever thread restores or destroys: this guard's mutex
// before the processor's stateLock. A posted call runs under the mutex and
// may take the state lock inside (the follow-ups of a restore do);
// recursive, as such a call may restore state whose own follow-up then runs
// at once. A call the processor makes on the message thread itself is often
// made inside a restore, holding stateLock, so it never takes the mutex: it
// announces itself in a count instead, which cancel waits on. Cancel holds
// nothing but the mutex while it waits, so the wait closes no circle.
class CorvellAudioProcessor::LifetimeGuard
{
public:
    explicit LifetimeGuard (CorvellAudioProcessor& owner) : processor (&owner) {}

    // A call posted from another thread, run on the message thread.
    void runIfAlive (const std::function<void (CorvellAudioProcessor&)>& function)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);

        if (auto* alive = processor.load (std::memory_order_seq_cst))
            function (*alive);
    }

    // A call made on the message thread by one of the processor's members.
    void runDirectIfAlive (const std::function<void (CorvellAudioProcessor&)>& function)
    {
        // Announce first, then look (cancel does the reverse), both
        // sequentially consistent: either the call sees the cancel, or the
        // cancel sees the call and waits for it.
        directCalls.fetch_add (1, std::memory_order_seq_cst);

        if (auto* alive = processor.load (std::memory_order_seq_cst))
            function (*alive);

        directCalls.fetch_sub (1, std::memory_order_seq_cst);
    }

    void cancel()
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        processor.store (nullptr, std::memory_order_seq_cst);

        // Direct calls run on the message thread only: there, none can be
        // running around this one.
        if (juce::MessageManager::existsAndIsCurrentThread())
            return;

        while (directCalls.load (std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

private:
    std::recursive_mutex mutex;
    std::atomic<CorvellAudioProcessor*> processor;
    std::atomic<int> directCalls { 0 };
};

//==============================================================================
CorvellAudioProcessor::CorvellAudioProcessor (const ProductIdentity& product,
                                              const BusesProperties& buses,
                                              std::unique_ptr<CorvellPresetManager> givenPresetManager)
    : ManagedOpenGLProcessor (buses),
      lifetimeGuard (std::make_shared<LifetimeGuard> (*this)),
      productName (product.name),
      pluginCode (product.pluginCode),
      productVersion (product.version),
      undoManager (30000, 30),
      sharedSettings (SharedSettings::getFor (ProductFolders::getSettingsFile (productName))),
      settings (*sharedSettings),
      sessionProperties (false),
      transientProperties (false),
      presetManager (std::move (givenPresetManager)),
      versionChecker (productName,
                      productVersion,
                      (int) wrapperType,
                      CorvellVersionChecker::getProductPrimaryUrl(),
                      CorvellVersionChecker::getProductFallbackUrl())
{
    if (presetManager == nullptr)
        presetManager = std::make_unique<CorvellPresetManager> (*this,
                                                                ProductFolders::getPresetRoot (productName),
                                                                std::make_unique<Preset::IdValidator> (pluginCode),
                                                                std::make_unique<Preset::IdValidator> (pluginCode),
                                                                std::make_unique<Preset::XxHasher>());

    presetManager->initialise();

    addListener (this);

    activeParameter = createOwned<CorvellParameterBool> (ownedCommonParameters, commonParameters[0]);
    useOpenGLParameter = createOwned<CorvellParameterBool> (ownedCommonParameters, commonParameters[1]);
    showMetersParameter = createOwned<CorvellParameterBool> (ownedCommonParameters, commonParameters[2]);
    meterBrightnessParameter = createOwned<CorvellParameterFloat> (ownedCommonParameters, commonParameters[3]);
    colourSchemeParameter = createOwned<CorvellParameterChoice> (ownedCommonParameters, commonParameters[4]);
    uiScaleParameter = createOwned<CorvellParameterFloat> (ownedCommonParameters, commonParameters[5]);

    std::srand ((unsigned int) std::time (nullptr));

    parameterWake = std::make_unique<WakeSignal> ([this]
                                                  {
                                                      postPendingBroadcasts();
                                                      parameterChangesArrived();
                                                  });

    versionChecker.startCheck();
}

CorvellAudioProcessor::~CorvellAudioProcessor()
{
    beginTeardown();
    removeAllActionListeners();
}

void CorvellAudioProcessor::beginTeardown()
{
    if (teardownPause == nullptr)
        teardownPause = std::make_unique<MessageThreadPause>();

    lifetimeGuard->cancel();

    // Nothing woken from here on: the handler reaches the derived class.
    parameterWake.reset();
}

void CorvellAudioProcessor::wakeForParameterChanges() noexcept
{
    if (parameterWake != nullptr)
        parameterWake->ring();
}

void CorvellAudioProcessor::noteChangeForAudio() noexcept
{
    // Release: a block that sees the count sees the values stored before it.
    changeCount.fetch_add (1, std::memory_order_release);
    wakeForParameterChanges();
}

void CorvellAudioProcessor::blockProcessed (std::uint32_t changesBefore, bool tookValuesIn) noexcept
{
    if (! tookValuesIn || changesTakenIn.load (std::memory_order_relaxed) == changesBefore)
        return;

    changesTakenIn.store (changesBefore, std::memory_order_relaxed);
    wakeForParameterChanges();
}

void CorvellAudioProcessor::callOnMessageThread (std::function<void (CorvellAudioProcessor&)> function)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        lifetimeGuard->runDirectIfAlive (function);
        return;
    }

    juce::MessageManager::callAsync ([guard = lifetimeGuard, function = std::move (function)]
                                     {
                                         guard->runIfAlive (function);
                                     });
}

//==============================================================================
bool CorvellAudioProcessor::isOpenGLEnabled()
{
    return useOpenGLParameter != nullptr && useOpenGLParameter->getValue() >= 0.5f;
}

void CorvellAudioProcessor::addCommonParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // The members keep pointing at the parameters; the layout owns them now.
    for (auto& parameter : ownedCommonParameters)
        if (parameter != nullptr)
            layout.add (std::move (parameter));

    ownedCommonParameters.clear();
}

bool CorvellAudioProcessor::supportsSchnState()
{
    return false;
}

bool CorvellAudioProcessor::getSchnState()
{
    return false;
}

void CorvellAudioProcessor::setSchnState (bool)
{
}

juce::File CorvellAudioProcessor::getUserGuideFile()
{
    const auto productFolder = ProductFolders::getProductFolder (productName);
    const auto guide = productFolder.getChildFile (productName + " User Guide.pdf");

    if (guide.existsAsFile())
        return guide;

    const auto others = productFolder.findChildFiles (juce::File::findFiles, false, "*User Guide.pdf");

    if (! others.isEmpty())
        return others.getFirst();

    return guide;
}

bool CorvellAudioProcessor::shouldRestoreMidiMappings (bool)
{
    return true;
}

AssistantLink* CorvellAudioProcessor::getAssistant()
{
    return nullptr;
}

bool CorvellAudioProcessor::isGlobalParameter (const juce::String& parameterID)
{
    for (const auto* global : ProcessorIds::globalParameters)
        if (parameterID == global)
            return true;

    return false;
}

bool CorvellAudioProcessor::isSessionOnlyParameter (const juce::String&)
{
    return false;
}

bool CorvellAudioProcessor::isExcludedFromState (const juce::String&)
{
    return false;
}

void CorvellAudioProcessor::addTrackedParameter (juce::AudioProcessorParameter* parameter)
{
    if (parameter != nullptr)
        trackedParameters.push_back (parameter->getParameterIndex());
}

bool CorvellAudioProcessor::isTrackedParameter (int parameterIndex)
{
    return std::find (trackedParameters.begin(), trackedParameters.end(), parameterIndex) != trackedParameters.end();
}

bool CorvellAudioProcessor::randomisesToDefault (const juce::String&)
{
    return false;
}

void CorvellAudioProcessor::restoreUnknownKey (const juce::String&, float)
{
}

void CorvellAudioProcessor::processorStateRestored()
{
}

//==============================================================================
void CorvellAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    // May be the host's audio thread: raise a flag and wake the message
    // thread, which posts.
    if (parameterIndex >= 0)
    {
        if (colourSchemeParameter != nullptr && parameterIndex == colourSchemeParameter->getParameterIndex())
            colourSchemeChangePending.store (true, std::memory_order_release);
        else if (uiScaleParameter != nullptr && parameterIndex == uiScaleParameter->getParameterIndex())
            uiScaleChangePending.store (true, std::memory_order_release);
    }

    noteChangeForAudio();

    if (auto* link = getAssistant())
        if (auto* parameter = getParameters()[parameterIndex])
            link->parameterChanged (parameter->getName (100).toStdString());
}

void CorvellAudioProcessor::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&)
{
}

void CorvellAudioProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Without this every change since the last restore would be one undo
    // step, and one Undo would take back a whole session of edits.
    takePendingParameterValues();
    undoManager.beginNewTransaction();
}

void CorvellAudioProcessor::takePendingParameterValues()
{
}

void CorvellAudioProcessor::postPendingBroadcasts()
{
    if (colourSchemeChangePending.exchange (false, std::memory_order_acq_rel))
        sendActionMessage (ProcessorMessages::colorSchemeChanged);

    if (uiScaleChangePending.exchange (false, std::memory_order_acq_rel))
        sendActionMessage (ProcessorMessages::uiScaleChanged);
}

//==============================================================================
int CorvellAudioProcessor::getNumPrograms()
{
    return 1;
}

int CorvellAudioProcessor::getCurrentProgram()
{
    return 0;
}

void CorvellAudioProcessor::setCurrentProgram (int)
{
}

const juce::String CorvellAudioProcessor::getProgramName (int)
{
    return {};
}

void CorvellAudioProcessor::changeProgramName (int, const juce::String&)
{
}

//==============================================================================
juce::String CorvellAudioProcessor::getProductName() const
{
    return productName;
}

juce::CriticalSection& CorvellAudioProcessor::getStateLock()
{
    return stateLock;
}

juce::PropertySet& CorvellAudioProcessor::getSessionProperties()
{
    return sessionProperties;
}

void CorvellAudioProcessor::addParameterListener (juce::AudioProcessorListener* listener)
{
    addListener (listener);
}

void CorvellAudioProcessor::removeParameterListener (juce::AudioProcessorListener* listener)
{
    removeListener (listener);
}

void CorvellAudioProcessor::presetApplied (const juce::String& presetName)
{
    if (auto* assistant = getAssistant())
        assistant->presetLoaded (presetName.toStdString());
}

//==============================================================================
juce::RangedAudioParameter* CorvellAudioProcessor::findParameter (const juce::String& id)
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}
