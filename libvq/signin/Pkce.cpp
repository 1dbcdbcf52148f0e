/*
 * Turns 32 kernel-random bytes, or the SHA-256 digest of a verifier, into text through one shared
 * URL-safe Base64 step, so that either can stand in a query unescaped.
 */
#include "libvq/signin/Pkce.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/random.h>

#include <cerrno>

namespace vq::Pkce
{
namespace
{
bool fillRandom (unsigned char* destination, size_t size)
{
    size_t filled = 0;

    while (filled < size)
    {
        // getrandom may give fewer bytes than asked, so each pass asks only for the rest; a call
        // interrupted by a signal is simply repeated.
        const auto got = ::getrandom (destination + filled, size - filled, 0);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        filled += (size_t) got;
    }

    return true;
}
} // namespace

juce::String randomToken()
{
    unsigned char bytes[randomTokenBytes] {};

    if (! fillRandom (bytes, sizeof (bytes)))
        return {};

    auto token = base64Url (bytes, sizeof (bytes));
    juce::zeromem (bytes, sizeof (bytes));
    return token;
}

juce::String challengeFor (const juce::String& verifier)
{
    // The byte count leaves out the terminating zero, which must not enter the digest.
    const auto digest = juce::SHA256 (verifier.toRawUTF8(), verifier.getNumBytesAsUTF8()).getRawData();
    return base64Url (digest.getData(), digest.getSize());
}

juce::String base64Url (const void* data, size_t size)
{
    return juce::Base64::toBase64 (data, size)
        .trimCharactersAtEnd ("=")
        .replaceCharacter ('/', '_')
        .replaceCharacter ('+', '-');
}
} // namespace vq::Pkce
