#pragma once

#include "libvq/api/MessageThread.h"

#include <functional>
#include <memory>

namespace vq
{
// True on the library's message thread.
bool isLibraryMessageThread();

// Runs `fn` on the library's message thread on behalf of `object`, which
// is owned by a std::shared_ptr: at once when already there, otherwise
// later, from the message loop, and only if `object` still lives then (the
// posted call holds a weak reference, and a strong one while `fn` runs).
// Work is never run on the calling host thread: without a message loop it
// is dropped. `tag` names the calling operation for a reader of the code.
template <typename Object>
void marshalToMessageThread (Object& object, const char* tag, std::function<void()> fn)
{
    (void) tag;

    if (isLibraryMessageThread())
    {
        fn();
        return;
    }

    auto weak = object.weak_from_this();

    callOnMessageThread ([weak, fn = std::move (fn)]
                         {
                             if (const auto locked = weak.lock())
                                 fn();
                         });
}
} // namespace vq
