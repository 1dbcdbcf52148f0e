#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The secrets of one browser sign-in: the PKCE code verifier with its S256
// challenge, and the value that ties the browser's redirect to the sign-in
// that asked for it. Both are 256 bits from the kernel's random source;
// juce::Uuid would not do, as it comes from a 48-bit generator seeded from
// the clock.
namespace vq::Pkce
{
// Bytes taken for one token; 43 characters once encoded.
inline constexpr int randomTokenBytes = 32;

// A fresh token of randomTokenBytes random bytes, unpadded base64url.
// Empty when the system's random source fails.
juce::String randomToken();

// The S256 challenge of a verifier: SHA-256 of its UTF-8 bytes, unpadded
// base64url.
juce::String challengeFor (const juce::String& verifier);

// RFC 4648's URL-safe alphabet without "=" padding.
juce::String base64Url (const void* data, size_t size);
} // namespace vq::Pkce
