/*
 * Parses a flat property set from null-terminated UTF-8 with one pointer that only moves forward.
 * read() resets the entries and starts a Reader, whose readDocument checks the document's shape
 * and calls the helpers for names, attributes and character references. The consume helpers move
 * the pointer only on a match, so alternatives can be tried in turn, while a mismatch with no
 * alternative left ends the whole read with false. An attribute over its size limit is no such
 * failure: it is marked, and its entry is left out.
 */
#include "platform/PropertiesXml.h"

#include <cstring>
#include <string>
#include <string_view>

namespace PropertiesXml
{
namespace
{
constexpr char valueTag[] = "VALUE";
constexpr char nameAttribute[] = "name";
constexpr char valueAttribute[] = "val";

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameStart (char c) noexcept
{
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and pass undecoded. The cast is
    // needed because a signed char would never reach 0x80.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) a[i])
            != juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) b[i]))
            return false;

    return true;
}

void appendUtf8 (std::string& out, juce::uint32 codePoint)
{
    // Four bytes hold the longest UTF-8 form of a code point up to 0x10ffff, the highest
    // readReference lets through. U+20AC, for example, takes three of them.
    char bytes[4];
    juce::CharPointer_UTF8 writer (bytes);
    const auto size = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) codePoint);
    writer.write ((juce::juce_wchar) codePoint);
    out.append (bytes, size);
}

// An attribute as read: its value decoded, or marked too long to keep.
struct Attribute
{
    std::string value;
    // Tells an empty value from a missing one: an element with val="" is stored, one without val
    // is skipped.
    bool present = false;
    bool tooLong = false;
};

// Borrows the text, which must outlive the reader and end in a null, since that terminator is what
// stops the scans. The pointer is not rewound, so one reader serves one document.
class Reader
{
public:
    explicit Reader (const char* text) : p (text) {}

    bool readDocument (std::string_view rootTag, juce::StringPairArray& entries)
    {
        // A UTF-8 byte order mark may lead; JUCE writes none.
        if (std::strncmp (p, "\xef\xbb\xbf", 3) == 0)
            p += 3;

        skipSpace();

        if (! skipDeclaration())
            return false;

        skipSpace();

        std::string_view name;

        // The root's name must match in case, unlike the VALUE tags below.
        if (! consume ('<') || ! readName (name) || name != rootTag || ! skipAttributes())
            return false;

        if (consume ("/>"))
            return atEnd();

        if (! consume ('>'))
            return false;

        int count = 0;

        for (;;)
        {
            skipSpace();

            // The end tag is tried first, because consume ('<') would take its first character and
            // leave readName facing the slash.
            if (consume ("</"))
                return readName (name) && name == rootTag && (skipSpace(), consume ('>')) && atEnd();

            // Text, comments, declarations, CDATA and instructions all end
            // up here and are refused.
            if (! consume ('<') || ! readName (name) || ! equalsIgnoringAsciiCase (name, valueTag))
                return false;

            Attribute key, value;

            // Skipped and repeated elements count as well, so the 513th element fails the read
            // even if few entries were stored.
            if (! readValueAttributes (key, value) || ++count > maxEntries)
                return false;

            if (consume ("/>"))
            {
            }
            else if (consume ('>'))
            {
                std::string_view closing;
                skipSpace();

                // The end tag must repeat the opening name exactly: value and VALUE are both
                // accepted as tags, but one cannot close the other.
                if (! consume ("</") || ! readName (closing) || closing != name || (skipSpace(), ! consume ('>')))
                    return false;
            }
            else
            {
                return false;
            }

            if (key.present && value.present && ! key.tooLong && ! value.tooLong && ! key.value.empty())
                entries.set (juce::String::fromUTF8 (key.value.data(), (int) key.value.size()),
                             juce::String::fromUTF8 (value.value.data(), (int) value.value.size()));
        }
    }

private:
    void skipSpace() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    bool consume (char c) noexcept
    {
        if (*p != c)
            return false;

        ++p;
        return true;
    }

    bool consume (const char* text) noexcept
    {
        const auto length = std::strlen (text);

        if (std::strncmp (p, text, length) != 0)
            return false;

        p += length;
        return true;
    }

    bool atEnd() noexcept
    {
        skipSpace();
        return *p == 0;
    }

    // "<?xml ...?>" at the head, and no other instruction anywhere.
    bool skipDeclaration() noexcept
    {
        // With no declaration this succeeds, unless some other instruction stands here. The space
        // after "<?xml" matters: "<?xml-stylesheet" is refused.
        if (std::strncmp (p, "<?xml", 5) != 0 || ! isSpace (p[5]))
            return std::strncmp (p, "<?", 2) != 0;

        const auto* end = std::strstr (p, "?>");

        // A '<' before the "?>" means the declaration was never closed and the match belongs to
        // later text. The search starts one past the declaration's own '<'.
        if (end == nullptr || std::memchr (p + 1, '<', (size_t) (end - p - 1)) != nullptr)
            return false;

        p = end + 2;
        return true;
    }

