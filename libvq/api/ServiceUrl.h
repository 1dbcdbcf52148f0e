#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// The one rule for every address the library sends requests to (services,
// session renewal, sign-in, uploads): tokens never travel in clear. Allowed
// are https addresses, and http only to the loopback addresses 127.0.0.1 and
// [::1], where nothing leaves the computer. An empty address is not allowed.
bool isSecureServiceUrl (const juce::URL& url);
} // namespace vq
