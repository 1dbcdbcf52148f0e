/*
 * Turns a host's bytes into text, choosing the encoding by whether they are valid UTF-8, and feeds
 * that text to the JSON parser.
 */
#include "libvq/assistant/HostText.h"

#include "libvq/api/ServiceJson.h"

#include <cstring>

namespace vq
{
juce::String readHostText (const char* text)
{
    if (text == nullptr)
        return {};

    const auto bytes = std::strlen (text);

    if (juce::CharPointer_UTF8::isValidString (text, (int) juce::jmin (bytes, (size_t) std::numeric_limits<int>::max())))
        return juce::String::fromUTF8 (text, (int) bytes);

    juce::String result;
    // Bytes from 128 up take two bytes each in UTF-8, so double the input is enough.
    result.preallocateBytes (bytes * 2);

    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
        result += juce::String::charToString ((juce::juce_wchar) *p);

    return result;
}

juce::var parseHostJson (const char* text)
{
    if (text == nullptr)
        return {};

    return parseServiceJson (readHostText (text));
}
} // namespace vq
