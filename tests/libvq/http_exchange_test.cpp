/*
 * Checks, with tables of inputs and no server, the helpers around an exchange: the message shown
 * for an error reply, the rule for which addresses may be contacted, and the nesting limit of the
 * JSON parser. Each test calls its function directly, and no state passes between them.
 */
#include "libvq/api/HttpExchange.h"
#include "libvq/api/ServiceJson.h"
#include "libvq/api/ServiceUrl.h"

#include <gtest/gtest.h>

TEST (ServerErrorText, FirstNonEmptyKnownKeyElseTheStatus)
{
    struct Case { const char* answer; int status; const char* text; };

    // The keys are tried in the order errorMessage, message, error, and an empty or null value is
    // passed over: a null message with error "denied" gives "denied". Values that are not strings
    // are turned into text, so true becomes "1".
    const Case cases[] = {
        { R"({"errorMessage": "", "message": "Quota used up"})", 429, "Quota used up" },
        { R"({"errorMessage": "Bad round", "message": "other", "error": "x"})", 400, "Bad round" },
        { R"({"error": 42})", 500, "42" },
        { R"({"message": null, "error": "denied"})", 403, "denied" },
        { R"({"error": true})", 500, "1" },
        { R"({})", 503, "HTTP 503 with no details from the server" },
        { R"({"detail": "not read"})", 404, "HTTP 404 with no details from the server" },
        { R"(["errorMessage", "message"])", 502, "HTTP 502 with no details from the server" },
        { R"("just text")", 500, "HTTP 500 with no details from the server" },
        { "not json", 0, "HTTP 0 with no details from the server" },
        { R"({"message": ""})", -1, "HTTP -1 with no details from the server" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::serverErrorText (c.status, juce::JSON::parse (c.answer)), c.text) << c.answer;
}

TEST (ServiceUrl, OnlyHttpsOrPlainHttpToThisComputer)
{
    struct Case { const char* url; bool allowed; };

    const Case cases[] = {
        { "https://api.example.com", true },
        { "https://api.example.com/v1/", true },
        { "HTTPS://api.example.com", true },
        { "https://api.example.com:8443?x=1", true },
        { "http://127.0.0.1", true },
        { "http://127.0.0.1:8080/api", true },
        { "http://[::1]:8080", true },
        { "http://[::1]", true },
        { "", false },
        { "api.example.com", false },
        { "http://api.example.com", false },
        { "http://localhost:8080", false },
        { "http://127.0.0.2:8080", false },
        { "http://127.0.0.1.example.com", false },
        { "http://127.0.0.1@example.com/", false },
        { "http://127.0.0.1:80@example.com/", false },
        { "http://example.com@127.0.0.1/", false },
        { "http://[::1].example.com", false },
        { "http://127.0.0.1:8080x", false },
        { "https://", false },
        { "https://:443", false },
        { "https://exa mple.com", false },
        { "ftp://127.0.0.1", false },
        { "file:///etc/passwd", false },
        { "javascript://127.0.0.1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::isSecureServiceUrl (juce::URL (c.url)), c.allowed) << c.url;
}

TEST (ServiceJson, NestingBeyondTheLimitIsNotJson)
{
    // Brackets are balanced, nested (2) being "[[]]", so depth alone decides whether the text is
    // accepted: 256 levels pass, 257 do not.
    const auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    };

    EXPECT_TRUE (vq::parseServiceJson (nested (256)).isArray());
    EXPECT_TRUE (vq::parseServiceJson (nested (257)).isVoid());
    EXPECT_TRUE (vq::parseServiceJson (juce::String::repeatedString ("[", 100000)).isVoid());
    EXPECT_EQ (vq::parseServiceJson (R"({"a": [1, {"b": "\ud83d\ude00"}]})")["a"][1]["b"].toString(),
               juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80")));
}
