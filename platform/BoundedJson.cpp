#include "platform/BoundedJson.h"

namespace BoundedJson
{
namespace
{
bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
bool isLowSurrogate (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; }

bool hasSurrogates (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); isHighSurrogate (c) || isLowSurrogate (c))
            return true;

    return false;
}

juce::String joinSurrogates (const juce::String& text)
{
    if (! hasSurrogates (text))
        return text;

    juce::MemoryOutputStream out;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (isHighSurrogate (c) && isLowSurrogate (*p))
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
        else if (isHighSurrogate (c) || isLowSurrogate (c))
            c = 0xfffd;

        out.appendUTF8Char (c);
    }

    return out.toUTF8();
}

// Depth is bounded by the scan that came before the parse.
juce::var withSurrogatesJoined (const juce::var& value)
{
    if (value.isString())
        return joinSurrogates (value.toString());

    if (auto* array = value.getArray())
    {
        juce::Array<juce::var> result;
        result.ensureStorageAllocated (array->size());

        for (const auto& element : *array)
            result.add (withSurrogatesJoined (element));

        return result;
    }

    if (auto* object = value.getDynamicObject())
    {
        auto result = juce::var (new juce::DynamicObject());

        for (const auto& property : object->getProperties())
            result.getDynamicObject()->setProperty (joinSurrogates (property.name.toString()), withSurrogatesJoined (property.value));

        return result;
    }

    return value;
}
} // namespace

bool isSafeToParse (const juce::String& text, int limit) noexcept
{
    // The structural characters are all ASCII and UTF-8 continuation bytes
    // never are, so walking bytes is exact.
    int depth = 0;
    char quote = 0;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p[1] == 0)
                    break;

                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }

            continue;
        }

        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                break;

            case '[':
            case '{':
                if (++depth > limit)
                    return false;
                break;

            case '-':
                if (p[1] < '0' || p[1] > '9')
                    return false;
                break;

            case ']':
            case '}':
                // A stray closer is a syntax error the parser reports; it
                // must not buy extra depth for what follows.
                if (depth > 0)
                    --depth;
                break;

            default:
                break;
        }
    }

    return true;
}

juce::var parse (const juce::String& text, int limit)
{
    if (! isSafeToParse (text, limit))
        return {};

    auto result = juce::JSON::parse (text);

    // Only an escaped surrogate can produce one; most texts have none.
    if (text.containsIgnoreCase ("\\ud"))
        return withSurrogatesJoined (result);

    return result;
}

bool readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    // A file already too large is refused without being opened.
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    data.reset();
    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);
    return (juce::int64) data.getSize() <= maxBytes;
}

juce::var parseFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock data;

    if (! readFile (file, maxBytes, data))
        return {};

    return parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}
} // namespace BoundedJson
