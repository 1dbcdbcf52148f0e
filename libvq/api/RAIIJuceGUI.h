#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vq
{
// The library's own JUCE message loop inside a host that has its own.
// Holders are juce::SharedResourcePointer<RAIIJuceGUI> members of the API
// objects: the first holder of the process creates the one RAIIJuceGUI, the
// last one to go deletes it.
//
// Here no thread of the host would ever run the library's loop, so the
// first RAIIJuceGUI starts one thread that creates the library's message
// manager and serves its loop; all of the library's UI, listener calls and
// completions run there. When the last holder goes the loop is ended a
// moment later, unless a new holder has come in the meantime: a host that
// releases its object and makes a new one keeps the same loop.
//
// When the library's JUCE already has a message manager (a test program
// linking the library's code), that one is used and never torn down.
class RAIIJuceGUI
{
public:
    RAIIJuceGUI() noexcept;
    ~RAIIJuceGUI();

    // The process-wide number of live RAIIJuceGUI objects.
    static std::atomic<std::int32_t>& liveCount() noexcept;

    // An object a host has let go of is on its way out on the loop's thread,
    // from begin to end: a process that exits meanwhile waits for it (within
    // the exit's bound) before it ends the loop. Any thread.
    static void beginHandOver() noexcept;
    static void endHandOver() noexcept;

    // Ends the loop and its thread when the live count is still 0. Runs on
    // the library's message thread; the argument is ignored.
    static void shutdownIfNoneLive (void*);

    // Whether a message loop serves the library: false when its thread could
    // not be started (the API object is then not built).
    static bool hasMessageLoop();

    // Queues the call for a later turn of the library's message loop, from
    // any thread. False, and the call dropped, when there is no loop or it
    // is being torn down: a pool thread still finishing a cancelled request
    // may post after the last API object has gone.
    static bool post (std::function<void()> call);

    // Queues the call ahead of the messages already queued: our loop runs
    // it before its next message. For work that makes the queued work moot,
    // so that whoever waits for it does not wait for that work too. False,
    // and the call dropped, when our loop does not serve the library
    // (somebody else's does, or none): post it then.
    static bool postFirst (std::function<void()> call);

    // The name of the loop's thread.
    static constexpr const char* threadName = "vq::messages";

    // How long the loop stays after the last holder has gone.
    static constexpr int teardownDelayMs = 250;

    // At most one RAIIJuceGUI exists at a time, and it lives in static
    // storage: juce::SharedResourcePointer counts a holder before it creates
    // the object, so a failed allocation there would leave the count wrong
    // for good.
    static void* operator new (std::size_t size) noexcept;
    static void operator delete (void* object) noexcept;

    RAIIJuceGUI (const RAIIJuceGUI&) = delete;
    RAIIJuceGUI& operator= (const RAIIJuceGUI&) = delete;
};
} // namespace vq
