// The processor's side of MIDI learn and control: the bindings as JSON-shaped
// values for the saved state and preset files, and the lookups the audio
// thread and the control timer use.

#include "processor/CorvellAudioProcessor.h"

#include "processor/MidiMappingHolder.h"
#include "processor/MidiMappingLookup.h"
#include "processor/parameters/CorvellParameter.h"

#include <cerrno>
#include <cstdlib>

namespace
{
// Parameter IDs are short words; a longer text names no parameter and would
// only ride along into every later save.
constexpr int maxParameterIdBytes = 256;

// The leading integer of a property name, read the way atoi reads it (0
// without leading digits), except that a number too large for an int is
// reported as out of range rather than left undefined.
long readControllerNumber (const juce::String& name)
{
    errno = 0;
    const long number = std::strtol (name.toRawUTF8(), nullptr, 10);
    return errno == ERANGE ? -1 : number;
}
} // namespace

juce::var CorvellAudioProcessor::getMidiMappings()
{
    if (midiMappings == nullptr)
        return {};

    const auto table = midiMappings->getMappingsCopy();

    juce::var result (new juce::DynamicObject());
    auto* object = result.getDynamicObject();

    for (auto first = table.begin(); first != table.end();)
    {
        const auto range = table.equal_range (first->first);
        juce::Array<juce::var> ids;

        for (auto binding = range.first; binding != range.second; ++binding)
            ids.add (binding->second);

        object->setProperty (juce::String (first->first), ids);
        first = range.second;
    }

    return result;
}

void CorvellAudioProcessor::setMidiMappings (const juce::var& mappings, bool fromPreset)
{
    const juce::ScopedLock sl (stateLock);

    if (midiMappings == nullptr || ! shouldRestoreMidiMappings (fromPreset))
        return;

    auto* object = mappings.getDynamicObject();

    if (object == nullptr)
        return;

    // A preset or project file is outside input: only real controller
    // numbers, at most as many parameters per controller as the audio
    // thread has room for, and no empty or overlong IDs (an empty one would
    // stall the control queue, and neither names a parameter).
    MidiMappingHolder::Table table;

    for (const auto& property : object->getProperties())
    {
        const long controller = readControllerNumber (property.name.toString());

        if (controller < MidiMappingHolder::lowestController || controller > MidiMappingHolder::highestController)
            continue;

        const auto* ids = property.value.getArray();

        if (ids == nullptr)
            continue;

        for (const auto& id : *ids)
        {
            if ((int) table.count ((int) controller) >= MidiMappingHolder::maxBindingsPerController)
                break;

            const auto text = id.toString();

            if (text.isNotEmpty() && (int) text.getNumBytesAsUTF8() <= maxParameterIdBytes)
                table.emplace ((int) controller, text);
        }
    }

    midiMappings->replaceMappings (std::move (table));
}

void CorvellAudioProcessor::getMappedParameterIds (const std::multimap<int, juce::String>& mappings,
                                                   int controller,
                                                   juce::StringArray& out)
{
    appendMappedParameterIds (mappings, controller, out);
}

CorvellParameter* CorvellAudioProcessor::findCorvellParameter (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                                               const juce::String& id)
{
    return findCorvellParameterIn (parameters, id);
}
