#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vq
{
// A signed-in session: the three tokens of the login service, their type
// and lifetime, when they were issued, and the user's name read from the
// identity token. Immutable: renewing makes a new one. Its JSON form is both
// the login service's token answer and the session file.
struct Session
{
    // Builds the record without checking anything; tryParse checks first.
    explicit Session (const juce::String& json);

    // The session the text describes, or null with `error` set to why not
    // ("not a JSON object", "missing id_token", ..., "id_token is not a
    // JWT", "id_token does not decode"). Never throws; `error` is written
    // only on failure. The messages never hold a token.
    static std::shared_ptr<Session> tryParse (const juce::String& json, juce::String& error);

    const juce::String idToken;
    const juce::String accessToken;
    const juce::String refreshToken;
    const juce::String tokenType;    // kept and written back, never interpreted
    const int expiresIn;             // seconds from issuedOn
    const juce::int64 issuedOn;      // seconds since 1970 (UTC); the parse time when the text has none
    const juce::String userName;     // the identity token's "cognito:username", or empty

private:
    Session (const juce::var& json, int);
};

// One part of a JSON Web Token: URL-safe Base64, padded or not, decoded and
// parsed as JSON (void for text that is not JSON). Throws
// std::runtime_error for text that is not Base64.
juce::var base64URLtoJSON (const juce::String& piece);
} // namespace vq
