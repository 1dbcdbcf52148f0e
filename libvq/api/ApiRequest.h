#pragma once

#include "libvq/api/BearerTokenSource.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vq
{
class RequestScheduler;

// The status and parsed JSON of an answer, whatever its status.
using ApiResponseCallback = std::function<void (int status, const juce::var& value)>;

// Every other outcome, as a text.
using ApiFailureCallback = std::function<void (const juce::String& message)>;

// The one road of a JSON request to the assistant or account service. With
// a token source (the sign-in's Auth) it waits for the bearer token of a
// valid session (renewing a stale one first); the first 401 renews the
// session and sends the request once more, a second one ends the session. Exactly one callback runs,
// later, on the message thread: the response for every answer whose body is
// JSON (an object or an array; an empty body gives a void value), the
// failure for everything else. None when the message loop is gone.
//
// Call on the message thread. The request holds the scheduler and the token
// source weakly: it keeps nothing of the API object alive.
void sendApiRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                     std::shared_ptr<BearerTokenSource> auth,
                     const juce::URL& baseUrl,
                     const juce::String& path,
                     const juce::String& method,
                     const juce::var& body,
                     ApiResponseCallback onResponse,
                     ApiFailureCallback onFailure);
} // namespace vq
