#include "processor/CorvellAudioProcessor.h"

#include "presets/CorvellPresetManager.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetXxHasher.h"
#include "processor/AssistantLink.h"
#include "processor/MidiMappingHolder.h"
#include "processor/ProcessorIdentifiers.h"
#include "platform/ProductFolders.h"
#include "processor/SharedSettings.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace
{
// How soon an open editor hears of a colour-scheme or UI-scale change.
constexpr int broadcastIntervalMs = 20;

// Every common parameter carries version hint 1.
juce::ParameterID commonId (const char* id)
{
    return { id, 1 };
}
} // namespace

// Turns the flags raised by the parameter callback (possibly on the audio
// thread, where nothing may be posted) into broadcasts on the message thread.
class CorvellAudioProcessor::BroadcastTimer : public juce::Timer
{
public:
    explicit BroadcastTimer (CorvellAudioProcessor& ownerToNotify) : owner (ownerToNotify)
    {
        startTimer (broadcastIntervalMs);
    }

    ~BroadcastTimer() override
    {
        stopTimer();
    }

    void timerCallback() override
    {
        owner.postPendingBroadcasts();
    }

private:
    CorvellAudioProcessor& owner;
};

CorvellAudioProcessor::CorvellAudioProcessor (const juce::String& name,
                                              const BusesProperties& buses,
                                              std::unique_ptr<CorvellPresetManager> givenPresetManager)
    : ManagedOpenGLProcessor (buses),
      productName (name),
      undoManager (30000, 30),
      sharedSettings (SharedSettings::getFor (ProductFolders::getSettingsFile (name))),
      settings (*sharedSettings),
      sessionProperties (false),
      transientProperties (false),
      presetManager (std::move (givenPresetManager)),
      versionChecker (name,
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

    auto active = std::make_unique<CorvellParameterBool> (commonId (ProcessorIds::active), "Active", true);
    auto useOpenGL = std::make_unique<CorvellParameterBool> (commonId (ProcessorIds::useOGL), "Use OpenGL", false);
    auto showMeters = std::make_unique<CorvellParameterBool> (commonId (ProcessorIds::showMeters), "Show Meters", true);
    auto meterBrightness = std::make_unique<CorvellParameterFloat> (commonId (ProcessorIds::meterBrightness),
                                                                    "Animation Brightness", 0.0f, 100.0f, 100.0f, "%", 1.0f);
    auto colourScheme = std::make_unique<CorvellParameterChoice> (commonId (ProcessorIds::colorScheme), "Color Scheme",
                                                                  juce::StringArray { "CORVELL", "MODERN", "TANDEM GLOW" }, 1);
    auto uiScale = std::make_unique<CorvellParameterFloat> (commonId (ProcessorIds::uiScale),
                                                            "UI Scale", 0.5f, 4.0f, 1.0f, juce::String(), 1.0f);

    activeParameter = active.get();
    useOpenGLParameter = useOpenGL.get();
    showMetersParameter = showMeters.get();
    meterBrightnessParameter = meterBrightness.get();
    colourSchemeParameter = colourScheme.get();
    uiScaleParameter = uiScale.get();

    ownedCommonParameters.push_back (std::move (active));
    ownedCommonParameters.push_back (std::move (useOpenGL));
    ownedCommonParameters.push_back (std::move (showMeters));
    ownedCommonParameters.push_back (std::move (meterBrightness));
    ownedCommonParameters.push_back (std::move (colourScheme));
    ownedCommonParameters.push_back (std::move (uiScale));

    std::srand ((unsigned int) std::time (nullptr));

    broadcastTimer = std::make_unique<BroadcastTimer> (*this);

    versionChecker.startCheck();
}

CorvellAudioProcessor::~CorvellAudioProcessor()
{
    broadcastTimer.reset();
    removeAllActionListeners();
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
    // May be the host's audio thread: raise a flag, let the timer post.
    if (parameterIndex >= 0)
    {
        if (colourSchemeParameter != nullptr && parameterIndex == colourSchemeParameter->getParameterIndex())
            colourSchemeChangePending.store (true, std::memory_order_release);
        else if (uiScaleParameter != nullptr && parameterIndex == uiScaleParameter->getParameterIndex())
            uiScaleChangePending.store (true, std::memory_order_release);
    }

    if (auto* link = getAssistant())
        if (auto* parameter = getParameters()[parameterIndex])
            link->parameterChanged (parameter->getName (100).toStdString());
}

void CorvellAudioProcessor::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&)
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
