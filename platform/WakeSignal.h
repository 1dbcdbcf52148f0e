#pragma once

#include "platform/RunLoopDescriptor.h"

#include <atomic>
#include <functional>

// Wakes the message thread from any thread, the audio thread included,
// without a lock, an allocation or a posted message, so that work handed
// over there can be picked up without a timer polling for it. An eventfd
// served by JUCE's run loop: ring() writes to it only on the first ring
// since the last wake (one non-blocking system call per burst), and the
// handler runs on the message thread. Rings that come while the handler
// runs wake it once more.
class WakeSignal
{
public:
    // Message thread.
    explicit WakeSignal (std::function<void()> onWake);

    // Any thread. Wait-free. Not once destruction has begun.
    void ring() noexcept;

private:
    std::atomic<bool> pending { false };
    std::function<void()> onWake;
    RunLoopDescriptor descriptor;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;
};
