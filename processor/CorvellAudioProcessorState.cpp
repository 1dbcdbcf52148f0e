// The processor state record: capturing the parameters as a JSON-shaped
// object and applying one through the restore hooks.

#include "processor/CorvellAudioProcessor.h"

#include "presets/CorvellPresetManager.h"
#include "platform/ObjectProperties.h"
#include "presets/PresetKeys.h"
#include "processor/ProcessorIdentifiers.h"
#include "processor/parameters/CorvellParameter.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
// The parameter's value in its own units. The range's own conversion is
// used rather than the parameter's, which would snap switches and choices:
// a host may leave a switch at 0.7, and the record must give back exactly
// what it found.
double getRealValue (const juce::RangedAudioParameter& parameter)
{
    // A continuous parameter holds its real value; read back through the
    // normalised form a skewed value can come out one float step off, and
    // a restored state would no longer save as it was.
    if (const auto* floatParameter = dynamic_cast<const CorvellParameterFloat*> (&parameter))
        return (double) floatParameter->value.load (std::memory_order_relaxed);

    const auto& range = parameter.getNormalisableRange();
    return (double) range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
}

// The 0..1 value of a real value, clamped to the range. A range with a
// single value, or a value that is not a number (a damaged record can carry
// one), gives the start of the range rather than a NaN the audio thread
// would then process.
float toNormalised (const juce::NormalisableRange<float>& range, float realValue)
{
    if (! (range.end > range.start) || std::isnan (realValue))
        return 0.0f;

    const float normalised = range.convertTo0to1 (realValue);
    return std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised);
}

// Numbers as they are, text parsed, true as 1, anything else 0. A double
// beyond float's range has no float value; it becomes the largest one.
float toFloat (const juce::var& value)
{
    const auto number = numberOf (value);

    if (std::isfinite (number))
        return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, number);

    return (float) number;
}

juce::String getIdOf (juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        return withId->getParameterID();

    return {};
}
} // namespace

juce::var CorvellAudioProcessor::getProcessorState()
{
    const juce::ScopedLock sl (stateLock);

    juce::var record (new juce::DynamicObject());
    auto* object = record.getDynamicObject();

    object->setProperty (PresetKeys::pluginId, juce::String (pluginCode));
    object->setProperty (ProcessorIds::pluginVersion, juce::String (productVersion));

    const auto treeState = getParameterGroupState (getParameterTree());

    if (auto* tree = treeState.getDynamicObject())
        for (const auto& property : tree->getProperties())
            object->setProperty (property.name, property.value);

    for (auto* parameter : extraStateParameters)
        if (parameter != nullptr)
            object->setProperty (parameter->getParameterID(), getRealValue (*parameter));

    return record;
}

juce::var CorvellAudioProcessor::getParameterGroupState (const juce::AudioProcessorParameterGroup& group)
{
    juce::var state (new juce::DynamicObject());
    auto* object = state.getDynamicObject();
    const auto groupName = group.getName();

    for (const auto* node : group)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (node->getParameter());

        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();

        if (isExcludedFromState (id))
            continue;

        auto key = id;

        if (groupName.isNotEmpty() && id.containsIgnoreCase (groupName))
            key = id.fromLastOccurrenceOf (groupName, false, true);

        key = key.trimStart();

        // A property needs a name; an ID that is nothing but the group's
        // name has none left and cannot be stored.
        if (key.isNotEmpty())
            object->setProperty (key, getRealValue (*ranged));
    }

    for (const auto* node : group)
        if (const auto* subgroup = node->getGroup())
            if (subgroup->getName().isNotEmpty())
                object->setProperty (subgroup->getName(), getParameterGroupState (*subgroup));

    return state;
}

