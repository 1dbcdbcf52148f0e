#pragma once

#include <functional>
#include <memory>

// A descriptor served by JUCE's run loop: whenever it is readable the
// handler runs on the message thread, given the descriptor to read. Owns the
// descriptor and closes it. Made and destroyed on the message thread (or
// while it is held still); no handler runs once it is destroyed.
class RunLoopDescriptor
{
public:
    // Takes `fd` (nothing is served when it is negative).
    RunLoopDescriptor (int fd, std::function<void (int)> onReadable);
    ~RunLoopDescriptor();

    int get() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    RunLoopDescriptor (const RunLoopDescriptor&) = delete;
    RunLoopDescriptor& operator= (const RunLoopDescriptor&) = delete;
};
