// The block the host keeps in its project: one JSON object with the
// processor state record, the MIDI bindings, the preset name and the
// per-instance property set, zero-padded to at least minimumStateBytes.

#include "processor/CorvellAudioProcessor.h"

#include "platform/BoundedJson.h"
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

// The property set is written two levels deep. JUCE's XML reader recurses
// once per nested element without a limit, so a damaged or hostile project
// could overflow the stack of the host's thread; text nested deeper than
// this is refused unread, as the JSON around it is.
constexpr int maxXmlDepth = 16;

bool isXmlShallowEnough (const juce::String& text)
{
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;
        const auto first = *p;

        if (first == '/')
        {
            --depth;
            continue;
        }

        if (first == '?' || first == '!')
            continue;

        // An element: find the end of its tag outside quoted values, and see
        // whether it closes itself.
        juce::juce_wchar quote = 0;
        juce::juce_wchar previous = 0;

        while (! p.isEmpty())
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }

            previous = c;
            ++p;
        }

        if (previous != '/' && ++depth > maxXmlDepth)
            return false;
    }

    return true;
}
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
    const juce::ScopedLock sl (stateLock);

    if (data == nullptr || sizeInBytes <= 0)
        return;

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
        presetManager->restoredPresetName = object->getProperty (ProcessorIds::presetName).toString();

    if (object->hasProperty (schnKey))
        setSchnState ((bool) object->getProperty (schnKey));

    if (object->hasProperty (propKey))
    {
        const auto xmlText = object->getProperty (propKey).toString();

        // Text that is no XML document leaves the property set as it was.
        if (isXmlShallowEnough (xmlText))
        {
            if (auto xml = juce::parseXML (xmlText))
            {
                {
                    const juce::ScopedLock propertiesLock (sessionProperties.getLock());
                    sessionProperties.restoreFromXml (*xml);
                }

                restoreFilters();
            }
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
