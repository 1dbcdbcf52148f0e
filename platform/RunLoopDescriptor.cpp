#include "platform/RunLoopDescriptor.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

// The run loop keeps a copy of its callback while it calls the callbacks of
// one wake-up, so the callback holds this rather than the owner: an owner
// destroyed by an earlier callback of the same wake-up leaves a callback
// that does nothing (and reads nothing: the number may be somebody else's
// descriptor by then).
struct RunLoopDescriptor::Shared
{
    int fd = -1;
    std::function<void (int)> onReadable;

    ~Shared()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

RunLoopDescriptor::RunLoopDescriptor (int fd, std::function<void (int)> onReadable) : shared (std::make_shared<Shared>())
{
    shared->fd = fd;
    shared->onReadable = std::move (onReadable);

    if (fd < 0)
        return;

    // The run loop exists once a message manager does.
    juce::MessageManager::getInstance();

    juce::LinuxEventLoop::registerFdCallback (fd, [weak = std::weak_ptr<Shared> (shared)] (int)
                                              {
                                                  if (auto state = weak.lock())
                                                      if (state->onReadable)
                                                          state->onReadable (state->fd);
                                              });
}

RunLoopDescriptor::~RunLoopDescriptor()
{
    shared->onReadable = nullptr;

    if (shared->fd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (shared->fd);
}

int RunLoopDescriptor::get() const noexcept
{
    return shared->fd;
}
