#pragma once

#include "libvq/api/HttpExchange.h"

namespace vq
{
// One POST of a form to the login service's token endpoint ("oauth2/token"
// in place of the base address's path), through the context, within the
// exchange time limit, reading at most maxReplyBytes of the answer. No
// redirect is followed: what the form carries (a refresh token, an
// authorization code and its verifier) goes to the login service and
// nowhere else, never in clear.
ExchangeOutcome postToTokenEndpoint (RequestScheduler::RequestContext& context,
                                     const juce::URL& loginBaseUrl,
                                     const juce::String& form,
                                     int maxReplyBytes);
} // namespace vq
