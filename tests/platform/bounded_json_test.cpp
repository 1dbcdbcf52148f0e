#include "support/JsonValues.h"
#include "support/TempFolder.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
