#include "libvq/signin/Session.h"
#include "libvq/LibvqTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using vqtest::base64Url;
using vqtest::makeToken;

juce::String sessionText (const juce::var& idToken, const juce::var& accessToken, const juce::var& refreshToken,
                          const juce::String& rest = {})
{
    auto* object = new juce::DynamicObject();

    for (auto [key, value] : { std::pair<const char*, juce::var> { "id_token", idToken },
                               { "access_token", accessToken }, { "refresh_token", refreshToken } })
        if (! value.isUndefined())
            object->setProperty (key, value);

    auto text = juce::JSON::toString (juce::var (object), true);
    return rest.isEmpty() ? text : text.dropLastCharacters (1) + ", " + rest + "}";
}

const juce::String token = makeToken (R"({"sub":"7"})");
const juce::var missing = juce::var::undefined();
} // namespace

TEST (Session, ParserMessagesInTheirOrder)
{
    struct Case { const char* what; juce::String text; const char* error; };

    const Case cases[] = {
        { "does not parse", "{\"id_token\": ", "not a JSON object" },
        { "an array", "[1, 2]", "not a JSON object" },
        { "a string", "\"session\"", "not a JSON object" },
        { "empty", "", "not a JSON object" },
        { "nested too deep", juce::String::repeatedString ("[", 300), "not a JSON object" },
        { "no id token", sessionText (missing, "a", "r"), "missing id_token" },
        { "id token a number", sessionText (5, "a", "r"), "missing id_token" },
        { "access token a number", sessionText (token, 12, "r"), "missing access_token" },
        { "refresh token empty", sessionText (token, "a", ""), "missing refresh_token" },
        { "access and refresh both wrong", sessionText (token, "", 3), "missing access_token" },
        { "all three wrong", sessionText ("", juce::var(), missing), "missing id_token" },
        { "four pieces", sessionText (token + ".x", "a", "r"), "id_token is not a JWT" },
        { "one piece", sessionText ("abcdef", "a", "r"), "id_token is not a JWT" },
        { "payload of length 5", sessionText ("aaaa.abcde.sig", "a", "r"), "id_token does not decode" },
        { "payload with a character outside the alphabet", sessionText ("aaaa.ab$d.sig", "a", "r"), "id_token does not decode" },
        { "payload with padding too early", sessionText ("aaaa.a===.sig", "a", "r"), "id_token does not decode" },
    };

    for (const auto& c : cases)
    {
        juce::String error = "untouched";
        EXPECT_EQ (vq::Session::tryParse (c.text, error), nullptr) << c.what;
        EXPECT_EQ (error, juce::String (c.error)) << c.what << ": " << c.text;
    }
}

TEST (Session, AcceptedSessions)
{
    const auto before = juce::Time::currentTimeMillis() / 1000;

    struct Case
    {
        const char* what;
        juce::String text;
        juce::String userName;
        int expiresIn;
        juce::String tokenType;
        juce::int64 issuedOn; // -1: the time of parsing
    };

    const Case cases[] = {
        { "a token answer: issued when parsed", sessionText (token, "a", "r", R"("token_type": "Bearer", "expires_in": 3600)"), "", 3600, "Bearer", -1 },
        { "a session file: issued as stored", sessionText (token, "a", "r", R"("issued_on": 1700000000123)"), "", 0, "", 1700000000123 },
        { "the user name claim", sessionText (makeToken (R"({"cognito:username":"ada-42","sub":"x"})"), "a", "r"), "ada-42", 0, "", -1 },
        { "a numeric user name", sessionText (makeToken (R"({"cognito:username":1234})"), "a", "r"), "1234", 0, "", -1 },
        { "two adjacent dots: empty payload", sessionText ("header..sig", "a", "r"), "", 0, "", -1 },
        { "payload that is not JSON", sessionText ("h." + base64Url ("not json") + ".s", "a", "r"), "", 0, "", -1 },
        { "payload that is an array", sessionText ("h." + base64Url ("[1]") + ".s", "a", "r"), "", 0, "", -1 },
        { "keys in any order, unknown keys",
          R"({"x": 1, "refresh_token": "r", "issued_on": 5, "access_token": "a", "id_token": ")" + token + "\"}", "", 0, "", 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error = "untouched";
        const auto session = vq::Session::tryParse (c.text, error);
        ASSERT_NE (session, nullptr) << error;
        EXPECT_EQ (error, "untouched");
        EXPECT_EQ (session->userName, c.userName);
        EXPECT_EQ (session->expiresIn, c.expiresIn);
        EXPECT_EQ (session->tokenType, c.tokenType);
        EXPECT_EQ (session->accessToken, "a");
        EXPECT_EQ (session->refreshToken, "r");

        if (c.issuedOn >= 0)
        {
            EXPECT_EQ (session->issuedOn, c.issuedOn);
        }
        else
        {
            EXPECT_GE (session->issuedOn, before);
            EXPECT_LE (session->issuedOn, juce::Time::currentTimeMillis() / 1000);
        }
    }
}

