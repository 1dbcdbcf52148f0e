#include "support/JsonValues.h"
#include "support/TempFolder.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempFolder;

namespace
{
juce::String nested (int depth, const juce::String& open = "[", const juce::String& close = "]")
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}
} // namespace

TEST (BoundedJson, DepthIsCountedOutsideStringsOnly)
{
    struct Case
    {
        juce::String text;
        bool safe;
    };

    const Case cases[] = {
        { nested (64), true },
        { nested (65), false },
        { "{\"a\": " + nested (63) + "}", true },
        { "{\"a\": " + nested (64) + "}", false },
        { nested (64, "{\"k\":", "}"), true },
        // Siblings do not add up.
        { "[" + nested (63) + ", " + nested (63) + "]", true },
        // Brackets inside strings, escaped quotes and single-quoted strings
        // (which JUCE's parser accepts) are text.
        { "[\"" + juce::String::repeatedString ("[", 100) + "\"]", true },
        { "[\"\\\"" + juce::String::repeatedString ("[", 100) + "\"]", true },
        { "['" + juce::String::repeatedString ("[", 100) + "\"']", true },
        // A quote inside the other kind of string does not end it.
        { "['\"', " + nested (70) + "]", false },
        { "[\"'\", " + nested (70) + "]", false },
        // An escaped backslash ends before the quote.
        { "[\"\\\\\", " + nested (70) + "]", false },
        // Stray closers do not buy depth.
        { "]]]]]]]]" + nested (65), false },
        // A minus sign must start a number; JUCE would swallow the next
        // character whatever it is, quotes and brackets included.
        { "[-1, -0.5, 1e-5, -2E-3]", true },
        { "[-\"x\", " + nested (70) + "]", false },
        { juce::String::repeatedString ("[-],", 100), false },
        { "[- 1]", false },
        { "", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BoundedJson::isSafeToParse (c.text), c.safe) << c.text.substring (0, 120);
}

TEST (BoundedJson, ParseRefusesWhatIsUnsafeAndParsesTheRest)
{
    EXPECT_TRUE (BoundedJson::parse (nested (65)).isVoid());
    EXPECT_TRUE (BoundedJson::parse (nested (1000000)).isVoid());
    EXPECT_TRUE (BoundedJson::parse (nested (1000000, "{\"a\":", "}")).isVoid());
    EXPECT_TRUE (BoundedJson::parse ("not json").isVoid());

    const auto value = BoundedJson::parse (R"({"a": [1, "x]"], "b": 'single'})");
    ASSERT_TRUE (value.isObject());
    EXPECT_EQ ((int) value["a"][0], 1);
    EXPECT_EQ (value["a"][1].toString(), "x]");

    auto deepest = BoundedJson::parse (nested (64));
    for (int level = 1; level < 64; ++level)
    {
        ASSERT_TRUE (deepest.isArray()) << level;
        const juce::var inner = deepest[0]; // copied before the outer array goes
        deepest = inner;
    }
    EXPECT_TRUE (deepest.isArray());
}

