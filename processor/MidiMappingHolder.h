#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include "processor/MidiControl.h"
#include "processor/MidiLearn.h"

#include <atomic>
#include <cstdint>
#include <map>

class CorvellParameter;

// The controller-to-parameter bindings of one processor, with the learn and
// control timers that maintain and use them.
//
// `mappings` belongs to the message thread and the host's state threads;
// every change is made under `mappingsLock` and then published to the audio
// thread as an immutable copy. The audio thread reads only the published
// copy: it announces itself in a reader count, and a writer frees a replaced
// copy only once no reader is left, so the audio thread never waits,
// locks or allocates.
class MidiMappingHolder
{
public:
    // The controller numbers a binding may use, and the most parameters one
    // controller may move (the audio thread's room is sized for it).
    static constexpr int lowestController = 0;
    static constexpr int highestController = 127;
    static constexpr int maxBindingsPerController = 16;

    using Table = std::multimap<int, juce::String>;

    explicit MidiMappingHolder (juce::AudioProcessor& owner);
    ~MidiMappingHolder();

    // Audio thread: feeds learn and control from every controller message of
    // the block (status 0xB0 to 0xBF, any channel); other events are left
    // alone. Call it for every block, with or without events.
    void processMidi (const juce::MidiBuffer& midi) noexcept;
    void handleControllerMessage (int controller, int value) noexcept;

    // The bindings as they are now; any thread but the audio thread.
    Table getMappingsCopy() const;

    // Replaces every binding: the parameters of the old bindings lose their
    // controller and learn mark, those of the new ones take their controller
    // (the last binding of a parameter wins). Message or host thread.
    void replaceMappings (Table newMappings);

    // The learn timer's changes (message thread): binds `controller` to the
    // parameter unless the controller is full or already bound to it, moving
    // the parameter's first binding; and forgets every binding of an ID.
    void bindLearnedController (CorvellParameter& parameter, int controller);
    void removeBindingsOf (const juce::String& parameterID);

    Table mappings;
    MidiLearn learn;
    MidiControl control;
    // Whose parameter list the bindings name parameters of.
    juce::AudioProcessor* processor;

    // Guards `mappings` between the learn timer, state restores and host
    // threads that ask for the bindings. Never taken by the audio thread;
    // taken inside the processor's stateLock, never around it.
    mutable juce::CriticalSection mappingsLock;

private:
    // Hands `mappings` to the audio thread; hold `mappingsLock`.
    void publishMappings();

    std::atomic<const Table*> audioMappings { nullptr };
    std::atomic<int> audioReaders { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingHolder)
};

// What a control shows behind its name for a parameter's binding.
struct MidiMappingState
{
    std::int32_t controller = -1;
    bool armed = false;

    bool operator== (const MidiMappingState& other) const noexcept
    {
        return controller == other.controller && armed == other.armed;
    }
    bool operator!= (const MidiMappingState& other) const noexcept { return ! operator== (other); }
};

// " [CC# 74]" for a bound controller, then "*" while armed.
juce::String getMidiMappingSuffix (MidiMappingState state);
