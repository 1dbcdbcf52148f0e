/*
 * Holds the bindings' two lookups, controller number to IDs and ID to parameter; neither keeps
 * state or takes a lock.
 */
#include "processor/MidiMappingLookup.h"

#include "processor/parameters/CorvellParameter.h"

void appendMappedParameterIds (const std::multimap<int, juce::String>& mappings,
                               int controller,
                               juce::StringArray& out)
{
    const auto range = mappings.equal_range (controller);

    for (auto binding = range.first; binding != range.second; ++binding)
        out.add (binding->second);
}

CorvellParameter* findCorvellParameterIn (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                          const juce::String& id)
{
    // The first ID match decides: if that parameter is not a CorvellParameter, the result is null
    // and no later one is tried.
    for (auto* parameter : parameters)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->getParameterID().equalsIgnoreCase (id))
                return dynamic_cast<CorvellParameter*> (parameter);

    return nullptr;
}
