/*
 * Damages a valid JSON text in one of fifteen ways per call of next() and returns the bytes with
 * the name of the damage. The constructor first records where the values after colons lie; many
 * kinds then swap one of them for a text that strains a parser, while others work on raw bytes or
 * build a document of their own. Every choice draws from one random engine, so adding, removing or
 * reordering a draw changes all later cases of a seed. FuzzBudget tells a test loop when to stop,
 * and the two limits bound the time of a restore.
 */
#pragma once

// A seeded generator of hostile variants of a valid JSON document (a saved
// state, a preset file): the kinds of damage and attack a host's project or
// a shared preset folder may carry. The same seed gives the same sequence.
//
// The fuzz tests run a bounded number of cases by default. For a long run:
//     ZESTREL_FUZZ_SECONDS=3600 ZESTREL_FUZZ_SEED=<number> <test executable>
// keeps generating new cases for that long.

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"
#include "platform/ObjectProperties.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
// How long one hostile state may take to restore: the work, in the
// restoring thread's processor time (see ThreadCpuTime.h), and the wait on
// the clock, which a loaded machine stretches many times over but which
// still shows a restore that blocks. The sanitizers slow everything down
// several times over.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
inline constexpr double fuzzRestoreLimitMs = 10000.0;
#else
inline constexpr double fuzzRestoreLimitMs = 1000.0;
#endif
// Comes to 10 seconds, or 100 seconds under the sanitizers.
inline constexpr double fuzzRestoreWaitLimitMs = 10.0 * fuzzRestoreLimitMs;

// The fuzzing budget from the environment: a seed, and either a number of
// cases or, with ZESTREL_FUZZ_SECONDS set, a time.
struct FuzzBudget
{
    std::uint64_t seed = 20240611;
    int cases = 0;
    double seconds = 0.0;

    // Text that is no number reads as 0: the seed becomes 0, and a time of 0 leaves the number of
    // cases in force.
    static FuzzBudget fromEnvironment (int defaultCases)
    {
        FuzzBudget budget;
        budget.cases = defaultCases;

        if (const char* seed = std::getenv ("ZESTREL_FUZZ_SEED"))
            budget.seed = std::strtoull (seed, nullptr, 10);

        if (const char* seconds = std::getenv ("ZESTREL_FUZZ_SECONDS"))
            budget.seconds = std::atof (seconds);

        return budget;
    }

    // Whether case number `index` should run, `start` being when the run began.
    bool more (int index, juce::uint32 start) const
    {
        // A time set here overrides the number of cases. The unsigned subtraction stays right when
        // the millisecond counter wraps to 0 during a run.
        if (seconds > 0.0)
            return juce::Time::getMillisecondCounter() - start < (juce::uint32) (seconds * 1000.0);

        return index < cases;
    }
};

class HostileJson
{
public:
    struct Case
    {
        juce::String kind;
        juce::MemoryBlock bytes;
    };

    // `valid` is the document to damage; `propKey`, when not empty, names a
    // member holding XML text (a saved state's property set) that gets
    // crafted XML of its own. Texts put in grow up to `largestText` bytes
    // (past 16 MiB by default, where a state is refused whole).
    HostileJson (std::uint64_t seed, juce::String validText, juce::String propKey = {}, size_t largestText = (size_t) 17 << 20)
        : random (seed), valid (std::move (validText)), prop (std::move (propKey)), largest (largestText)
    {
        // The ranges are offsets into `valid`, so that text must stay unchanged from here on.
        findScalars();
    }

    Case next()
    {
        // Draws 0 to 14, with 14 reaching the default branch. A new kind needs its own case and a
        // higher count here.
        switch (pick (15))
        {
            case 0: return { "random bytes", randomBytes() };
            // Cuts at a byte, not a character, so a multi-byte character may be split. The extra 1
            // lets the whole text through as well as the empty one.
            case 1: return { "truncated", bytesOf (valid.toStdString().substr (0, pick ((int) valid.getNumBytesAsUTF8() + 1))) };
            case 2: return { "bit flips", bitFlips() };
            case 3: return { "deep nesting", bytesOf (replaceScalar (deepNesting())) };
            case 4: return { "huge number", bytesOf (replaceScalar (hugeNumber())) };
            case 5: return { "huge text", bytesOf (replaceScalar (hugeText())) };
            case 6: return { "wrong type", bytesOf (replaceScalar (wrongType())) };
            case 7: return { "many keys", bytesOf (replaceScalar (manyKeys())) };
            case 8: return { "crafted xml", bytesOf (craftedXml()) };
            case 9: return { "legacy form", bytesOf (legacyForm()) };
            case 10: return { "bad text", bytesOf (replaceScalar (badText())) };
            case 11: return { "duplicate keys", bytesOf (duplicateKeys()) };
            case 12: return { "splice", splice() };
            case 13: return { "crafted trailer", craftedTrailer() };
            default: return { "many mutations", manyMutations() };
        }
    }

