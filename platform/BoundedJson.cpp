/*
 * Guards JUCE's JSON parser and number reader by measuring text before they see it. A Scanner
 * walks the text once, with NumberToken taking each number apart, and ends in one of three ways:
 * refused, fit to pass as it stands, or rewritten with the risky numbers respelled. Only then does
 * the parser run, and its result goes through the surrogate joining when the source held such
 * escapes. That order matters, because both the parser and the joining recurse and rely on the
 * depth already being limited. Reading a single number skips the Scanner but shares NumberToken.
 * Nothing is kept between calls.
 */
#include "platform/BoundedJson.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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
    // The usual text has no halves and is handed back without building a copy.
    if (! hasSurrogates (text))
        return text;

    juce::MemoryOutputStream out;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        // At the end of the text *p is the terminating zero, so a trailing high half is not paired
        // and falls to the next branch. For d83d de00 the sum is 0x10000 + (0x3d << 10) + 0x200 =
        // 0x1f600.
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

        // Names that differ only in their lone halves become the same name here, and the later
        // value then replaces the earlier one.
        for (const auto& property : object->getProperties())
            result.getDynamicObject()->setProperty (joinSurrogates (property.name.toString()), withSurrogatesJoined (property.value));

        return result;
    }

    return value;
}

//==============================================================================
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The digits of a run with its leading zeros dropped.
std::string_view significant (const char* begin, const char* end) noexcept
{
    // A run of zeros, or an empty run, gives an empty view. The end is tested before the character
    // is read, so the null pointers of an absent exponent are never followed.
    while (begin != end && *begin == '0')
        ++begin;

    return { begin, (size_t) (end - begin) };
}

// One number as the text has it: -?digits(.digits)?([eE][+-]?digits)?
struct NumberToken
{
    const char* begin;
    const char* end;
    bool negative = false;
    std::string_view integerDigits, fractionDigits, exponentDigits;
    bool negativeExponent = false;

    explicit NumberToken (const char* start) : begin (start)
    {
        auto* p = start;

        if (*p == '-')
        {
            negative = true;
            ++p;
        }

        auto* run = p;
        while (isDigit (*p))
            ++p;
        integerDigits = { run, (size_t) (p - run) };

        if (*p == '.')
        {
            run = ++p;
            while (isDigit (*p))
                ++p;
            fractionDigits = { run, (size_t) (p - run) };
        }

        if (*p == 'e' || *p == 'E')
        {
            auto* mark = p++;

            if (*p == '+' || *p == '-')
                negativeExponent = *p++ == '-';

            run = p;
            while (isDigit (*p))
                ++p;

            // "1.5e+" therefore yields the token "1.5". After "1e-" negativeExponent stays true,
            // which has no effect because the exponent digits are empty and count as 0.
            if (p == run)
                p = mark; // no exponent after all; the parser stops at the 'e' too
            else
                exponentDigits = { run, (size_t) (p - run) };
        }

        end = p;
    }

    // JUCE reads the integer digits into an int64 with no overflow check,
    // and the exponent digits into an int.
    bool overflowsJuce() const noexcept
    {
        static constexpr std::string_view int64Max = "9223372036854775807";
        const auto integer = significant (integerDigits.data(), integerDigits.data() + integerDigits.size());
        const auto exponent = significant (exponentDigits.data(), exponentDigits.data() + exponentDigits.size());

        // With equal lengths and no leading zeros, comparing as text is comparing by value:
        // 9223372036854775808 is over the limit by one. An exponent may have four significant
        // digits, so 9999 passes and 10000 does not. Fraction digits play no part.
        return integer.size() > int64Max.size()
            || (integer.size() == int64Max.size() && integer > int64Max)
            || exponent.size() > 4;
    }

    // The same number as d.ddde[-]x: one digit before the point and an
    // exponent clamped where doubles end anyway, up to 18 significant digits.
    std::string normalised() const
    {
        std::string digits (integerDigits);
        digits.append (fractionDigits);

        const auto first = digits.find_first_not_of ('0');
        std::string text (negative ? "-" : "");

        // Zero has no first significant digit to build on, so it is settled here; its sign is
        // kept.
        if (first == std::string::npos)
            return text + "0.0";

        // The power of ten of the first significant digit.
        long long power = (long long) integerDigits.size() - 1 - (long long) first;

        long long exponent = 0;
        // Capping at every digit keeps the sum from overflowing however long the exponent is.
        for (const auto c : exponentDigits)
            exponent = std::min (exponent * 10 + (c - '0'), 1000000LL);

        power = std::clamp (power + (negativeExponent ? -exponent : exponent), -9999LL, 9999LL);

        // Digits after the eighteenth are cut off, not rounded; their weight is already in the
        // power. 12345678901234567890 becomes 1.23456789012345678e19.
        const auto mantissa = digits.substr (first, 18);
        text += mantissa[0];
        text += '.';
        text += mantissa.size() > 1 ? mantissa.substr (1) : std::string ("0");
        text += 'e';
        text += std::to_string (power);
        return text;
    }
};

// The flat measuring walk over a text on its way to JUCE's parser.
class Scanner
{
public:
    enum Outcome
    {
        refused,
        // Only the limits have been checked at this point; the syntax may still be wrong, and the
        // parser is left to find that.
        asItStands,
        rewritten
    };

    // The text is not copied and must stay alive for as long as the Scanner. One object serves one
    // scan, since the counts are not reset.
    Scanner (const char* textToScan, int depthLimit) : text (textToScan), limit (depthLimit) {}