    bool readName (std::string_view& name) noexcept
    {
        const auto* start = p;

        if (! isNameStart (*p))
            return false;

        while (isNameChar (*p))
            ++p;

        // The view points into the text, so nothing is copied.
        name = { start, (size_t) (p - start) };
        return true;
    }

    // Attributes of the root, which carry nothing we keep.
    bool skipAttributes()
    {
        Attribute ignored;
        std::string_view name;

        for (;;)
        {
            // Noted before the space is skipped, since attributes need white space in front of
            // them: a="1"b="2" is refused, while a closing '/' or '>' may follow a value directly.
            const bool spaced = isSpace (*p);
            skipSpace();

            if (*p == '/' || *p == '>')
                return true;

            if (! spaced || ! readName (name) || ! readAttributeValue (ignored, 0))
                return false;
        }
    }

    bool readValueAttributes (Attribute& key, Attribute& value)
    {
        std::string_view name;
        Attribute ignored;

        for (;;)
        {
            const bool spaced = isSpace (*p);
            skipSpace();

            if (*p == '/' || *p == '>')
                return true;

            if (! spaced || ! readName (name))
                return false;

            // Unknown attributes share one throwaway target, which is why the check for repeats
            // leaves it out. That check has to come before readAttributeValue, which resets the
            // target.
            auto* target = name == nameAttribute ? &key : name == valueAttribute ? &value : &ignored;

            // The same attribute twice is no XML.
            if (target->present && target != &ignored)
                return false;

            if (! readAttributeValue (*target, target == &key ? maxNameBytes : target == &value ? maxValueBytes : 0))
                return false;
        }
    }

    // = "text" or = 'text', decoded into the attribute; beyond `limit`
    // bytes the text is still checked but no longer kept.
    bool readAttributeValue (Attribute& attribute, int limit)
    {
        skipSpace();

        if (! consume ('='))
            return false;

        skipSpace();

        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;
        attribute = {};
        attribute.present = true;

        for (;;)
        {
            const auto* run = p;

            // Takes plain bytes as one run. The other kind of quote is plain text here, so
            // val='say "hi"' keeps its double quotes.
            while (*p != 0 && *p != quote && *p != '&' && *p != '<')
                ++p;

            keep (attribute, run, (size_t) (p - run), limit);

            if (*p == quote)
            {
                ++p;
                return true;
            }

            // What remains is a bare '<', which XML forbids in attribute values, or the end of the
            // text.
            if (*p != '&')
                return false;

            ++p;
            juce::uint32 codePoint = 0;

            if (! readReference (codePoint))
                return false;

            std::string encoded;
            appendUtf8 (encoded, codePoint);
            // The decoded character is kept or dropped whole, and its UTF-8 size counts against
            // the limit, not the length of the reference.
            keep (attribute, encoded.data(), encoded.size(), limit);
        }
    }

    static void keep (Attribute& attribute, const char* bytes, size_t size, int limit)
    {
        if (attribute.tooLong)
            return;

        // The limit is inclusive: a name of exactly 256 bytes stays. The mark then holds for the
        // rest of the value, so a short later run cannot pass for the whole.
        if (attribute.value.size() + size > (size_t) limit)
        {
            attribute.tooLong = true;
            attribute.value.clear();
            return;
        }

        attribute.value.append (bytes, size);
    }

    // After '&': a named entity or a numeric reference, up to its ';'.
    bool readReference (juce::uint32& codePoint) noexcept
    {
        // The semicolon is part of each pattern, so "&lt" without one matches nothing and fails at
        // the '#' test.
        static constexpr std::pair<const char*, char> named[] = {
            { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }
        };

        for (const auto& [text, character] : named)
        {
            if (consume (text))
            {
                codePoint = (juce::uint32) character;
                return true;
            }
        }

        if (! consume ('#'))
            return false;

        const bool hex = consume ('x');
        juce::uint64 value = 0;
        int digits = 0;

        for (;; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

            if (digit < 0)
                break;

            // Leading zeros aside, no valid code point needs more digits.
            if (value > 0x10ffff)
                return false;

            // The value is at most 0x10ffff before this step, so it cannot overflow 64 bits.
            // "&#233;" goes through 2, 23 and 233.
            value = value * (hex ? 16 : 10) + (juce::uint64) digit;
            ++digits;
        }

        // Zero is refused because it would end a null-terminated string early, and 0xd800 to
        // 0xdfff because surrogates are not characters by themselves.
        if (digits == 0 || ! consume (';') || value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        codePoint = (juce::uint32) value;
        return true;
    }

    const char* p;
};
} // namespace

bool read (const juce::String& text, const char* rootTag, juce::StringPairArray& entries)
{
    entries.clear();
    // StringPairArray ignores case by default, which would merge "Gain" and "gain" into one entry.
    entries.setIgnoresCase (false);
    return Reader (text.toRawUTF8()).readDocument (rootTag, entries);
}
} // namespace PropertiesXml
