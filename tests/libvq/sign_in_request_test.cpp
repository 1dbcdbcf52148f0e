#include "libvq/signin/Pkce.h"
#include "libvq/signin/SignInRequest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The pieces of a browser sign-in that are plain functions of text: the
// PKCE values, what a request to the loopback listener means, what the
// trace may keep of it, and the page the browser is shown.
namespace
{
using vq::SignInRequest::Redirect;
using Kind = Redirect::Kind;

TEST (Pkce, ChallengeOfTheRfc7636ExampleVerifier)
{
    // RFC 7636, Appendix B.
    EXPECT_EQ (vq::Pkce::challengeFor ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
               "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST (Pkce, RandomTokensAreFresh43CharacterBase64Url)
{
    std::set<juce::String> seen;

    for (int i = 0; i < 200; ++i)
    {
        const auto token = vq::Pkce::randomToken();
        ASSERT_EQ (token.length(), 43) << token;
        EXPECT_TRUE (token.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")) << token;
        seen.insert (token);

        // 43 characters hold 258 bits, of which the last two are padding:
        // the text decodes back to exactly 32 bytes.
        juce::MemoryOutputStream decoded;
        const auto standard = token.replaceCharacter ('-', '+').replaceCharacter ('_', '/') + "=";
        ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, standard));
        EXPECT_EQ (decoded.getDataSize(), 32u);
    }

    EXPECT_EQ (seen.size(), 200u);
}

// Requests as they reach the listener, with the state it waits for.
TEST (SignInRequest, OnlyTheRedirectWithItsStateIsTaken)
{
    const juce::String state = "s7Xq-_state";

    struct Case
    {
        const char* line;
        Kind kind;
        const char* code;
        const char* error;
        const char* description;
    };

    const Case cases[] = {
        { "GET /?code=abc&state=s7Xq-_state HTTP/1.1", Kind::code, "abc", "", "" },
        { "GET /?state=s7Xq-_state&code=abc HTTP/1.1", Kind::code, "abc", "", "" },
        { "GET /?code=abc&state=s7Xq-_state#x HTTP/1.1", Kind::code, "abc", "", "" },
        // Values are form-decoded: %2F and %2B are the characters, + a space.
        { "GET /?code=c0de%2F1%2Bx&state=s7Xq-_state HTTP/1.1", Kind::code, "c0de/1+x", "", "" },
        { "GET /?code=a+b&state=s7Xq-_state HTTP/1.1", Kind::code, "a b", "", "" },
        { "GET /?error=access_denied&error_description=User+said+no&state=s7Xq-_state HTTP/1.1",
          Kind::refused, "", "access_denied", "User said no" },
        { "GET /?error=access_denied&error_description=1%2B1&state=s7Xq-_state HTTP/1.1",
          Kind::refused, "", "access_denied", "1+1" },
        { "GET /?error=server_error&state=s7Xq-_state HTTP/1.1", Kind::refused, "", "server_error", "" },
        { "GET /?state=s7Xq-_state HTTP/1.1", Kind::noCode, "", "", "" },
        { "GET /?code=&state=s7Xq-_state HTTP/1.1", Kind::noCode, "", "", "" },
        // Only "code" itself names the code.
        { "GET /?xcode=abc&state=s7Xq-_state HTTP/1.1", Kind::noCode, "", "", "" },
        { "GET /?co%64e=abc&state=s7Xq-_state HTTP/1.1", Kind::noCode, "", "", "" },

        // Not the redirect: the sign-in waits on.
        { "GET /favicon.ico HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&state=guess HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&state= HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&state=s7Xq-_stat HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&state=s7Xq-_statex HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&State=s7Xq-_state HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&xstate=s7Xq-_state HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /callback?code=abc&state=s7Xq-_state HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET //?code=abc&state=s7Xq-_state HTTP/1.1", Kind::notForUs, "", "", "" },
        { "POST /?code=abc&state=s7Xq-_state HTTP/1.1", Kind::notForUs, "", "", "" },
        { "get /?code=abc&state=s7Xq-_state HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET  /?code=abc&state=s7Xq-_state HTTP/1.1", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&state=s7Xq-_state HTTP/1.1 extra", Kind::notForUs, "", "", "" },
        { "GET /?code=abc&state=s7Xq-_state", Kind::notForUs, "", "", "" },
        { "", Kind::notForUs, "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto redirect = vq::SignInRequest::parseRedirect (c.line, state);
        EXPECT_EQ (redirect.kind, c.kind);

        if (c.kind == Kind::notForUs)
            continue;

        EXPECT_EQ (redirect.code, juce::String (c.code));
        EXPECT_EQ (redirect.error, juce::String (c.error));
        EXPECT_EQ (redirect.description, juce::String (c.description));
    }

    // Without a state of its own the listener takes nothing.
    EXPECT_EQ (vq::SignInRequest::parseRedirect ("GET /?code=abc&state= HTTP/1.1", {}).kind, Kind::notForUs);
}

TEST (SignInRequest, RedactedLineKeepsNoValue)
{
    const std::pair<const char*, const char*> cases[] = {
        { "GET /?code=SECRETCODE&state=SECRETSTATE HTTP/1.1", "GET /?code=*&state=*" },
        { "GET /?error=access_denied&error_description=User+said+no HTTP/1.1", "GET /?error=*&error_description=*" },
        { "GET /favicon.ico HTTP/1.1", "GET /favicon.ico" },
        { "GET /?flag&code=SECRETCODE#frag HTTP/1.1", "GET /?flag=*&code=*" },
        { "GET  /?code=SECRETCODE HTTP/1.1", "GET " },
        { "VQ-PROBE", "VQ-PROBE" },
        { "", "" },
    };

    for (const auto& [line, expected] : cases)
        EXPECT_EQ (vq::SignInRequest::redact (line), juce::String (expected)) << line;
}

TEST (SignInRequest, PageShowsTheMessageAsTextAndCountsBytes)
{
    const juce::String messages[] = {
        "You have been signed in",
        "The login server refused the sign-in: access_denied: a <b>bold</b> & \"quoted\" (redirect port 49152)",
        juce::String::fromUTF8 ("Anmeldung fehlgeschlagen: \xc3\xa9t\xc3\xa9 \xe2\x9c\x93"),
    };

    for (const auto& message : messages)
    {
        SCOPED_TRACE (message);
        const auto page = vq::SignInRequest::resultPage (message);

        // The message sits in its paragraph with the markup characters as
        // references, and nothing of it is markup.
        const auto escaped = message.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
        EXPECT_TRUE (page.contains ("text-align: center;\">" + escaped + "</p>"));
        EXPECT_FALSE (page.contains ("<b>"));
        EXPECT_TRUE (page.contains ("This tab can be closed"));

        const auto response = vq::SignInRequest::responseText ("HTTP/1.1 200 OK", page);
        const std::string bytes (response.toRawUTF8(), response.getNumBytesAsUTF8());
        const auto headerEnd = bytes.find ("\r\n\r\n");
        ASSERT_NE (headerEnd, std::string::npos);

        const auto header = juce::String (bytes.substr (0, headerEnd));
        const auto bodyBytes = bytes.size() - headerEnd - 4;
        EXPECT_EQ (header, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                               + juce::String ((juce::int64) bodyBytes) + "\r\nConnection: close");
        EXPECT_EQ (juce::String::fromUTF8 (bytes.data() + headerEnd + 4, (int) bodyBytes), page);
    }

    EXPECT_EQ (vq::SignInRequest::responseText ("HTTP/1.1 404 Not Found", {}),
               "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}
} // namespace

// The default build names no logo and no icon: the page has no image box
// and no icon link, and no margin that would make it scroll.
TEST (SignInRequest, APageWithoutConfiguredImagesHasNoImageAndNoMargin)
{
    const auto page = vq::SignInRequest::resultPage ("You have been signed in");
    EXPECT_FALSE (page.contains ("<img"));
    EXPECT_FALSE (page.contains ("rel=\"icon\""));
    EXPECT_FALSE (page.contains ("margin-left"));
    EXPECT_TRUE (page.contains ("<body style=\"margin: 0;"));
    EXPECT_TRUE (page.contains ("width: 100vw; height: 100vh"));
    EXPECT_TRUE (page.contains (">You have been signed in</p>"));
}