void CorvellAudioProcessor::setProcessorState (const juce::var& state, bool keepGlobalParameters, bool legacyFormat)
{
    const juce::ScopedLock sl (stateLock);

    const auto currentState = flattenObject (getProcessorState());
    const auto newState = flattenObject (state);

    std::map<juce::String, CorvellParameter*> known;

    for (auto* parameter : getParameters())
        if (auto* corvellParameter = dynamic_cast<CorvellParameter*> (parameter))
            known[corvellParameter->getParameterID()] = corvellParameter;

    for (auto* parameter : extraStateParameters)
        if (parameter != nullptr)
            known[parameter->getParameterID()] = parameter;

    const auto findKnown = [&known] (const juce::String& id) -> CorvellParameter*
    {
        const auto found = known.find (id);
        return found != known.end() ? found->second : nullptr;
    };

    // Copies: a hook may look at the records while we walk them.
    const auto currentProperties = currentState.getDynamicObject()->getProperties();
    const auto newProperties = newState.getDynamicObject()->getProperties();

    // Hooks come in a fixed order that products rely on: every missing key,
    // then every unknown key, then every known key.
    for (const auto& property : currentProperties)
        if (! newProperties.contains (property.name))
            if (auto* parameter = findKnown (property.name.toString()))
                restoreMissingParameter (parameter, currentState, newState, keepGlobalParameters);

    const auto isSkipped = [this, keepGlobalParameters] (const juce::String& id)
    {
        return (keepGlobalParameters && isGlobalParameter (id))
            || (isSessionOnlyParameter (id) && ! restoringSession);
    };

    for (const auto& property : newProperties)
    {
        const auto id = property.name.toString();

        if (isSkipped (id) || findKnown (id) != nullptr)
            continue;

        if (legacyFormat)
            restoreUnknownLegacyKey (id, toFloat (property.value));
        else
            restoreUnknownKey (id, toFloat (property.value));
    }

    for (const auto& property : newProperties)
    {
        const auto id = property.name.toString();

        if (isSkipped (id))
            continue;

        auto* parameter = findKnown (id);

        if (parameter == nullptr)
            continue;

        float realValue;

        if (legacyFormat)
        {
            auto normalised = numberOf (property.value);

            if (std::isnan (normalised))
                normalised = 0.0;

            realValue = parameter->getNormalisableRange().convertFrom0to1 ((float) juce::jlimit (0.0, 1.0, normalised));
        }
        else
        {
            realValue = toFloat (property.value);
        }

        restoreParameterValue (parameter, currentState, newState, realValue);
    }

    processorStateRestored();

    // The undo manager is the message thread's (the parameter tree adds its
    // steps there); a restore on another thread hands the clearing over.
    // The tree records the applied values lazily; taken in first, they are
    // cleared with the history instead of surfacing later as an undo step
    // that takes back part of what was just applied.
    callOnMessageThread ([] (CorvellAudioProcessor& processor)
    {
        processor.takePendingParameterValues();
        processor.undoManager.clearUndoHistory();
    });
    updateHostDisplay();
    sendActionMessage (ProcessorMessages::processorStateRestored);
}

void CorvellAudioProcessor::restoreParameterValue (juce::RangedAudioParameter* parameter,
                                                   const juce::var&,
                                                   const juce::var&,
                                                   float realValue)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();

    // The value exactly as stored, so that a state restored and saved
    // again is the same state, bit for bit.
    if (auto* floatParameter = dynamic_cast<CorvellParameterFloat*> (parameter);
        floatParameter != nullptr && range.end > range.start && std::isfinite (realValue))
    {
        floatParameter->setRealValueWithGesture (realValue);
        return;
    }

    const float normalised = toNormalised (range, realValue);

    if (auto* corvellParameter = dynamic_cast<CorvellParameter*> (parameter))
    {
        corvellParameter->setValueWithGesture (normalised);
        return;
    }

    parameter->beginChangeGesture();
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
    parameter->endChangeGesture();
}

void CorvellAudioProcessor::restoreMissingParameter (CorvellParameter* parameter,
                                                     const juce::var&,
                                                     const juce::var&,
                                                     bool keepGlobalParameters)
{
    if (parameter == nullptr)
        return;

    const auto id = parameter->getParameterID();

    if (keepGlobalParameters && isGlobalParameter (id))
        return;

    if (isSessionOnlyParameter (id) && ! restoringSession)
        return;

    parameter->setValueWithGesture (parameter->getDefaultValue());
}

void CorvellAudioProcessor::restoreUnknownLegacyKey (const juce::String& key, float value)
{
    // Older states kept the OpenGL switch under "meters".
    if (key != ProcessorIds::legacyMeters || useOpenGLParameter == nullptr)
        return;

    const float clamped = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
    useOpenGLParameter->setValue (useOpenGLParameter->getNormalisableRange().convertTo0to1 (clamped));
}

void CorvellAudioProcessor::randomiseParameters()
{
    {
        const juce::ScopedLock sl (stateLock);

        // Only the store's own flag for this: the store marks itself
        // modified from the parameter changes below and tells its listeners
        // so; raising `modified` here first would keep that news from them.
        if (presetManager != nullptr && presetManager->currentPreset != nullptr)
            presetManager->randomised = true;
    }

    for (auto* parameter : getParameters())
    {
        const auto id = getIdOf (parameter);

        if (isGlobalParameter (id))
            continue;

        const float value = randomisesToDefault (id) ? parameter->getDefaultValue()
                                                     : (float) (std::rand() % 10000) * 0.0001f;

        parameter->beginChangeGesture();
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
        parameter->endChangeGesture();
    }

    callOnMessageThread ([] (CorvellAudioProcessor& processor) { processor.undoManager.clearUndoHistory(); });
    updateHostDisplay();
}
