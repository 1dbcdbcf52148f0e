#pragma once

#include <functional>

namespace vq
{
// Queues the call for a later turn of the library's message loop, where
// every completion, listener call and user-facing step runs. False, and the
// call dropped, when there is no message loop (the library is going away).
bool callOnMessageThread (std::function<void()> call);

// Queues the call ahead of the messages already queued, where the library's
// own loop serves it; false, and the call dropped, elsewhere. For work that
// makes the queued work moot.
bool callFirstOnMessageThread (std::function<void()> call);
} // namespace vq
