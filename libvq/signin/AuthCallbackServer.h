#pragma once

namespace vq
{
// The loopback listener of a browser sign-in. Auth owns one while a sign-in
// runs, and its file watcher stays away from the session file meanwhile.
class AuthCallbackServer
{
public:
    virtual ~AuthCallbackServer() = default;
};

// The diagnostics of the latest browser sign-in, shared by Auth and the
// listener.
struct SignInTrace
{
};
} // namespace vq
