#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>

class CorvellParameter;
class MidiMappingHolder;

// Binds the controller a user moves to the parameter a control armed.
// Controls arm their parameter (message thread) and disarm it to stop; the
// audio thread records which controllers moved and how far, and every 16 ms
// while a learn goes on the timer binds the one that moved furthest.
class MidiLearn : public juce::Timer
{
public:
    struct Candidate
    {
        std::int32_t controller = 0;
        std::int32_t lowest = 0;
        std::int32_t highest = 0;
    };

    static constexpr int maxCandidates = 5;
    static constexpr int tickIntervalMs = 16;

    // Fixed room: the audio thread never grows it.
    struct CandidateList
    {
        std::array<Candidate, maxCandidates> items {};
        int size = 0;

        // Widens the record of `controller`, or appends one while there is
        // room; controllers beyond the fifth are ignored.
        void add (int controller, int lowest, int highest) noexcept;
        void clear() noexcept { size = 0; }
    };

    // The timer runs only while a learn goes on (and for the tick that
    // ends it).
    explicit MidiLearn (MidiMappingHolder& owner);
    ~MidiLearn() override;

    // Message thread: the parameter a control starts learning for.
    void arm (CorvellParameter* parameter);
    // Message thread: ends the learn when `parameter` is still the one
    // armed (another control may have armed its own since).
    void disarm (CorvellParameter* parameter);

    // Audio thread: a controller message arrived. Never waits or allocates.
    void controllerReceived (int controller, int value) noexcept;

    // Audio thread: hands over what arrived while the timer was reading.
    void flushPendingCandidates() noexcept;

    MidiMappingHolder* holder;

    std::atomic<CorvellParameter*> armedParameter { nullptr };

    // The armed parameter as the previous tick saw it. Message thread only.
    CorvellParameter* previousParameter = nullptr;

    // Controllers seen since the last tick while a parameter was armed.
    // Written by whoever holds `candidatesOwner`.
    CandidateList candidates;

    std::atomic<bool> controllerSeen { false };

private:
    void timerCallback() override;
    void startTicking();

    // Who may touch `candidates`: nobody, the audio thread (appending), or
    // the timer (taking them). Neither side ever waits for the other: the
    // audio thread keeps its records in `pendingCandidates` until the next
    // call, the timer leaves them for its next tick.
    enum Owner { noOwner = 0, audioOwner = 1, timerOwner = 2 };
    std::atomic<int> candidatesOwner { noOwner };
    CandidateList pendingCandidates; // audio thread only

    bool takeCandidates (CandidateList& out) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};
