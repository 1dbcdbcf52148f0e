#pragma once

#include <atomic>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

// What every plug-in parameter carries beyond the framework's parameter:
// its display texts, the host's highlight request and its MIDI binding.
//
// `midiCC` and `learnArmed` are written by MIDI learn and by restoring a
// saved state (which a host may do off the message thread) and read by the
// controls on the message thread, so they are atomics. `highlighted` is an
// atomic as well so that any reader sees a whole value. Each field stands
// alone (no other data is published through it), so relaxed loads and
// stores are enough. `highlightColour` is only touched on the message
// thread, together with `highlighted`.
class CorvellParameterExtender
{
public:
    CorvellParameterExtender (const juce::String& displayName, const juce::String& unitLabel);

    CorvellParameterExtender (const CorvellParameterExtender&) = delete;
    CorvellParameterExtender& operator= (const CorvellParameterExtender&) = delete;

    juce::Colour highlightColour { 0x00ffffffu };
    const juce::String name;
    const juce::String label;
    std::atomic<std::int32_t> midiCC { -1 };
    std::atomic<bool> learnArmed { false };
    std::atomic<bool> highlighted { false };

protected:
    // A mix-in: objects are always deleted through the parameter class.
    ~CorvellParameterExtender() = default;
};
