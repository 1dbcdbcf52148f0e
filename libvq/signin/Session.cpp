/*
 * Reads a session from JSON text and decodes the payload of its identity token. tryParse checks
 * the text step by step and only then calls the constructor, which parses the text again and fills
 * the fields unchecked. Both paths decode the token through base64URLtoJSON, whose exception
 * becomes an error text in tryParse and an empty user name in the constructor.
 */
#include "libvq/signin/Session.h"

#include "libvq/api/ServiceJson.h"

#include <stdexcept>

namespace vq
{
namespace
{
// At every "."; empty pieces count.
juce::StringArray splitAtDots (const juce::String& text)
{
    return juce::StringArray::fromTokens (text, ".", "");
}

// Knows only the standard alphabet, so "-" and "_" must be replaced beforehand; -1 marks whatever
// lies outside it, "=" included.
int base64Value (juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
    if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
    if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

[[noreturn]] void notBase64()
{
    throw std::runtime_error ("JWT payload is not a valid Base64-encoded string");
}

// The payload is the middle one of three pieces. A wrong count, a failed decode or a missing claim
// gives an empty name, so a session can exist without one.
juce::String userNameOf (const juce::String& idToken)
{
    const auto pieces = splitAtDots (idToken);

    if (pieces.size() != 3)
        return {};

    try
    {
        const auto payload = base64URLtoJSON (pieces[1]);

        if (auto* claims = payload.getDynamicObject(); claims != nullptr && claims->hasProperty ("cognito:username"))
            return claims->getProperty ("cognito:username").toString();
    }
    catch (...)
    {
    }

    return {};
}

juce::int64 issuedOnOf (const juce::var& json)
{
    if (auto* object = json.getDynamicObject(); object != nullptr && object->hasProperty ("issued_on"))
        return (juce::int64) object->getProperty ("issued_on");

    // The clock counts milliseconds, while issuedOn and expiresIn are in seconds.
    return juce::Time::currentTimeMillis() / 1000;
}

bool isNonEmptyText (const juce::var& value)
{
    return value.isString() && value.toString().isNotEmpty();
}
} // namespace

Session::Session (const juce::String& json)
    : Session (parseServiceJson (json), 0)
{
}

// The unused int only tells this overload from the public one. userName is read from the idToken
// member, so idToken must stay declared before it in the struct.
Session::Session (const juce::var& json, int)
    : idToken (json["id_token"].toString()),
      accessToken (json["access_token"].toString()),
      refreshToken (json["refresh_token"].toString()),
      tokenType (json["token_type"].toString()),
      expiresIn ((int) json["expires_in"]),
      issuedOn (issuedOnOf (json)),
      userName (userNameOf (idToken))
{
}

std::shared_ptr<Session> Session::tryParse (const juce::String& json, juce::String& error)
{
    try
    {
        const auto parsed = parseServiceJson (json);

        // (juce::var counts an array as an object too.)
        if (parsed.getDynamicObject() == nullptr)
        {
            error = "not a JSON object";
            return nullptr;
        }

        // The first key that fails names the error; a number or null under a key counts as
        // missing.
        for (auto* key : { "id_token", "access_token", "refresh_token" })
        {
            if (! isNonEmptyText (parsed[key]))
            {
                error = juce::String ("missing ") + key;
                return nullptr;
            }
        }

        const auto pieces = splitAtDots (parsed["id_token"].toString());

        if (pieces.size() != 3)
        {
            error = "id_token is not a JWT";
            return nullptr;
        }

        try
        {
            // Only the throw matters here: a payload that decodes but is not a JSON object passes,
            // and its session has an empty userName.
            base64URLtoJSON (pieces[1]);
        }
        catch (...)
        {
            error = "id_token does not decode";
            return nullptr;
        }

        return std::make_shared<Session> (json);
    }
    catch (const std::bad_alloc&)
    {
        error = "out of memory";
        return nullptr;
    }
}

juce::var base64URLtoJSON (const juce::String& piece)
{
    // Fills the text up to a multiple of four, so the loop below can take four characters at a
    // time without running past the end. Six characters get two "="; five get three, which puts
    // "=" in a group's second place and is refused.
    auto text = piece + juce::String::repeatedString ("=", ((piece.length() + 3) / 4) * 4 - piece.length());
    text = text.replaceCharacter ('_', '/').replaceCharacter ('-', '+');

    juce::MemoryOutputStream bytes;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        juce::juce_wchar group[4];

        for (auto& c : group)
            c = p.getAndAdvance();

        // "=" pads the end of a group; in its first two places it cannot.
        if (group[0] == '=' || group[1] == '=')
            notBase64();

        int values[4] = {};

        for (int i = 0; i < 4; ++i)
        {
            // A padding place keeps the value 0 and adds no bits.
            if (group[i] == '=' && i >= 2)
                continue;

            values[i] = base64Value (group[i]);

            if (values[i] < 0)
                notBase64();
        }

        // Four 6-bit values make 24 bits, or three bytes, less one for each "=". "QUI=" has the
        // values 16, 20, 8 and 0, which give 0x414200; the bytes 0x41 and 0x42 are written, "AB".
        const auto bits = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        bytes.writeByte ((char) (bits >> 16));

        if (group[2] != '=')
            bytes.writeByte ((char) ((bits >> 8) & 0xff));

        if (group[2] != '=' && group[3] != '=')
            bytes.writeByte ((char) (bits & 0xff));
    }

    return parseServiceJson (bytes.toUTF8());
}
} // namespace vq
