#pragma once

#include <juce_events/juce_events.h>

// Holds the message thread still while a processor is torn down on another
// thread.
//
// Hosts may destroy an instance on a thread of their own while the plug-in's
// message thread goes on running timers (JUCE's LV2 wrapper does). A timer
// stopped from another thread may still be inside its callback, or about to
// enter it, and JUCE's own timers (the parameter tree's) restart themselves
// from their callbacks: members would be destroyed under a running callback.
// While a pause is held the message thread sits between two messages, so no
// callback of anyone runs, and each timer can be stopped and destroyed safely.
//
// On the message thread itself, or with no message thread, it does nothing.
// A message thread that does not come to a pause within the time limit (a
// host whose message thread waits for the destroying thread) is not waited
// for longer: the teardown then goes on unpaused rather than freeze.
class MessageThreadPause
{
public:
    explicit MessageThreadPause (int timeLimitMs);
    ~MessageThreadPause();

    MessageThreadPause (const MessageThreadPause&) = delete;
    MessageThreadPause& operator= (const MessageThreadPause&) = delete;

    // True when this object holds the message thread.
    bool isHolding() const noexcept { return holding; }

private:
    juce::MessageManager::Lock lock;
    bool holding = false;
};
