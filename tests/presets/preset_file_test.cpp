/*
 * Checks how presets are read from disk, built in memory and saved back, working on real files in
 * a temporary folder that each test makes for itself. The readers report a refusal by throwing a
 * std::string, which small helpers turn into a plain value, so a table of file contents can be
 * compared with expected messages. Saving reports failure through its bool result instead, and the
 * tests then look at the bytes, the folder listing or a second read of the file. The tests share
 * one constant hasher and one constant validator for the id "zstl", and don't depend on the order
 * they run in.
 */
#include "PresetTestHelpers.h"
#include "support/JsonValues.h"
#include "support/TempFolder.h"

#include "presets/Preset.h"
#include "presets/PresetIdValidator.h"
#include "presets/PresetSha256Hasher.h"

#include <gtest/gtest.h>

using testsupport::array;
using testsupport::object;
using testsupport::TempFolder;

namespace
{
const Preset::Sha256Hasher hasher;
const Preset::IdValidator validator ("zstl");

// What a reader threw, or "" when it returned a record.
template <typename Reader>
std::string failureOf (Reader reader)
{
    // Only std::string is caught. Any other exception type escapes to GoogleTest and fails the
    // test, so a reader that starts throwing something else can't pass as a refusal.
    try
    {
        reader();
    }
    catch (const std::string& message)
    {
        return message;
    }

    // Success and a thrown empty string look the same to the caller, so a reader's messages must
    // not be empty.
    return {};
}

// The record itself is dropped; only the message counts. Passing nullptr for the validator skips
// the id check, while leaving the argument out uses the shared "zstl" validator.
std::string currentReaderFailure (const juce::File& file, const Preset::Validator* v = &validator)
{
    return failureOf ([&] { Preset::loadFromFile (file, hasher, v, false); });
}

std::string legacyReaderFailure (const juce::File& file, const Preset::Validator* v = &validator)
{
    return failureOf ([&] { Preset::loadFromLegacyFile (file, hasher, v, false); });
}

// The extra members are pasted in as raw JSON text after processor_state, so they must bring their
// own leading comma, as in `, "creator": {}`. The closing brace of the root object is added after
// them.
juce::String minimalPreset (const juce::String& extraMembers = {})
{
    return R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": "zstl", "gainDB": 6})" + extraMembers + "}";
}

// The bytes of a file, as text with CR and LF made visible, so that a
// mismatch in the layout shows where it is.
juce::String visible (const juce::String& text)
{
    // A real line break is kept after the marker, so that a failed comparison of long texts can
    // still be shown line by line.
    return text.replace ("\r", "<CR>").replace ("\n", "<LF>\n");
}
} // namespace

