#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vq
{
// What a request to the services needs of the sign-in: the bearer header
// line of a valid session, a renewal once a server has refused the token,
// and the end of a session that a server will not take even renewed. The
// sign-in layer builds on the client, so the client knows it only through
// this. Message thread only.
class BearerTokenSource
{
public:
    using HeaderCallback = std::function<void (const juce::String& headerLine)>;
    using FailureCallback = std::function<void (const juce::String& message)>;

    virtual ~BearerTokenSource() = default;

    // The "Authorization: Bearer …" line, CR LF included, of a session fresh
    // enough to use; or the reason there is none. Later, on the message
    // thread.
    virtual void onceAuthenticated (HeaderCallback onHeader, FailureCallback onFailure) = 0;

    // Renews the session whatever its age.
    virtual void reauthenticate (std::function<void()> onDone, FailureCallback onFailure) = 0;

    // Ends the session, telling the user why.
    virtual void rejectSession (const juce::String& reason) = 0;
};
} // namespace vq