TEST (BoundedJson, EscapedSurrogatePairsBecomeOneCharacter)
{
    const auto value = BoundedJson::parse (R"(["\ud83d\ude00 keys", "\uD83C\uDFB9", "lone \ud83d", "\ude00", {"\ud83c\udfb9": [ "\ud83d\ude00" ]}])");
    ASSERT_TRUE (value.isArray());

    const juce::String grin (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80"));
    const juce::String keys (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9"));
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    EXPECT_EQ (value[0].toString(), grin + " keys");
    EXPECT_EQ (value[1].toString(), keys);
    EXPECT_EQ (value[2].toString(), "lone " + replacement);
    EXPECT_EQ (value[3].toString(), replacement);
    ASSERT_NE (value[4].getDynamicObject(), nullptr);
    EXPECT_EQ (value[4].getDynamicObject()->getProperties().getName (0).toString(), keys);
    EXPECT_EQ (value[4][juce::Identifier (keys)][0].toString(), grin);

    // And what the writer makes of it reads back the same.
    EXPECT_EQ (BoundedJson::parse (JsonWriter::toText (value, false))[0].toString(), grin + " keys");
}

TEST (BoundedJson, FilesAreReadUpToTheirLimit)
{
    TempFolder folder;
    const auto file = folder.write ("a.json", R"({"k": "0123456789"})"); // 19 bytes

    EXPECT_TRUE (BoundedJson::parseFile (file, 19).isObject());
    EXPECT_TRUE (BoundedJson::parseFile (file, 18).isVoid());
    EXPECT_TRUE (BoundedJson::parseFile (folder.child ("missing.json"), 100).isVoid());
    EXPECT_TRUE (BoundedJson::parseFile (folder.get(), 100).isVoid());
}

// A named pipe where a file should be: opening it the usual way waits for a
// writer for ever. It counts as missing, at once.
TEST (BoundedJson, ANamedPipeIsNoFile)
{
    TempFolder folder;
    const auto pipe = folder.child ("pipe.json");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    juce::MemoryBlock data;
    EXPECT_FALSE (BoundedJson::readFile (pipe, 1000, data));
    EXPECT_TRUE (BoundedJson::parseFile (pipe, 1000).isVoid());

    // A link to a regular file is followed; a link to the pipe is not.
    const auto real = folder.write ("real.json", "[1]");
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), folder.child ("toReal.json").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (pipe.getFullPathName().toRawUTF8(), folder.child ("toPipe.json").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (BoundedJson::parseFile (folder.child ("toReal.json"), 1000).size(), 1);
    EXPECT_TRUE (BoundedJson::parseFile (folder.child ("toPipe.json"), 1000).isVoid());
}

// JUCE's parser reads an integer into a signed 64-bit value with no overflow
// check and a number's exponent into an int: such numbers reach it rewritten
// and read as the double they are; everything JUCE reads safely is left as
// it stands (an int64 stays an int64).
TEST (BoundedJson, NumbersJuceWouldOverflowOnReadAsDoubles)
{
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* number;
        double expected;
        bool untouched;
    };

    const Case cases[] = {
        { "9223372036854775807", 9223372036854775807.0, true },
        { "-9223372036854775807", -9223372036854775807.0, true },
        { "000000000000000000000000000001", 1.0, true },
        { "9223372036854775808", 9223372036854775808.0, false },
        { "-9223372036854775808", -9223372036854775808.0, false },
        { "123456789012345678901234567890", 1.2345678901234568e29, false },
        { "12345678901234567890.5e-10", 1234567890.1234567, false },
        { "1e99999999999", inf, false },
        { "-1e+99999999999", -inf, false },
        { "1e-99999999999", 0.0, false },
        { "0.000001e00000000000000000003", 0.001, true },
        { "0e99999999999", 0.0, false },
        { "2.5e1000", inf, true },
    };

    for (const auto& c : cases)
    {
        const auto text = "[" + juce::String (c.number) + ", 1]";
        EXPECT_EQ (BoundedJson::isSafeToParse (text), c.untouched) << c.number;

        const auto value = BoundedJson::parse (text);
        ASSERT_TRUE (value.isArray()) << c.number;
        EXPECT_EQ (value.size(), 2) << c.number;

        if (std::isinf (c.expected))
            EXPECT_EQ ((double) value[0], c.expected) << c.number;
        else
            EXPECT_NEAR ((double) value[0], c.expected, std::abs (c.expected) * 1.0e-15) << c.number;
    }

    EXPECT_TRUE (BoundedJson::parse ("[9223372036854775807]")[0].isInt64());
    EXPECT_TRUE (BoundedJson::parse ("[12345678901234567890]")[0].isDouble());

    // Inside strings nothing is rewritten; around them nothing moves.
    const auto mixed = BoundedJson::parse (R"({"a": "12345678901234567890", "b": 12345678901234567890, "c": [-1e-99999999999]})");
    EXPECT_EQ (mixed["a"].toString(), "12345678901234567890");
    EXPECT_DOUBLE_EQ ((double) mixed["b"], 1.2345678901234567e19);
    EXPECT_EQ ((double) mixed["c"][0], 0.0);
}

// Text read as a number (a state record may hold "0.5" where a number
// belongs) reads as JUCE reads it, but an exponent of any length is safe.
TEST (BoundedJson, TextReadsAsANumberSafely)
{
    for (const char* plain : { "0.5", " -3.25e2x", "+7", ".5", "-.25", "12abc", "1e5", "  42  ", "", "abc", "1e", "-", "inf", "-inf" })
        EXPECT_EQ (BoundedJson::readNumber (plain), juce::String (plain).getDoubleValue()) << plain;

    EXPECT_TRUE (std::isnan (BoundedJson::readNumber ("nan")));
    EXPECT_EQ (BoundedJson::readNumber ("1e99999999999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ (BoundedJson::readNumber ("-1e99999999999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ (BoundedJson::readNumber ("5e-99999999999"), 0.0);
    EXPECT_DOUBLE_EQ (BoundedJson::readNumber ("123456789012345678901234567890"), 1.2345678901234568e29);
}

// JUCE builds an object by looking every new key up among the ones before
// it and pools every name process-wide: hundreds of thousands of keys took
// minutes. Counts far above anything written here are refused unparsed.
TEST (BoundedJson, KeyAndElementCountsAreBounded)
{
    // Built in streams: a juce::String grown by << copies itself each time.
    const auto objectOf = [] (int keys, const juce::String& prefix)
    {
        juce::MemoryOutputStream text;
        text << "{";
        for (int i = 0; i < keys; ++i)
            text << (i > 0 ? "," : "") << "\"" << prefix << i << "\":" << i;
        text << "}";
        return text.toString();
    };

    const auto arrayOf = [] (int elements, const juce::String& element)
    {
        juce::MemoryOutputStream text;
        text << "[";
        for (int i = 0; i < elements; ++i)
            text << (i > 0 ? "," : "") << element;
        text << "]";
        return text.toString();
    };

    EXPECT_TRUE (BoundedJson::parse (objectOf (BoundedJson::maxKeysPerObject, "k")).isObject());
    EXPECT_TRUE (BoundedJson::parse (objectOf (BoundedJson::maxKeysPerObject + 1, "k")).isVoid());
    EXPECT_TRUE (BoundedJson::parse (objectOf (300000, "k")).isVoid());
    EXPECT_FALSE (BoundedJson::isSafeToParse (objectOf (BoundedJson::maxKeysPerObject + 1, "k")));

    // Distinct names count over the whole text; the same names in many
    // records (a list from a service) do not add up.
    juce::StringArray manyNames, sameNames;
    for (int i = 0; i < 5; ++i)
        manyNames.add (objectOf (4000, "n" + juce::String (i) + "_"));
    for (int i = 0; i < 2000; ++i)
        sameNames.add (R"({"id": 1, "name": "x", "tags": []})");

    EXPECT_TRUE (BoundedJson::parse ("[" + manyNames.joinIntoString (",") + "]").isVoid());
    EXPECT_EQ (BoundedJson::parse ("[" + sameNames.joinIntoString (",") + "]").size(), 2000);

    EXPECT_EQ (BoundedJson::parse (arrayOf (BoundedJson::maxElementsPerArray, "0")).size(), BoundedJson::maxElementsPerArray);
    EXPECT_TRUE (BoundedJson::parse (arrayOf (BoundedJson::maxElementsPerArray + 1, "0")).isVoid());
    EXPECT_TRUE (BoundedJson::parse (arrayOf (6, arrayOf (BoundedJson::maxValues / 5, "0"))).isVoid());

    // Commas inside strings are text.
    EXPECT_TRUE (BoundedJson::parse ("[\"" + juce::String::repeatedString (",", 300000) + "\"]").isArray());
}

TEST (JsonWriter, BellIsWrittenAsAJsonEscape)
{
    const auto value = testsupport::object ({ { "t", juce::String ("a\a\\a\\\a") } });

    // In: a BEL \ a \ BEL. JUCE's parser and ours agree on the way back.
    EXPECT_EQ (JsonWriter::toText (value, true), R"({"t": "a\u0007\\a\\\u0007"})");
    EXPECT_EQ (juce::JSON::parse (JsonWriter::toText (value, false))["t"].toString(), juce::String ("a\a\\a\\\a"));
    EXPECT_EQ (JsonWriter::toText (testsupport::object ({ { "x", 1 } }), false), "{\r\n  \"x\": 1\r\n}");
}

TEST (JsonWriter, DoublesUseTheShortestExactDigits)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { 5.0, "5.0" },
        { -3.0, "-3.0" },
        { 0.5, "0.5" },
        { 0.05, "0.05" },
        { -0.015625, "-0.015625" },
        { 0.001, "1.0e-3" },
        { 1.5e-7, "1.5e-7" },
        { 123456.789, "123456.789" },
        { 1.0e6, "1.0e6" },
        { -3.25e12, "-3.25e12" },
        { (double) 0.1f, "0.10000000149011612" },
        { 0.1, "0.1" },
        { 2.2250738585072014e-308, "2.2250738585072014e-308" },
        { -4.9e-324, "-0.0" }, // read as zero by JUCE, so written as zero
        { 1.7976931348623157e308, "1.7976931348623157e308" },
        { std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
    };

    for (const auto& [value, expected] : cases)
    {
        EXPECT_EQ (JsonWriter::formatDouble (value), juce::String (expected)) << juce::String (value, 20);

        if (std::isfinite (value))
        {
            const auto back = (double) juce::JSON::parse ("[" + juce::String (expected) + "]")[0];
            EXPECT_EQ (JsonWriter::formatDouble (back), juce::String (expected));

            if (std::abs (value) >= 1.0e-308)
            {
                EXPECT_EQ (back, value) << expected;
            }
        }
    }
}

// Every double written must read back, through JUCE's reader, to exactly
// the same double, and so be written as the same text again: the identity
// hashes of presets are taken over that text.
TEST (JsonWriter, DoublesReadBackExactly)
{
    juce::Random random (1216);

    for (int i = 0; i < 200000; ++i)
    {
        const auto magnitude = std::pow (10.0, random.nextInt ({ -20, 21 }));
        auto value = (random.nextDouble() - 0.5) * magnitude;

        if (i % 2 == 0)
            value = (double) (float) value;

        const auto once = JsonWriter::toText (juce::Array<juce::var> { value }, true);
        const auto back = juce::JSON::parse (once);
        ASSERT_EQ ((double) back[0], value) << once;
        ASSERT_EQ (JsonWriter::toText (back, true), once);
    }
}
