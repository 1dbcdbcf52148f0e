#include "processor/MidiMappingHolder.h"

#include "processor/MidiMappingLookup.h"
#include "processor/parameters/CorvellParameter.h"

#include <thread>

MidiMappingHolder::MidiMappingHolder (juce::AudioProcessor& owner)
    : learn (*this),
      control (*this, owner),
      processor (&owner)
{
    audioMappings.store (new Table(), std::memory_order_seq_cst);
}

MidiMappingHolder::~MidiMappingHolder()
{
    control.stopTimer();
    learn.stopTimer();
    delete audioMappings.exchange (nullptr, std::memory_order_seq_cst);
}

void MidiMappingHolder::processMidi (const juce::MidiBuffer& midi) noexcept
{
    learn.flushPendingCandidates();

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0xb0)
            handleControllerMessage (data[1] & 0x7f, data[2] & 0x7f);
    }
}

void MidiMappingHolder::handleControllerMessage (int controller, int value) noexcept
{
    if (controller < lowestController || controller > highestController)
        return;

    value = juce::jlimit (0, 127, value);

    learn.controllerReceived (controller, value);

    // Announce the read before taking the table, so that a writer that
    // replaces it waits for us before freeing it (see publishMappings).
    audioReaders.fetch_add (1, std::memory_order_seq_cst);

    if (const auto* table = audioMappings.load (std::memory_order_seq_cst))
    {
        appendMappedParameterIds (*table, controller, control.scratch);

        const float normalised = (float) value * (1.0f / 127.0f);

        for (const auto& id : control.scratch)
            control.push (normalised, id);

        // Keeps its storage; the texts still belong to the table, so no
        // text is freed here.
        control.scratch.clearQuick();
    }

    audioReaders.fetch_sub (1, std::memory_order_release);
}

MidiMappingHolder::Table MidiMappingHolder::getMappingsCopy() const
{
    const juce::ScopedLock sl (mappingsLock);
    return mappings;
}

void MidiMappingHolder::replaceMappings (Table newMappings)
{
    const juce::ScopedLock sl (mappingsLock);
    const auto& parameters = processor->getParameters();

    for (const auto& binding : mappings)
    {
        if (auto* parameter = findCorvellParameterIn (parameters, binding.second))
        {
            parameter->midiCC.store (-1, std::memory_order_relaxed);
            parameter->learnArmed.store (false, std::memory_order_relaxed);
        }
    }

    mappings = std::move (newMappings);
    publishMappings();

    for (const auto& binding : mappings)
        if (auto* parameter = findCorvellParameterIn (parameters, binding.second))
            parameter->midiCC.store (binding.first, std::memory_order_relaxed);
}

void MidiMappingHolder::bindLearnedController (CorvellParameter& parameter, int controller)
{
    if (controller < lowestController || controller > highestController)
        return;

    const juce::ScopedLock sl (mappingsLock);

    if ((int) mappings.count (controller) >= maxBindingsPerController)
        return;

    const auto id = parameter.getParameterID();

    for (auto binding = mappings.begin(); binding != mappings.end(); ++binding)
    {
        if (binding->second.equalsIgnoreCase (id))
        {
            if (binding->first == controller)
                return;

            mappings.erase (binding);
            break;
        }
    }

    // A multimap inserts after the controller's existing bindings.
    mappings.emplace (controller, id);
    parameter.midiCC.store (controller, std::memory_order_relaxed);
    publishMappings();
}

void MidiMappingHolder::removeBindingsOf (const juce::String& parameterID)
{
    const juce::ScopedLock sl (mappingsLock);
    bool changed = false;

    for (auto binding = mappings.begin(); binding != mappings.end();)
    {
        if (binding->second == parameterID)
        {
            binding = mappings.erase (binding);
            changed = true;
        }
        else
        {
            ++binding;
        }
    }

    if (changed)
        publishMappings();
}

void MidiMappingHolder::publishMappings()
{
    // The audio thread announces itself (reader count, then table load)
    // and we swap then look at the count, all sequentially consistent: a
    // reader that got the old table is counted by the time we look, so the
    // old table is freed only after its last reader left. Readers hold on
    // for a handful of lookups, so the wait is short, and only this side
    // ever waits.
    auto* fresh = new Table (mappings);
    const auto* old = audioMappings.exchange (fresh, std::memory_order_seq_cst);

    while (audioReaders.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();

    delete old;
}

juce::String getMidiMappingSuffix (MidiMappingState state)
{
    juce::String suffix;

    if (state.controller != -1)
        suffix << " [CC# " << (int) state.controller << "]";

    if (state.armed)
        suffix << "*";

    return suffix;
}
