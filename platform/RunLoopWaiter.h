#pragma once

#include <memory>

// Serves JUCE's run loop on a thread of our own and sleeps while there is
// nothing to do: the plug-in's message thread (when no host run loop serves
// the plug-in) and libvq's message thread both run on it.
//
// Everything that is work arrives on one of the run loop's descriptors:
// posted messages (JUCE's timers too: its timer thread posts one when a
// timer is due), X events on the display's connection, our own wake
// signals. Except for one thing: events that Xlib has already read off the
// connection while it waited for the reply to a request (a property read,
// an XSync when a window goes) leave the connection unreadable. They are
// dispatched here after every round, so they never wait for the next X
// traffic to come along, and when another thread's request reads them in
// while the loop sleeps, that thread wakes the loop when it releases the
// display lock. Likewise the requests JUCE leaves in Xlib's buffer are sent
// before the loop sleeps.
//
// JUCE's own blocking wait is not used: it holds the run loop's lock while
// it sleeps, and a thread that registers a descriptor (a VST3 host
// attaching its run loop, a wake signal made on another thread) would wait
// for it.
class RunLoopWaiter
{
public:
    // Any thread.
    RunLoopWaiter();
    ~RunLoopWaiter();

    // The loop's thread, while JUCE's message manager exists: from attach
    // to detach a change in the run loop's descriptors (made on any thread)
    // ends a wait, so the new set is waited on.
    void attach();
    void detach();

    // Any thread: ends a wait at once (the loop is told to stop).
    void wake() noexcept;

    // The loop's thread: one round of what the run loop has ready (posted
    // messages, readable descriptors) and of the X events Xlib holds.
    // Whether anything ran.
    bool dispatch();

    // The loop's thread, after a round that ran nothing: sends the X
    // requests Xlib has buffered, then sleeps until a descriptor is
    // readable, Xlib holds events, wake is called or the timeout (ms;
    // negative: none) ends. JUCE's approximate clock is set
    // afresh on waking: with no timer running nothing else keeps it
    // current, and components time clicks and undo steps with it.
    void waitForWork (int timeoutMs = -1);

    // The loop's thread: dispatches the X events that Xlib has already read
    // off the connection, if any; whether there were any.
    static bool dispatchHeldXEvents();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    RunLoopWaiter (const RunLoopWaiter&) = delete;
    RunLoopWaiter& operator= (const RunLoopWaiter&) = delete;
};