TEST (Session, RfcExamplePayloadGivesAValidSessionWithoutUserName)
{
    // The example token of RFC 7519, section 3.1.
    const juce::String example = "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9"
                                 ".eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ"
                                 ".dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

    const auto payload = vq::base64URLtoJSON (example.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf (".", false, false));
    EXPECT_EQ (payload["iss"].toString(), "joe");
    EXPECT_EQ ((juce::int64) payload["exp"], 1300819380);
    EXPECT_TRUE ((bool) payload["http://example.com/is_root"]);

    juce::String error;
    const auto session = vq::Session::tryParse (sessionText (example, "a", "r"), error);
    ASSERT_NE (session, nullptr) << error;
    EXPECT_EQ (session->userName, "");
}

TEST (Session, Base64UrlAsPythonEncodesIt)
{
    // JSON texts of 12 to 14 bytes and more, so that every remainder occurs;
    // "?" and ">" make Python write "_" and "-".
    const juce::StringArray texts { R"({"a":"??>"})", R"({"a":"??>>"})", R"({"a":"??>>>"})",
                                    R"({"k":"~~~ÿ"})", R"({"u":"Grüße >? ok"})", R"(["?>?>?>"])" };

    juce::StringArray arguments { CORVELL_TEST_PYTHON3, VQ_TEST_SESSION_TOOL, "encode" };
    arguments.addArray (texts);
    const auto output = vqtest::runToEnd (arguments);
    ASSERT_TRUE (output.has_value());

    const auto encodings = juce::JSON::parse (*output);
    ASSERT_EQ (encodings.size(), texts.size());

    juce::String allEncodings;
    juce::Array<int> remainders;

    for (int i = 0; i < encodings.size(); ++i)
    {
        const auto expected = juce::JSON::parse (texts[i]);
        const auto padded = encodings[i]["padded"].toString();
        const auto unpadded = encodings[i]["unpadded"].toString();
        allEncodings << unpadded;
        remainders.addIfNotAlreadyThere (unpadded.length() % 4);

        EXPECT_EQ (juce::JSON::toString (vq::base64URLtoJSON (padded)), juce::JSON::toString (expected)) << padded;
        EXPECT_EQ (juce::JSON::toString (vq::base64URLtoJSON (unpadded)), juce::JSON::toString (expected)) << unpadded;
    }

    EXPECT_TRUE (allEncodings.containsChar ('-') && allEncodings.containsChar ('_')) << allEncodings;
    remainders.sort();
    EXPECT_EQ (remainders, (juce::Array<int> { 0, 2, 3 }));

    // A remainder of 1 is not Base64; empty text is no JSON.
    EXPECT_THROW (vq::base64URLtoJSON ("abcde"), std::runtime_error);
    EXPECT_TRUE (vq::base64URLtoJSON ("").isVoid());
}
