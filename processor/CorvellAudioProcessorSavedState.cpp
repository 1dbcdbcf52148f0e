// The block the host keeps in its project: one JSON object with the
// processor state record, the MIDI bindings, the preset name and the
// per-instance property set, zero-padded to at least minimumStateBytes.

#include "processor/CorvellAudioProcessor.h"

#include "platform/BoundedJson.h"
#include "platform/PropertiesXml.h"
#include "presets/CorvellPresetManager.h"
#include "platform/JsonWriter.h"
#include "platform/ObjectProperties.h"
#include "presets/PresetKeys.h"
#include "processor/ProcessorIdentifiers.h"

#include <cstring>

namespace
{
constexpr char schnKey[] = "schn";
constexpr char propKey[] = "prop";
constexpr char dawmKey[] = "dawm";
constexpr char propertiesTag[] = "properties";

// No state of ours comes near this; a larger block is somebody else's, and
// reading it would hold the state lock for as long as it takes.
constexpr int maxStateBytes = 16 * 1024 * 1024;

// A preset name is a file name without its extension; a longer text is
// damage and is not kept (it would go into every later save).
constexpr int maxPresetNameBytes = 1024;
} // namespace

//==============================================================================
void CorvellAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData = writeSavedState();
}

void CorvellAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readSavedState (data, sizeInBytes);
}

//==============================================================================
juce::MemoryBlock CorvellAudioProcessor::writeSavedState()
{
    const juce::ScopedLock sl (stateLock);

    juce::var root (new juce::DynamicObject());
    setObjectProperty (root, PresetKeys::processorState, getProcessorState());

    auto mappings = getMidiMappings();
    setObjectProperty (root, PresetKeys::midiMappings, mappings.isObject() ? mappings : juce::var (new juce::DynamicObject()));

    if (presetManager != nullptr)
    {
        if (presetManager->currentPreset != nullptr)
            setObjectProperty (root, ProcessorIds::presetName, presetManager->currentPreset->file.getFileNameWithoutExtension());
        else if (presetManager->restoredPresetName.isNotEmpty())
            setObjectProperty (root, ProcessorIds::presetName, presetManager->getCurrentPresetName());
    }

    if (supportsSchnState())
        setObjectProperty (root, schnKey, getSchnState());

    juce::String properties;
    {
        const juce::ScopedLock propertiesLock (sessionProperties.getLock());

        if (auto xml = sessionProperties.createXml (propertiesTag))
            properties = xml->toString();
    }

    setObjectProperty (root, propKey, properties);
    setObjectProperty (root, dawmKey, juce::Array<juce::var>());

    const auto text = JsonWriter::toText (root, false);
    const auto textBytes = text.getNumBytesAsUTF8();

    juce::MemoryBlock block (std::max ((size_t) minimumStateBytes, textBytes), true);
    std::memcpy (block.getData(), text.toRawUTF8(), textBytes);
    return block;
}

void CorvellAudioProcessor::readSavedState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;

    const juce::ScopedLock sl (stateLock);

    // The text ends at the first zero byte, which drops the padding.
    const auto text = juce::MemoryInputStream (data, (size_t) sizeInBytes, false).readEntireStreamAsString();
    const auto parsed = BoundedJson::parse (text);
    const auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        return;

    const bool currentFormat = object->hasProperty (PresetKeys::processorState);

    if (! currentFormat && object->getProperty (PresetKeys::legacyPluginId).toString() != pluginCode)
        return;

    {
        // Session-only values are restored from the host's project and from
        // nowhere else; the flag is down again even if a hook throws.
        const juce::ScopedValueSetter<bool> restoring (restoringSession, true, false);

        if (currentFormat)
            setProcessorState (object->getProperty (PresetKeys::processorState), false, false);
        else
            setProcessorState (parsed, false, true);
    }

    presetManager->sendActionMessage (PresetMessages::refreshPreset);

    if (object->hasProperty (PresetKeys::midiMappings))
        setMidiMappings (object->getProperty (PresetKeys::midiMappings), false);

    if (object->hasProperty (ProcessorIds::presetName))
        if (const auto name = object->getProperty (ProcessorIds::presetName).toString(); (int) name.getNumBytesAsUTF8() <= maxPresetNameBytes)
            presetManager->restoredPresetName = name;

    if (object->hasProperty (schnKey))
        setSchnState ((bool) object->getProperty (schnKey));

    if (object->hasProperty (propKey))
    {
        // Only the exact shape a property set is written in is read; any
        // other text is no property set and leaves the one we have alone.
        juce::StringPairArray entries;

        if (PropertiesXml::read (object->getProperty (propKey).toString(), propertiesTag, entries))
        {
            {
                const juce::ScopedLock propertiesLock (sessionProperties.getLock());
                sessionProperties.clear();

                for (int i = 0; i < entries.size(); ++i)
                    sessionProperties.setValue (entries.getAllKeys()[i], entries.getAllValues()[i]);
            }

            restoreFilters();
        }
    }

    presetManager->sendActionMessage (PresetMessages::resetSlots);
}

void CorvellAudioProcessor::restoreFilters()
{
    const juce::ScopedLock sl (stateLock);

    if (sessionProperties.containsKey (PresetKeys::presetFilters))
        presetManager->restoreFilters (sessionProperties.getValue (PresetKeys::presetFilters));
}