    // A trailer as JUCE's VST3 wrapper appends it, claiming `privateSize`
    // bytes of private data, after `body`.
    static juce::MemoryBlock withTrailer (const juce::MemoryBlock& body, std::uint64_t privateSize, const juce::MemoryBlock& privateData = {})
    {
        // The claimed size is written as given and not compared with the private data, which is
        // what lets a caller make it lie. A body of 100 bytes without private data gives 100 + 8 +
        // 8 + 15 = 131 bytes.
        juce::MemoryOutputStream out;
        out.write (body.getData(), body.getSize());
        out.writeInt64 (0);
        out.write (privateData.getData(), privateData.getSize());
        out.writeInt64 ((juce::int64) privateSize);
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    }

private:
    // Gives 0 to count - 1. A count of 1 or less gives 0 without a draw, so callers that index
    // with the result must rule out an empty container themselves.
    int pick (int count) { return count <= 1 ? 0 : (int) (random() % (std::uint64_t) count); }
    bool chance (int percent) { return pick (100) < percent; }

    static juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }
    static juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

    // Byte ranges of the scalar values (not the keys) of the valid text.
    void findScalars()
    {
        const auto text = valid.toStdString();

        // In {"a": 12} the colon is at 4, the space is skipped, and the range 6 to 8 is stored,
        // its end exclusive. A value that opens with a brace or bracket gives an empty range and
        // is left out, but the scan goes on into it and finds the members inside.
        for (size_t i = 0; i + 1 < text.size(); ++i)
        {
            if (text[i] != ':')
                continue;

            auto start = i + 1;
            while (start < text.size() && text[start] == ' ')
                ++start;

            auto end = start;

            if (start < text.size() && text[start] == '"')
            {
                // A backslash skips the character after it, so an escaped quote does not end the
                // text.
                for (end = start + 1; end < text.size() && text[end] != '"'; ++end)
                    if (text[end] == '\\')
                        ++end;

                // Steps past the closing quote, so the range holds both quotes. For an
                // unterminated text this lands beyond the end, and the check below drops it.
                ++end;
            }
            else
            {
                while (end < text.size() && std::string ("-+.0123456789eEtruefalsn").find (text[end]) != std::string::npos)
                    ++end;
            }

            if (end > start && end <= text.size())
                scalars.emplace_back (start, end);
        }
    }

    std::string replaceScalar (const std::string& replacement)
    {
        auto text = valid.toStdString();

        // Without a value to replace, the replacement becomes the whole document.
        if (scalars.empty())
            return replacement;

        const auto [start, end] = scalars[(size_t) pick ((int) scalars.size())];
        // The replacement goes in as it is, so texts must bring their own quotes. With [] for the
        // 12, {"a": 12} becomes {"a": []}.
        return text.substr (0, start) + replacement + text.substr (end);
    }

    std::string repeated (const std::string& part, int count)
    {
        std::string out;
        out.reserve (part.size() * (size_t) count);

        for (int i = 0; i < count; ++i)
            out += part;

        return out;
    }

    juce::MemoryBlock randomBytes()
    {
        juce::MemoryBlock block ((size_t) pick (4096));

        for (size_t i = 0; i < block.getSize(); ++i)
            static_cast<char*> (block.getData())[i] = (char) random();

        // Half of the blocks open like an object, so that a reader which looks at the first byte
        // goes on to the rest.
        if (block.getSize() > 0 && chance (50))
            static_cast<char*> (block.getData())[0] = '{';

        return block;
    }

    juce::MemoryBlock bitFlips()
    {
        auto text = valid.toStdString();

        // Makes 1 to 16 flips of one bit each. Flipping the top bit of an ASCII character leaves
        // invalid UTF-8, and the same bit may be hit twice and so be restored.
        for (int i = 0, flips = 1 + pick (16); i < flips && ! text.empty(); ++i)
            text[(size_t) pick ((int) text.size())] ^= (char) (1 << pick (8));

        return bytesOf (text);
    }

    std::string deepNesting()
    {
        // Either 60 to 79 levels or 1000 to 300999, the latter enough to overflow the stack of a
        // parser that recurses without a limit.
        const int depth = chance (50) ? 60 + pick (20) : 1000 + pick (300000);

        switch (pick (4))
        {
            case 0: return repeated ("[", depth) + repeated ("]", depth);
            case 1: return repeated ("{\"a\":", depth) + "1" + repeated ("}", depth);
            // Valid JSON only one level deep: the brackets stand inside a text, after an escaped
            // quote. It catches a depth count that takes that quote for the end of the text.
            case 2: return "[\"\\\"" + repeated ("[", depth) + "\"]";
            default: return repeated ("[-", depth);
        }
    }

    std::string hugeNumber()
    {
        const auto digits = [this] (int count)
        {
            // The first digit is never 0, because JSON forbids leading zeros and the number would
            // be refused for that instead of its size.
            std::string out (1, (char) ('1' + pick (9)));

            for (int i = 1; i < count; ++i)
                out += (char) ('0' + pick (10));

            return out;
        };

        std::string sign = chance (50) ? "-" : "";

        switch (pick (4))
        {
            // Starts at 19 digits, the length of the largest signed 64-bit integer, so values fall
            // on both sides of that limit and far past it.
            case 0: return sign + digits (19 + pick (2000));
            // The exponent itself has 10 to 49 digits, which can overflow the integer a parser
            // collects it in.
            case 1: return sign + "1e" + (chance (50) ? "-" : "") + digits (10 + pick (40));
            case 2: return sign + digits (25) + "." + digits (30) + "e" + digits (12);
            default: return sign + "0." + std::string ((size_t) pick (5000), '0') + "1";
        }
    }

    std::string hugeText()
    {
        // Mostly large but well inside a state; now and then past 16 MiB.
        const size_t length = chance (3) ? (size_t) 17 << 20 : (size_t) (1 + pick (6)) << (10 + pick (11));
        // The usual lengths run from 1 KiB to 6 << 20, which is 6 MiB. The 2 extra bytes are the
        // quotes, written over the fill on the next line.
        std::string text (std::min (length, largest) + 2, (char) ('a' + pick (26)));
        text.front() = text.back() = '"';
        return text;
    }

    std::string wrongType()
    {
        // 1e308 still fits a double while the last entry does not. The quoted numbers aim at code
        // that converts text to a number after parsing.
        static const char* values[] = { "[]", "{}", "\"text\"", "true", "false", "null", "1e308", "-0", "[1, [2]]",
                                        "{\"k\": []}", "\"1e999\"", "\"nan\"", "\"-inf\"", "1.7976931348623157e309" };
        return values[pick ((int) std::size (values))];
    }

    // Writes one flat object whose random keys may repeat. The default size allows 17825792 / 18 =
    // 990321 keys, more than the 304999 that can be drawn, so the cap matters only for smaller
    // sizes: 1 MiB allows 58254.
    std::string manyKeys()
    {
        // About 18 bytes a key; the text stays within the largest one asked for.
        const int count = std::min (chance (50) ? 1000 + pick (4000) : 5000 + pick (300000), (int) std::min<size_t> (largest / 18, 1 << 30));
        juce::MemoryOutputStream out;
        out << "{";

        for (int i = 0; i < count; ++i)
            out << (i > 0 ? "," : "") << "\"k" << (int) (random() % 1000000000) << "\":" << i;

        out << "}";
        return out.toString().toStdString();
    }

    std::string badText()
    {
        // Covers lone and reversed surrogates, an escaped zero, unknown and short escapes, raw
        // control characters, bytes that are not UTF-8, a code point above U+10FFFF, single quotes
        // and a missing end quote.
        static const char* texts[] = { "\"\\ud800\"", "\"\\udfff\\ud800\"", "\"\\u0000\"", "\"\\x\"", "\"\\u12\"",
                                       "\"a\x01\x02\x1f\"", "\"\xff\xfe\xc0\x80\"", "\"\xf4\x90\x80\x80\"", "'single'", "\"unterminated" };
        return texts[pick ((int) std::size (texts))];
    }

    std::string craftedXml()
    {
        // Includes an entity that refers to itself, which an expander without a limit would follow
        // forever, and character references to a surrogate and to one past the last Unicode code
        // point.
        static const std::string xml[] = {
            "<properties>><?pi?>&#0;<!-- x -->text<!DOCTYPE x>&#x110000;",
            "<a><?x?>b</a>",
            "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>",
            "<properties><VALUE name=\"a\" val=\"&#xD800;\"/></properties>",
            "<properties><VALUE name=\"preset_filters\" val=\"{&quot;prefix&quot;: &quot;../../&quot;, &quot;tags&quot;: [1e999]}\"/></properties>",
            "<properties><![CDATA[x]]></properties>",
            "<properties><VALUE name=\"a\" val=\"1\"><VALUE/></VALUE></properties>",
        };

        std::string text;

        switch (pick (4))
        {
            case 0: text = xml[(size_t) pick ((int) std::size (xml))]; break;
            case 1: text = "<properties><x \"" + repeated ("<a>", 1000 + pick (100000)); break;
            case 2: text = "<properties>" + repeated ("<VALUE name=\"k\" val=\"v\"/>", 100 + pick (5000)) + "</properties>"; break;
            default:
            {
                text = "<properties><VALUE name=\"preset_filters\" val=\"{}\"/><VALUE name=\"x\" val=\"&lt;&amp;&#65;\"/></properties>";

                // Overwrites 1 to 6 characters of well-formed XML with markup characters. The 10
                // in the pick must match the length of the literal it indexes.
                for (int i = 0, flips = 1 + pick (6); i < flips; ++i)
                    text[(size_t) pick ((int) text.size())] = "<>&;\"'?!/="[pick (10)];
            }
        }

        auto document = BoundedJson::parse (valid);

        // Here the XML goes between quotes unescaped. The path below sets it as a property instead
        // and lets JsonWriter write the document, so the XML reaches the code that reads the
        // property.
        if (prop.isEmpty() || ! document.isObject())
            return replaceScalar ("\"" + text + "\"");

        setObjectProperty (document, prop, juce::String (text));
        return JsonWriter::toText (document, chance (50)).toStdString();
    }

    std::string legacyForm()
    {
        // Builds its own flat object and takes nothing from `valid`. Each key has a 70 percent
        // chance, so members are missing in varying combinations.
        juce::MemoryOutputStream out;
        out << "{\"pluginID\": \"zstl\"";

        for (const auto* key : { "gainDB", "mix", "rmsattack", "oversampling", "meters", "intoneon", "sctoneon", "intonemix", "inlvlmid", "plugin_version" })
            if (chance (70))
                out << ", \"" << key << "\": " << juce::String (wrongTypeOrNumber());

        out << "}";
        return out.toString().toStdString();
    }

    std::string wrongTypeOrNumber()
    {
        if (chance (50))
            return wrongType();

        // Runs from -0.5 to 1.499 in steps of 0.001, so about half of the values lie outside 0 to
        // 1.
        return std::to_string ((double) (random() % 2000) / 1000.0 - 0.5);
    }

    std::string duplicateKeys()
    {
        auto text = valid.toStdString();
        const auto brace = text.find ('{');

        if (brace == std::string::npos)
            return text;

        std::string inserted;

        for (const auto* key : { "processor_state", "prop", "preset_name", "midi_mappings", "gainDB", "dawm" })
        {
            if (chance (50))
            {
                inserted.append ("\"").append (key).append ("\": ").append (wrongType()).append (", ");
            }
        }

        // The new members go right after the first brace, ahead of the original ones. Where a key
        // exists already, a reader that keeps the first and one that keeps the last see different
        // values. Each insertion ends in a comma and so counts on a member following it.
        return text.substr (0, brace + 1) + inserted + text.substr (brace + 1);
    }

    juce::MemoryBlock splice()
    {
        const auto text = valid.toStdString();
        std::string out;

        for (int i = 0, parts = 2 + pick (6); i < parts && ! text.empty(); ++i)
        {
            // Pieces may overlap or repeat. With 10 bytes and a start at 7, the length is 0 to 3,
            // so a piece stays inside the text.
            const auto start = (size_t) pick ((int) text.size());
            out += text.substr (start, (size_t) pick ((int) (text.size() - start) + 1));
        }

        return bytesOf (out);
    }

    juce::MemoryBlock craftedTrailer()
    {
        const auto body = bytesOf (valid);
        // Written as signed 64-bit numbers, the first two claims become -1 and the lowest negative
        // value. Others depend on the size of the body or are small enough to match the 0 to 47
        // bytes really added.
        const std::uint64_t sizes[] = { ~std::uint64_t (0), (std::uint64_t) 1 << 63, body.getSize() + 40, body.getSize() + 1,
                                        (std::uint64_t) pick (64), 0x7fffffff };
        juce::MemoryBlock privateData ((size_t) pick (48));

        for (size_t i = 0; i < privateData.getSize(); ++i)
            static_cast<char*> (privateData.getData())[i] = (char) random();

        return withTrailer (body, sizes[pick ((int) std::size (sizes))], privateData);
    }

    juce::MemoryBlock manyMutations()
    {
        auto text = replaceScalar (chance (50) ? hugeNumber() : wrongType());

        // Up to 3 structural characters go in after the replacement, so one case can carry a bad
        // value and broken syntax together.
        for (int i = 0, flips = pick (4); i < flips && ! text.empty(); ++i)
            text.insert ((size_t) pick ((int) text.size()), std::string (1, "[]{},:\"\\-0e"[pick (11)]));

        return bytesOf (text);
    }

    // The standard fixes this engine's sequence, and pick() takes a plain remainder, because the
    // results of the standard distributions differ between libraries.
    std::mt19937_64 random;
    juce::String valid, prop;
    size_t largest;
    // Start and end offsets count UTF-8 bytes, so they fit valid.toStdString() and not character
    // positions in the juce::String.
    std::vector<std::pair<size_t, size_t>> scalars;
};
} // namespace testsupport
