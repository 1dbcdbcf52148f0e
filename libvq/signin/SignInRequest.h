#pragma once

#include <juce_core/juce_core.h>

// What the loopback listener of a browser sign-in makes of one request line,
// and what it answers: plain functions of text, kept apart from the sockets.
namespace vq::SignInRequest
{
// What a request means to the sign-in waiting for its redirect.
struct Redirect
{
    enum class Kind
    {
        notForUs,   // anything but our redirect: answered 404, the sign-in waits on
        code,       // the authorization code
        refused,    // the login service's refusal ("error", "error_description")
        noCode      // our redirect, but with neither
    };

    Kind kind = Kind::notForUs;
    juce::String code;
    juce::String error;
    juce::String description;
};

// Only a GET of "/" whose query parameter "state" is exactly the expected
// value is the redirect: without that check any local program or web page
// could end or steer a sign-in. Query values are form-decoded (a "+" is a
// space, "%2B" a plus sign); parameter names must match exactly. An empty
// expected state matches nothing.
Redirect parseRedirect (const juce::String& requestLine, const juce::String& expectedState);

// The request line fit to keep for diagnostics: the method and the path,
// and the query's names with every value replaced by "*".
juce::String redact (const juce::String& requestLine);

// The small HTML page the browser shows, with the message as text.
juce::String resultPage (const juce::String& message);

// One whole answer: status line, headers (the length in UTF-8 bytes, and
// the connection closing), a blank line and the body.
juce::String responseText (const juce::String& statusLine, const juce::String& body);

// &, <, > and " as character references.
juce::String escapeHtml (const juce::String& text);
} // namespace vq::SignInRequest
