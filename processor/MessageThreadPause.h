#pragma once

#include <juce_events/juce_events.h>

// Holds the message thread still while a processor is built or torn down on
// another thread.
//
// Hosts may create and destroy an instance on a thread of their own while
// the plug-in's message thread goes on running timers and messages (JUCE's
// LV2 wrapper does). During construction the preset store's scan thread and
// the timers already started would have the message thread reach into a
// processor that is not complete; during teardown a timer stopped from
// another thread may still be inside its callback, or about to enter it, and
// JUCE's own timers (the parameter tree's) restart themselves from their
// callbacks. While a pause is held the message thread sits between two
// messages, so no callback of anyone runs.
//
// On the message thread itself, or with no message thread, it does nothing.
// A message thread that does not come to a pause within the time limit (a
// host whose message thread waits for the destroying thread) is not waited
// for longer: the teardown then goes on unpaused rather than freeze.
class MessageThreadPause
{
public:
    // A message thread busy for longer than this is most likely waiting for
    // the thread that wants the pause.
    static constexpr int defaultTimeLimitMs = 1000;

    explicit MessageThreadPause (int timeLimitMs = defaultTimeLimitMs);
    ~MessageThreadPause();

    MessageThreadPause (const MessageThreadPause&) = delete;
    MessageThreadPause& operator= (const MessageThreadPause&) = delete;

    // True when this object holds the message thread.
    bool isHolding() const noexcept { return holding; }

private:
    juce::MessageManager::Lock lock;
    bool holding = false;
};