// The rows pin the order of the checks as well as the messages: readable JSON object, version
// present, version exact, state present, id present, id accepted. A file with several faults
// reports the first of them, so moving a check changes what the user is told.
TEST (PresetReaders, CurrentFormatFailuresCarryTheirMessages)
{
    TempFolder folder;

    // The content is written to the file as it stands; an empty expected text means that the file
    // must load.
    struct Case
    {
        const char* content;
        const char* expected;
    };

    // Presence and value are told apart. A file with no preset_version isn't taken for a preset at
    // all, but one with a null, numeric or space-padded version is an unsupported one. Likewise a
    // processor_state that is null or a string counts as present, and the failure is then the
    // missing id inside it. The last row shows that the order of the members doesn't matter.
    const Case cases[] = {
        { "", "not a valid preset file" },
        { "[1, 2]", "not a valid preset file" },
        { "{\"preset_version\": ", "not a valid preset file" },
        { R"({"processor_state": {"plugin_id": "zstl"}})", "not a valid preset file" },
        { R"({"preset_version": "1.0", "processor_state": {"plugin_id": "zstl"}})", "unsupported preset version" },
        { R"({"preset_version": 1, "processor_state": {"plugin_id": "zstl"}})", "unsupported preset version" },
        { R"({"preset_version": "1.0.0 ", "processor_state": {"plugin_id": "zstl"}})", "unsupported preset version" },
        { R"({"preset_version": null, "processor_state": {"plugin_id": "zstl"}})", "unsupported preset version" },
        { R"({"preset_version": "1.0.0"})", "missing processor state" },
        { R"({"preset_version": "1.0.0", "processor_state": "zstl"})", "missing plug-in id field" },
        { R"({"preset_version": "1.0.0", "processor_state": null})", "missing plug-in id field" },
        { R"({"preset_version": "1.0.0", "processor_state": {"pluginID": "zstl"}})", "missing plug-in id field" },
        // The id is read as text, so the number 5 is "5", which is not ours.
        { R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": 5}})", "preset validation failed" },
        { R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": "ZSTL"}})", "preset validation failed" },
        { R"({"processor_state": {"plugin_id": "zstl"}, "preset_version": "1.0.0"})", "" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.write ("case.crv", c.content);
        EXPECT_EQ (currentReaderFailure (file), c.expected) << c.content;
    }

    // A path with nothing behind it and a path that is a folder give the same message as
    // unreadable content, so callers need no separate existence check.
    EXPECT_EQ (currentReaderFailure (folder.child ("missing.crv")), "not a valid preset file");
    EXPECT_EQ (currentReaderFailure (folder.get()), "not a valid preset file");

    // Without a validator any plug-in id is taken.
    const auto foreign = folder.write ("foreign.crv", R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": 5}})");
    EXPECT_EQ (Preset::loadFromFile (foreign, hasher, nullptr, false)->pluginId, "5");
}

// In this format the id sits at the root under "pluginID", and there is no version to check. The
// current format's spelling "plugin_id" isn't accepted in its place, and the id is compared
// without trimming, so "zstl " with a trailing space is refused by the validator.
TEST (PresetReaders, LegacyFormatFailuresCarryTheirMessages)
{
    TempFolder folder;

    struct Case
    {
        const char* content;
        const char* expected;
    };

    const Case cases[] = {
        { "", "not a valid preset file" },
        { "[{\"pluginID\": \"zstl\"}]", "not a valid preset file" },
        { "{\"gain\": 1}", "missing plug-in id field" },
        { "{\"plugin_id\": \"zstl\"}", "missing plug-in id field" },
        { "{\"pluginID\": \"zstl \"}", "preset validation failed" },
        { "{\"pluginID\": \"zstl\", \"gain\": 1}", "" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.write ("case.wick", c.content);
        EXPECT_EQ (legacyReaderFailure (file), c.expected) << c.content;
    }

    EXPECT_EQ (legacyReaderFailure (folder.child ("missing.wick")), "not a valid preset file");
}

TEST (PresetReaders, OversizedOrTooDeeplyNestedFilesAreNotPresets)
{
    TempFolder folder;

    // Just at the limit a file is still read; one byte more and it is not.
    auto padded = [] (juce::int64 size)
    {
        // The pad string is left open here, so the brace that minimalPreset adds lands inside the
        // string as ordinary text. The real end of the string and of the object comes from the two
        // characters `"}` added after the filling, which is why 2 is subtracted from the fill.
        auto text = minimalPreset (R"(, "pad": ")");
        const auto fill = size - text.getNumBytesAsUTF8() - 2;
        return text + juce::String::repeatedString ("x", (int) fill) + "\"}";
    };

    const auto atLimit = folder.write ("at.crv", padded (Preset::maxFileBytes));
    // Confirms the size arithmetic first; without this a wrong fill could let the limit checks
    // pass for a file of another size.
    ASSERT_EQ (atLimit.getSize(), Preset::maxFileBytes);
    EXPECT_EQ (currentReaderFailure (atLimit), "");

    // The text is still well-formed JSON, so the size alone must cause the refusal, in both
    // readers.
    const auto overLimit = folder.write ("over.crv", padded (Preset::maxFileBytes + 1));
    ASSERT_EQ (overLimit.getSize(), Preset::maxFileBytes + 1);
    EXPECT_EQ (currentReaderFailure (overLimit), "not a valid preset file");
    EXPECT_EQ (legacyReaderFailure (overLimit), "not a valid preset file");

    // The root object counts as the first level, so depth - 1 arrays are added. For 64 that is one
    // object and 63 nested arrays, the deepest file still accepted; 65 has 64 arrays and is
    // refused.
    auto nested = [] (int depth)
    {
        return minimalPreset (R"(, "deep": )" + juce::String::repeatedString ("[", depth - 1)
                              + juce::String::repeatedString ("]", depth - 1));
    };

    EXPECT_EQ (currentReaderFailure (folder.write ("deep64.crv", nested (64))), "");
    EXPECT_EQ (currentReaderFailure (folder.write ("deep65.crv", nested (65))), "not a valid preset file");

    // Far deeper than any stack would take if it reached the parser.
    const auto hostile = folder.write ("hostile.wick", "{\"pluginID\": \"zstl\", \"x\": " + juce::String::repeatedString ("[", 500000) + "}");
    // The brackets are never closed, so the text isn't valid JSON either. The point is that the
    // call returns with a message instead of running out of stack.
    EXPECT_EQ (legacyReaderFailure (hostile), "not a valid preset file");
}

// Only some fields are cleaned up. The author and description keep their text, category,
// subcategory and tags are put in title case, and the URL is trimmed and completed. The unknown
// member is ignored rather than refused.
TEST (PresetReaders, CreatorFieldsAreNormalised)
{
    TempFolder folder;

    const auto file = folder.write ("full.crv", minimalPreset (R"(, "creator": {
        "author": "  Ann Example ",
        "author_url": "  example.com/ann?ref=preset#top  ",
        "category": "hip  hop",
        "subcategory": "ROCK",
        "tags": ["EDM", "warm", 42, " lo-fi"],
        "description": "Two\nlines \u00e9"
    }, "unknown": [1, 2])"));

    const auto preset = Preset::loadFromFile (file, hasher, &validator, true);

    EXPECT_EQ (preset->author, "  Ann Example ");
    EXPECT_EQ (preset->authorUrl.toString (false), "http://example.com/ann");
    EXPECT_EQ (preset->authorUrl.getParameterNames(), juce::StringArray ("ref"));
    // Title case changes letters only: the double space stays, and "ROCK" is lowered after its
    // first letter.
    EXPECT_EQ (preset->category, "Hip  Hop");
    EXPECT_EQ (preset->subcategory, "Rock");
    // A tag that isn't text is converted, so 42 becomes "42". The leading space of " lo-fi" is
    // kept, and the hyphen doesn't begin a new word.
    EXPECT_EQ (preset->tags, juce::StringArray ({ "Edm", "Warm", "42", " Lo-fi" }));
    EXPECT_EQ (preset->description, juce::String (juce::CharPointer_UTF8 ("Two\nlines \xc3\xa9")));
    EXPECT_EQ (preset->pluginId, "zstl");
    EXPECT_EQ (preset->file, file);
    EXPECT_FALSE (preset->isLegacy);
    // Comes from the last argument of the load call, not from the file.
    EXPECT_TRUE (preset->isDefault);
    EXPECT_EQ (preset->getFormatVersion(), "1.0.0");
}

TEST (PresetReaders, AuthorUrlAndTagVariants)
{
    TempFolder folder;

    // The creator text is pasted in as a raw JSON value, so it can be of the wrong type on
    // purpose.
    struct Case
    {
        const char* creator; // null: no "creator" member at all
        const char* url;
        juce::StringArray tags;
    };

    const Case cases[] = {
        { nullptr, "", {} },
        { R"({})", "http://", {} },
        { R"({"author_url": ""})", "http://", {} },
        { R"({"author_url": "   "})", "http://", {} },
        { R"({"author_url": "https://secure.example"})", "https://secure.example", {} },
        { R"({"author_url": "HTTP://LOUD.EXAMPLE"})", "http://HTTP://LOUD.EXAMPLE", {} },
        { R"({"author_url": "httpd.example"})", "httpd.example", {} },
        { R"({"tags": "single"})", "http://", {} },
        { R"({"tags": []})", "http://", {} },
        { R"({"tags": [1.5, true]})", "http://", { "1.5", "1" } }, // JUCE's text of true
        { R"("not an object")", "http://", {} },
    };

    for (const auto& c : cases)
    {
        const auto content = c.creator == nullptr ? minimalPreset() : minimalPreset (juce::String (", \"creator\": ") + c.creator);
        const auto preset = Preset::loadFromFile (folder.write ("p.crv", content), hasher, &validator, false);
        // Gives the null row a readable name in failure messages.
        const auto label = c.creator == nullptr ? "no creator" : c.creator;

        EXPECT_EQ (preset->authorUrl.toString (true), c.url) << label;
        EXPECT_EQ (preset->tags, c.tags) << label;
        // None of the rows sets these three fields, so they must stay empty whatever shape the
        // creator has.
        EXPECT_TRUE (preset->author.isEmpty()) << label;
        EXPECT_TRUE (preset->category.isEmpty()) << label;
        EXPECT_TRUE (preset->description.isEmpty()) << label;
    }
}

TEST (PresetReaders, ReadersIgnoreTheExtensionAndFallBackInOrder)
{
    TempFolder folder;

    // The callers' order: current reader, then legacy reader, else skip.
    auto read = [] (const juce::File& file) -> std::shared_ptr<Preset>
    {
        try
        {
            return Preset::loadFromFile (file, hasher, &validator, false);
        }
        catch (const std::string&)
        {
        }

        // Reached only when the current reader has thrown; its message is dropped, since here only
        // the resulting record matters.
        try
        {
            return Preset::loadFromLegacyFile (file, hasher, &validator, false);
        }
        catch (const std::string&)
        {
        }

        return nullptr;
    };

    const auto legacyInCrv = read (folder.write ("Old.crv", R"({"pluginID": "zstl", "Gain": 0.5, "nested": {"a": 1}})"));
    ASSERT_NE (legacyInCrv, nullptr);
    EXPECT_TRUE (legacyInCrv->isLegacy);
    EXPECT_EQ (legacyInCrv->pluginId, "zstl");
    EXPECT_TRUE (legacyInCrv->authorUrl.isEmpty());
    // A legacy file has no separate state member: the whole root object is the state, so the hash
    // covers all of it, the id included.
    EXPECT_EQ (legacyInCrv->hash, hasher.hashState (juce::JSON::parse (R"({"pluginID": "zstl", "Gain": 0.5, "nested": {"a": 1}})")));

    const auto currentInWick = read (folder.write ("New.wick", minimalPreset()));
    ASSERT_NE (currentInWick, nullptr);
    EXPECT_FALSE (currentInWick->isLegacy);

    // The current reader refuses this for lack of a version and the legacy reader for its foreign
    // id, so nothing is returned.
    EXPECT_EQ (read (folder.write ("Other.crv", R"({"pluginID": "abcd"})")), nullptr);
    EXPECT_EQ (read (folder.write ("Junk.crv", "junk")), nullptr);
}

// The combined reader is compared with the two single readers called by hand, so this test needs
// no messages of its own and follows the readers when their messages change.
TEST (PresetReaders, EitherFormatReaderMatchesTheTwoReadersInTurn)
{
    TempFolder folder;
    const Preset::IdValidator legacyValidator ("zstl");

    const char* contents[] = {
        R"({"pluginID": "zstl", "Gain": 0.5})",
        R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": "zstl", "gainDB": 6}})",
        // The current reader refuses the id, the legacy one takes the file.
        R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": "ZSTL"}, "pluginID": "zstl"})",
        R"({"pluginID": "abcd"})",
        R"({"gain": 1})",
        "junk",
    };

    for (const auto* content : contents)
    {
        const auto file = folder.write ("case.crv", content);

        std::unique_ptr<Preset> expected;
        // The legacy reader runs only after a failure of the current one, and then its outcome
        // alone counts. For {"gain": 1} the current reader says "not a valid preset file" and the
        // legacy one "missing plug-in id field"; the combined reader must report the second.
        const auto currentFailure = failureOf ([&] { expected = Preset::loadFromFile (file, hasher, &validator, false); });
        const auto legacyFailure = currentFailure.empty() ? std::string()
                                                          : failureOf ([&] { expected = Preset::loadFromLegacyFile (file, hasher, &legacyValidator, false); });

        std::unique_ptr<Preset> read;
        const auto failure = failureOf ([&] { read = Preset::loadFromFileOfEitherFormat (file, hasher, &validator, &legacyValidator, false); });

        EXPECT_EQ (failure, legacyFailure) << content;
        // Stops the test when only one side produced a record, because the comparisons below read
        // through both pointers.
        ASSERT_EQ (read == nullptr, expected == nullptr) << content;

        if (read != nullptr)
        {
            EXPECT_EQ (read->isLegacy, expected->isLegacy) << content;
            EXPECT_EQ (read->pluginId, expected->pluginId) << content;
            EXPECT_EQ (read->hash, expected->hash) << content;
        }
    }
}

// Two presets with the same processor_state must share a hash even if their mappings and creator
// differ; changing one value in the state, 6 to 7, must change it.
TEST (PresetReaders, HashCoversTheStateOnly)
{
    TempFolder folder;

    const auto a = Preset::loadFromFile (folder.write ("a.crv", minimalPreset (R"(, "midi_mappings": {"7": ["gainDB"]}, "creator": {"author": "A"})")), hasher, nullptr, false);
    const auto b = Preset::loadFromFile (folder.write ("b.crv", minimalPreset (R"(, "midi_mappings": null, "creator": {"author": "B", "tags": ["x"]})")), hasher, nullptr, false);
    const auto c = Preset::loadFromFile (folder.write ("c.crv", R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": "zstl", "gainDB": 7}})"), hasher, nullptr, false);

    EXPECT_EQ (a->hash, b->hash);
    EXPECT_NE (a->hash, c->hash);
    // The same state built in code gives the same hash, so the hash depends on the parsed values
    // and not on how the file is laid out.
    EXPECT_EQ (a->hash, hasher.hashState (object ({ { "plugin_id", "zstl" }, { "gainDB", 6 } })));
}

TEST (PresetConstruction, TitleCaseIsAppliedWhateverTheCaller)
{
    TempFolder folder;
    const auto none = folder.child ("none.crv");

    // Creating a record only fills it in memory: the hash is worked out from the given state, and
    // no file appears until save is called.
    const auto preset = Preset::create (none, "zstl", "Ann", juce::URL ("https://a.example"),
                                        "bus GLUE", "", { "EDM", "warm", "" }, "Desc", object ({ { "plugin_id", "zstl" } }),
                                        hasher, false);

    EXPECT_EQ (preset->category, "Bus Glue");
    EXPECT_EQ (preset->subcategory, "");
    // An empty tag is kept, not dropped, so the list has the same length as the input.
    EXPECT_EQ (preset->tags, juce::StringArray ({ "Edm", "Warm", "" }));
    EXPECT_EQ (preset->hash, hasher.hashState (object ({ { "plugin_id", "zstl" } })));
    EXPECT_FALSE (preset->isLegacy);
    EXPECT_FALSE (none.exists());

    // The constructor takes the hash as given instead of working it out, and the last two flags
    // set isLegacy and isDefault. Title case is applied here too, and the apostrophe in "dj's"
    // doesn't start a new word.
    const Preset direct (none, "zstl", {}, {}, "lo-fi", "dj's tools", { "hip  hop" }, {}, "h", true, true);
    EXPECT_EQ (direct.category, "Lo-fi");
    EXPECT_EQ (direct.subcategory, "Dj's Tools");
    EXPECT_EQ (direct.tags, juce::StringArray ("Hip  Hop"));
    EXPECT_EQ (direct.hash, "h");
    EXPECT_TRUE (direct.isLegacy);
    EXPECT_TRUE (direct.isDefault);
}

// Fixes the exact text of a saved file: CR LF line ends, two spaces per level, no line end after
// the last brace. A change in the writer that yields equivalent JSON still fails here.
TEST (PresetSave, WritesTheMultiLineLayoutByteForByte)
{
    TempFolder folder;

    const auto state = object ({ { "plugin_id", "zstl" },
                                 { "plugin_version", "1.5.6" },
                                 { "gainDB", 6.5 },
                                 { "mix", 100 },
                                 { "active", true },
                                 { "empty", juce::var (new juce::DynamicObject()) } });
    // The keys must come out in the order they were added, "7" before "10", which sorting them as
    // text would reverse. The empty array checks that it stays on one line, while an empty object
    // is written over two.
    const auto mappings = object ({ { "7", array ({ "gainDB", "mix" }) }, { "10", array ({}) } });

    // e acute, a non-BMP emoji, a quote, a backslash, a bell, a tab and DEL.
    const juce::String description (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ \x07\t\x7f"));

    auto preset = Preset::create (folder.child ("Bus.crv"), "zstl", "Ann", juce::URL ("example.com/a?x=1#frag"),
                                  "bus", "", { "warm", "EDM" }, description, state, hasher, false);
    ASSERT_TRUE (preset->save (state, mappings));

    // Text outside ASCII is escaped as UTF-16 units, so the emoji U+1F600 becomes the pair d83d
    // and de00. The bell and DEL have no short escape and use the four-digit form, unlike the tab.
    // The author URL loses its query and fragment but gets no scheme, because completing it is
    // done by the reader.
    const juce::String expected =
        "{\r\n"
        "  \"preset_version\": \"1.0.0\",\r\n"
        "  \"processor_state\": {\r\n"
        "    \"plugin_id\": \"zstl\",\r\n"
        "    \"plugin_version\": \"1.5.6\",\r\n"
        "    \"gainDB\": 6.5,\r\n"
        "    \"mix\": 100,\r\n"
        "    \"active\": true,\r\n"
        "    \"empty\": {\r\n"
        "    }\r\n"
        "  },\r\n"
        "  \"midi_mappings\": {\r\n"
        "    \"7\": [\r\n"
        "      \"gainDB\",\r\n"
        "      \"mix\"\r\n"
        "    ],\r\n"
        "    \"10\": []\r\n"
        "  },\r\n"
        "  \"creator\": {\r\n"
        "    \"author\": \"Ann\",\r\n"
        "    \"author_url\": \"example.com/a\",\r\n"
        "    \"category\": \"Bus\",\r\n"
        "    \"subcategory\": \"\",\r\n"
        "    \"tags\": [\r\n"
        "      \"Warm\",\r\n"
        "      \"Edm\"\r\n"
        "    ],\r\n"
        "    \"description\": \"Caf\\u00e9 \\ud83d\\ude00 \\\"q\\\" \\\\ \\u0007\\t\\u007f\"\r\n"
        "  }\r\n"
        "}";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (preset->file.loadFileAsData (bytes));
    const auto written = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    EXPECT_EQ (visible (written), visible (expected));

    // Staying below 0x80 also rules out a UTF-8 byte-order mark, whose bytes are all above that.
    // The assertion stops at the first bad byte rather than reporting thousands.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        ASSERT_LT (static_cast<const unsigned char*> (bytes.getData())[i], 0x80) << "byte " << i;

    // What was written reads back to the same record.
    const auto reread = Preset::loadFromFile (preset->file, hasher, &validator, false);
    EXPECT_EQ (reread->hash, preset->hash);
    EXPECT_EQ (reread->description, description);
    EXPECT_EQ (reread->tags, preset->tags);
}

TEST (PresetSave, WhatIsWrittenIsStrictJsonForPython)
{
    if (! presettest::pythonAvailable())
        GTEST_SKIP() << "python3 is not available";

    TempFolder folder;

    // Covers the control characters with short escapes, two without, and a slash, which must come
    // back as the same character however it was written.
    const juce::String description (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ \x07\x01\b\f\n\r\t\x7f/"));
    // 0.1f widens to about 0.1000000015, a distance of about 1.5e-9 from 0.1, so the script allows
    // 1e-7 instead of asking for equality.
    const auto state = object ({ { "plugin_id", "zstl" }, { "gainDB", 0.1f }, { "n", -3 }, { "on", false }, { "name", description } });

    auto preset = Preset::create (folder.child ("P.crv"), "zstl", juce::String (juce::CharPointer_UTF8 ("J\xc3\xbcrgen")),
                                  juce::URL ("https://example.com/x?y=1"), "bus", "glue", { "warm" }, description, state, hasher, false);
    // Void mappings are still written, as null, so the file keeps its four members.
    ASSERT_TRUE (preset->save (state, juce::var()));

    // json.loads is strict about escapes and control characters; the file
    // must be ASCII without a byte-order mark.
    const char* script = R"PY(
import json, sys
raw = open(sys.argv[1], 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf')
raw.decode('ascii')
d = json.loads(raw.decode('ascii'))
expected = 'Caf\u00e9 \U0001F600 "q" \\ \x07\x01\b\f\n\r\t\x7f/'
assert list(d.keys()) == ['preset_version', 'processor_state', 'midi_mappings', 'creator'], list(d.keys())
assert d['preset_version'] == '1.0.0'
assert d['midi_mappings'] is None
s = d['processor_state']
assert s['plugin_id'] == 'zstl' and s['n'] == -3 and s['on'] is False and s['name'] == expected, s
assert abs(s['gainDB'] - 0.1) < 1e-7
c = d['creator']
assert list(c.keys()) == ['author', 'author_url', 'category', 'subcategory', 'tags', 'description'], list(c.keys())
assert c['author'] == 'J\u00fcrgen' and c['author_url'] == 'https://example.com/x'
assert c['category'] == 'Bus' and c['subcategory'] == 'Glue' and c['tags'] == ['Warm']
assert c['description'] == expected, repr(c['description'])
print('ok')
)PY";

    // With -c, the path after the script arrives as sys.argv[1]. The script is a raw string, so
    // its escapes are decoded by Python and not by the C++ compiler. A failed assert ends it with
    // a non-zero exit code, and the output is added to the failure message.
    const auto result = presettest::run ({ "python3", "-c", script, preset->file.getFullPathName() });
    ASSERT_TRUE (result.started);
    EXPECT_EQ (result.exitCode, 0u) << result.output;
    EXPECT_EQ (result.output.trim(), "ok");
}

TEST (PresetSave, LegacyOrOtherExtensionsMoveToCrvBesideThem)
{
    TempFolder folder;
    const auto state = object ({ { "plugin_id", "zstl" } });

    const auto wick = folder.write ("Pad.wick", R"({"pluginID": "zstl"})");
    auto legacy = Preset::loadFromLegacyFile (wick, hasher, &validator, false);
    ASSERT_TRUE (legacy->save (state, {}));
    // Saving changes the record's own path to the new file, so a later save goes there and not to
    // the legacy file, which must stay as it was.
    EXPECT_EQ (legacy->file, folder.child ("Pad.crv"));
    EXPECT_TRUE (folder.child ("Pad.crv").existsAsFile());
    EXPECT_EQ (wick.loadFileAsString(), R"({"pluginID": "zstl"})");

    // The extension is compared without regard to case, so a .CRV file is kept under its own name
    // instead of gaining a second file beside it.
    auto upper = Preset::create (folder.child ("Lead.CRV"), "zstl", {}, {}, {}, {}, {}, {}, state, hasher, false);
    ASSERT_TRUE (upper->save (state, {}));
    EXPECT_EQ (upper->file, folder.child ("Lead.CRV"));

    auto none = Preset::create (folder.child ("Keys"), "zstl", {}, {}, {}, {}, {}, {}, state, hasher, false);
    ASSERT_TRUE (none->save (state, {}));
    EXPECT_EQ (none->file, folder.child ("Keys.crv"));
}

TEST (PresetSave, ReplacesWholeContentAndLeavesNoTemporaryFiles)
{
    TempFolder folder;
    // The old text is 12000 bytes, far longer than the new preset, so writing over it without
    // cutting off the rest would leave some of it behind.
    const auto target = folder.write ("Bass.crv", juce::String::repeatedString ("old content ", 1000));

    const auto state = object ({ { "plugin_id", "zstl" }, { "gainDB", 3 } });
    auto preset = Preset::create (target, "zstl", "Ann", {}, {}, {}, {}, {}, state, hasher, false);
    ASSERT_TRUE (preset->save (state, {}));

    EXPECT_FALSE (target.loadFileAsString().contains ("old content"));
    EXPECT_EQ (Preset::loadFromFile (target, hasher, &validator, false)->hash, preset->hash);

    const auto entries = folder.get().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*", juce::File::FollowSymlinks::no);
    // Unlike the listing above, this one includes hidden entries, so a temporary file with a
    // hidden name would be counted too.
    const auto all = folder.get().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    EXPECT_EQ (entries.size(), 1);
    EXPECT_EQ (all.size(), 1);
}

TEST (PresetSave, FailureIsReportedAndKeepsWhatWasThere)
{
    TempFolder folder;
    const auto state = object ({ { "plugin_id", "zstl" } });

    // A folder where the file should go: the rename cannot replace it.
    const auto blocked = folder.child ("Blocked.crv");
    // The folder is given a file inside so that it isn't empty, and a save that removed it to make
    // room would be noticed by the loss of that file.
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("keep.txt").replaceWithText ("kept"));

    auto preset = Preset::create (blocked, "zstl", {}, {}, {}, {}, {}, {}, state, hasher, false);
    EXPECT_FALSE (preset->save (state, {}));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_EQ (blocked.getChildFile ("keep.txt").loadFileAsString(), "kept");

    // A folder that does not exist.
    auto lost = Preset::create (folder.child ("missing/Lost.crv"), "zstl", {}, {}, {}, {}, {}, {}, state, hasher, false);
    // Saving doesn't create missing parent folders; it returns false and leaves the disk as it
    // was.
    EXPECT_FALSE (lost->save (state, {}));
    EXPECT_FALSE (folder.child ("missing").exists());

    // A default juce::File has an empty path, so there is no place to write to, and save must
    // return false.
    auto nowhere = Preset::create (juce::File(), "zstl", {}, {}, {}, {}, {}, {}, state, hasher, false);
    EXPECT_FALSE (nowhere->save (state, {}));

    // Only the blocking folder is left: no temporary file behind.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
