#pragma once

#include "libvq/api/BearerTokenSource.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vq
{
class Auth;
class RequestScheduler;

// The sign-in state of a new API object: the Auth its users talk to, and the
// same object as the token source its requests ask.
struct SignInState
{
    std::shared_ptr<Auth> auth;
    std::shared_ptr<BearerTokenSource> tokens;
};

// Builds the sign-in state of an API object. The sign-in layer defines it:
// it builds on the client, so the client creates it through this one
// declaration rather than through its headers.
SignInState makeSignInState (std::shared_ptr<RequestScheduler> scheduler,
                             const juce::URL& loginBaseUrl,
                             const juce::String& oauthClientId,
                             const juce::String& environment);
} // namespace vq
