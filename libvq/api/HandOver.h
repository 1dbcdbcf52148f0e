#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace vq
{
// The last reference to one of the library's objects on its way to the
// message thread, where the object must go. Taken by whichever comes first:
// a call queued ahead of the loop's messages, the message posted behind
// them, or that message's destruction when the loop never runs it.
//
// Ahead of the queue, because once the object has gone the work queued for
// it (a window still to be built, its first paints, its animations' ticks)
// finds it gone and does nothing: a host thread that waits for the object
// waits for its end only, not for work that would be thrown away. The
// message behind the queue is still posted, for a loop that takes only
// messages (a modal one, or somebody else's).
//
// From creation to the drop the loop counts it as handed over: a process
// that exits meanwhile waits for it.
class HandOver : public std::enable_shared_from_this<HandOver>
{
public:
    explicit HandOver (std::shared_ptr<void> reference);
    ~HandOver();

    // On the message thread (or wherever the message is destroyed): lets go
    // of the reference, once.
    void drop();

    // Queues the drop ahead of the loop's messages and posts `message`,
    // which must drop it from its callback and its destructor. False when
    // the loop refused the message: the reference is then gone already.
    // The hand-over must be owned by a std::shared_ptr.
    bool post (juce::MessageManager::MessageBase* message);

    // A host thread's wait for the drop's end, at most waitMs. The loop
    // gets to the drop between two steps of its work, and both the step
    // under way (the window a host has just asked for, built with every
    // font of the system scanned) and the drop itself (a shown window's
    // end takes a round trip to the X server after another) last as long
    // as the machine and the X server make them: on a busy machine, most of
    // a second. A host letting go of an idle object on a machine at rest
    // finds it gone; otherwise the rest happens without it, and nothing of
    // it reaches the host (its client is let go of before the hand-over).
    void wait (int waitMs);

private:
    void finish();

    std::mutex lock;
    std::shared_ptr<void> reference;
    juce::WaitableEvent done { true };
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE (HandOver)
};

// The message behind the queue that drops a hand-over: from its callback,
// or from its destructor when the loop never runs it (it refused the post,
// or ended first).
class HandOverMessage : public juce::MessageManager::MessageBase
{
public:
    explicit HandOverMessage (std::shared_ptr<HandOver> handOverToDrop) : handOver (std::move (handOverToDrop)) {}

    ~HandOverMessage() override { handOver->drop(); }

    void messageCallback() override { handOver->drop(); }

private:
    const std::shared_ptr<HandOver> handOver;
};

// How long a host thread that lets go of an object waits, at most, for the
// message thread to end it (see HandOver::wait).
constexpr int handOverWaitMs = 20;
} // namespace vq
