#pragma once

#include "platform/WakeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>

class MidiMappingHolder;

// Moves bound parameters when their controller moves. The audio thread
// queues {value, parameter ID} pairs; every 16 ms the timer drains the
// queue on the message thread and sets each parameter as the editor would,
// so the host records automation and the preset shows as modified.
class MidiControl : public juce::Timer
{
public:
    static constexpr int queueSize = 512;
    static constexpr int scratchCapacity = 16;
    static constexpr int tickIntervalMs = 16;

    struct Entry
    {
        float value = 0.0f;
        juce::String parameterID;
    };

    // The timer runs only while values are queued: a push wakes it.
    MidiControl (MidiMappingHolder& owner, juce::AudioProcessor& processorToControl);
    ~MidiControl() override;

    // Audio thread (single producer): queues a value; false when the queue
    // is full and the value is dropped. Copies the ID by reference count,
    // never allocating.
    bool push (float value, const juce::String& parameterID) noexcept;

    MidiMappingHolder* holder;
    // Whose parameter list the queued IDs are looked up in.
    juce::AudioProcessor* processor;

    // IDs bound to the controller being handled; audio thread only, with
    // room for the most a controller can carry.
    juce::StringArray scratch;

    // Single producer (audio thread), single consumer (timer). A consumed
    // slot is left holding an empty text, so the producer never releases
    // the last reference to a text.
    std::array<Entry, queueSize> queue;
    juce::AbstractFifo fifo { queueSize };

private:
    void timerCallback() override;

    WakeSignal wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiControl)
};
