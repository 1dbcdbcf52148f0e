#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

class CorvellParameter;

// The two lookups the bindings are used through: the audio thread's (IDs
// bound to a controller) and the control timer's and the restore's (an ID
// to one of our parameters). They sit below both the processor and the
// mapping holder, so neither has to know the other to use them.

// Appends the IDs bound to `controller`, in binding order, without clearing
// `out`. Allocates nothing while `out` has room.
void appendMappedParameterIds (const std::multimap<int, juce::String>& mappings,
                               int controller,
                               juce::StringArray& out);

// The first parameter whose ID matches ignoring case, when it is one of
// ours; null otherwise.
CorvellParameter* findCorvellParameterIn (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                          const juce::String& id);