    // `out` receives the rewritten text when the outcome says so.
    Outcome scan (std::string& out)
    {
        // Everything before this point is already in `out`. For [1, 1e99999] the number adds "[1,
        // " and "1.0e9999", and finish adds the "]".
        const char* copiedUpTo = text;
        bool rewrote = false;

        for (auto* p = text; *p != 0; ++p)
        {
            switch (*p)
            {
                case '"':
                case '\'':
                {
                    const auto quote = *p;
                    auto* begin = ++p;

                    while (*p != 0 && *p != quote)
                    {
                        // An escaped character is skipped together with its backslash, so \" does
                        // not close the string. A backslash just before the terminator is not
                        // paired, which keeps p from passing the end.
                        if (*p == '\\' && p[1] != 0)
                            ++p;

                        ++p;
                    }

                    // An unterminated string is an error the parser reports.
                    if (*p == 0)
                        return rewrote ? finish (out, copiedUpTo) : asItStands;

                    auto* after = p + 1;
                    while (isSpace (*after))
                        ++after;

                    // A string followed by a colon is taken as a member name, whatever surrounds
                    // it.
                    if (*after == ':')
                    {
                        // Names are compared as spelled in the source, escapes undecoded, and a
                        // name repeated in many objects counts once.
                        keys.emplace (begin, (size_t) (p - begin));

                        if ((int) keys.size() > maxDistinctKeys)
                            return refused;
                    }

                    break;
                }

                case '[':
                case '{':
                    // Tested before the push, so a limit of 64 admits 64 open levels and refuses
                    // the next. Each opener also adds one to the values, as each comma does below.
                    if ((int) open.size() >= limit || ++values > maxValues)
                        return refused;

                    open.push_back ({ *p, 0 });
                    break;

                case ']':
                case '}':
                    // A stray closer is a syntax error the parser reports; it
                    // must not buy extra depth for what follows.
                    if (! open.empty())
                        open.pop_back();
                    break;

                case ',':
                    if (++values > maxValues)
                        return refused;

                    if (! open.empty())
                    {
                        auto& container = open.back();

                        // n commas separate n + 1 members.
                        if (++container.commas >= (container.kind == '{' ? maxKeysPerObject : maxElementsPerArray))
                            return refused;
                    }
                    break;

                case '-':
                    // The sign is not consumed here: the case below starts its token at the '-',
                    // so a rewritten number keeps it.
                    if (! isDigit (p[1]))
                        return refused;
                    [[fallthrough]];

                case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9':
                {
                    const NumberToken number (p);

                    if (number.overflowsJuce())
                    {
                        out.append (copiedUpTo, number.begin);
                        out.append (number.normalised());
                        copiedUpTo = number.end;
                        rewrote = true;
                    }

                    // The loop's own ++p then lands on the first character after the number. The
                    // token holds at least one digit, so the walk moves forward.
                    p = number.end - 1;
                    break;
                }

                default:
                    break;
            }
        }

        return rewrote ? finish (out, copiedUpTo) : asItStands;
    }

private:
    Outcome finish (std::string& out, const char* copiedUpTo) const
    {
        out.append (copiedUpTo);
        return rewritten;
    }

    struct Container
    {
        char kind;
        int commas;
    };

    const char* const text;
    const int limit;
    int values = 0;
    std::vector<Container> open;
    std::unordered_set<std::string_view> keys;
};
} // namespace

bool isSafeToParse (const juce::String& text, int limit)
{
    std::string rewritten;
    // A text that would need rewriting gives false too, and the rewritten form is dropped.
    return Scanner (text.toRawUTF8(), limit).scan (rewritten) == Scanner::asItStands;
}

juce::var parse (const juce::String& text, int limit)
{
    std::string rewritten;
    const auto outcome = Scanner (text.toRawUTF8(), limit).scan (rewritten);

    if (outcome == Scanner::refused)
        return {};

    const auto parsed = outcome == Scanner::asItStands ? juce::JSON::parse (text)
                                                       : juce::JSON::parse (juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size()));

    // Only an escaped surrogate can produce one; most texts have none.
    if (text.containsIgnoreCase ("\\ud"))
        return withSurrogatesJoined (parsed);

    return parsed;
}

double readNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    std::string token;

    // A plus sign is skipped and only a minus is kept, because NumberToken knows no leading plus.
    if (*p == '-' || *p == '+')
        if (p.getAndAdvance() == '-')
            token = "-";

    // ".5" reads as 0.5, as JUCE has it.
    if (*p == '.')
        token += '0';

    if (! isDigit ((char) *p) && (token.empty() || token.back() != '0'))
        return text.getDoubleValue(); // no digits: "inf", "nan" or nothing, which JUCE reads safely

    // The number's own characters are ASCII; anything after them ends it.
    for (; (*p >= '0' && *p <= 'z') || *p == '.' || *p == '+' || *p == '-'; ++p)
        token += (char) *p;

    const NumberToken number (token.c_str());
    const auto safe = number.overflowsJuce() ? number.normalised() : std::string (number.begin, number.end);
    // The reader advances the pointer it is given, so it needs a named variable, and `safe` must
    // live until the reading is done.
    auto reader = juce::CharPointer_ASCII (safe.c_str());
    return juce::CharacterFunctions::readDoubleValue (reader);
}

bool readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    return RegularFile::readAll (file, maxBytes, data);
}

juce::var parseFile (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock data;

    if (! readFile (file, maxBytes, data))
        return {};

    // The size is passed as an int, so maxBytes must stay within that range.
    return parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}
} // namespace BoundedJson
