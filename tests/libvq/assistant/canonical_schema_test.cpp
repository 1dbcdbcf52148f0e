#include "libvq/api/ServiceJson.h"
#include "libvq/assistant/CanonicalSchema.h"
#include "libvq/LibvqTestSupport.h"
#include "processor/ZestrelProcessor.h"
#include "support/AssistantTestHost.h"

#include <gtest/gtest.h>

// The canonical form of a host's schema and its digest. The digests are
// checked against published values and against a separate writer of the
// canonical text in Python, hashed by python3-xxhash.
namespace
{
juce::String canonicalText (const juce::String& schemaJson)
{
    return juce::JSON::toString (getCanonicalSchema (vq::parseServiceJson (schemaJson), false), true, 3);
}

juce::String digestOf (const juce::String& schemaJson)
{
    return vq::computeSchemaHash (vq::parseServiceJson (schemaJson));
}

// The digest python3-xxhash gives the Python writer's canonical text.
juce::String pythonDigestOf (const juce::String& schemaJson)
{
    const auto file = vqtest::testHome().getNonexistentChildFile ("schema", ".json");
    EXPECT_TRUE (file.replaceWithText (schemaJson, false, false, nullptr));
    const auto output = vqtest::runToEnd ({ CORVELL_TEST_PYTHON3, VQ_TEST_CANONICAL_SCHEMA_SCRIPT, file.getFullPathName() });
    file.deleteFile();
    EXPECT_TRUE (output.has_value());
    return output.value_or (juce::String()).trim();
}
} // namespace

TEST (CanonicalSchema, PublishedDigests)
{
    EXPECT_EQ (digestOf ("{}"), "dc7048f8f8747f561349cde127705c16");

    // Written {"x": 3}; the low half has 15 digits, without a zero in front.
    EXPECT_EQ (canonicalText (R"({"x":3})"), R"({"x": 3})");
    EXPECT_EQ (digestOf (R"({"x":3})"), "ba1831e8aba8cddd4f982e764f189cd");
    EXPECT_EQ (digestOf (R"({"x":3})").length(), 31);
}

TEST (CanonicalSchema, CanonicalText)
{
    struct Case { const char* schema; const char* canonical; };

    const Case cases[] = {
        // Sorted by character code: capitals first.
        { R"({"b": 1, "a": 2, "B": 3})", R"({"B": 3, "a": 2, "b": 1})" },
        // Documentation goes at every level walked through.
        { R"({"type": "object", "title": "t", "description": "d", "default": 1, "units": "u",
             "properties": {"g": {"type": "number", "units": "dB", "minimum": 0, "title": "Gain"}}})",
          R"({"properties": {"g": {"minimum": 0, "type": "number"}}, "type": "object"})" },
        // A parameter named like a documentation key goes too.
        { R"({"type": "object", "properties": {"title": {"type": "string"}, "units": {}, "mix": {"type": "number"}}})",
          R"({"properties": {"mix": {"type": "number"}}, "type": "object"})" },
        // anyOf elements and array items are schemas.
        { R"({"anyOf": [{"type": "number", "title": "x", "b": 1, "a": 2}, {"z": 1, "y": 2}]})",
          R"({"anyOf": [{"a": 2, "b": 1, "type": "number"}, {"y": 2, "z": 1}]})" },
        { R"({"type": "array", "items": {"type": "number", "description": "n", "maximum": 1, "minimum": 0}})",
          R"({"items": {"maximum": 1, "minimum": 0, "type": "number"}, "type": "array"})" },
        // An array type without items is copied key by key.
        { R"({"type": "array", "minItems": 1, "title": "t"})", R"({"minItems": 1, "type": "array"})" },
        // items under another type, properties under a type other than
        // object, and other nested objects are copied as they stand.
        { R"({"type": "object", "items": {"title": "kept", "b": 1, "a": 2}})",
          R"({"items": {"title": "kept", "b": 1, "a": 2}, "type": "object"})" },
        { R"({"type": "string", "properties": {"z": {"title": "kept"}}})",
          R"({"properties": {"z": {"title": "kept"}}, "type": "string"})" },
        { R"({"enumInfo": {"title": "kept", "b": 1, "a": 2}})", R"({"enumInfo": {"title": "kept", "b": 1, "a": 2}})" },
        // What is no object where a schema is expected, and an anyOf that is
        // no array, are copied unchanged.
        { R"({"anyOf": {"title": "kept", "b": 1}})", R"({"anyOf": {"title": "kept", "b": 1}})" },
        { R"({"anyOf": [3, "x", {"title": "t", "a": 1}]})", R"({"anyOf": [3, "x", {"a": 1}]})" },
        { R"({"type": "array", "items": [1, 2]})", R"({"items": [1, 2], "type": "array"})" },
        { R"({"type": "object", "properties": {"a": 5, "b": [{"title": "kept"}]}})",
          R"({"properties": {"a": 5, "b": [{"title": "kept"}]}, "type": "object"})" },
        { R"({"type": "object", "properties": [1]})", R"({"properties": [1], "type": "object"})" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (canonicalText (c.schema), c.canonical) << c.schema;
        EXPECT_EQ (digestOf (c.schema), pythonDigestOf (c.schema)) << c.schema;
    }

    // A non-object at the top is copied too.
    EXPECT_EQ (juce::JSON::toString (getCanonicalSchema (juce::var (3), false), true), "3");
    EXPECT_TRUE (getCanonicalSchema (juce::var(), false).isVoid());
}

TEST (CanonicalSchema, DigestIgnoresKeyOrderAndDocumentationOnly)
{
    const juce::String base = R"({"type": "object", "properties": {
        "gain": {"type": "number", "minimum": -24, "maximum": 24, "title": "Gain", "units": "dB"},
        "mode": {"anyOf": [{"const": 1, "description": "one"}, {"const": 2}]}}})";

    struct Case { const char* schema; bool same; };

    const Case cases[] = {
        { R"({"properties": {"mode": {"anyOf": [{"description": "uno", "const": 1}, {"const": 2}]},
              "gain": {"maximum": 24, "minimum": -24, "type": "number"}}, "type": "object", "title": "Other"})", true },
        { R"({"type": "object", "default": {}, "properties": {
              "gain": {"type": "number", "minimum": -24, "maximum": 24, "title": "Volume", "units": "decibel", "default": 0},
              "mode": {"anyOf": [{"const": 1}, {"const": 2, "title": "two"}]}}})", true },
        // A real difference.
        { R"({"type": "object", "properties": {
              "gain": {"type": "number", "minimum": -24, "maximum": 12, "title": "Gain", "units": "dB"},
              "mode": {"anyOf": [{"const": 1, "description": "one"}, {"const": 2}]}}})", false },
        // anyOf keeps its order: it is a list.
        { R"({"type": "object", "properties": {
              "gain": {"type": "number", "minimum": -24, "maximum": 24, "title": "Gain", "units": "dB"},
              "mode": {"anyOf": [{"const": 2}, {"const": 1, "description": "one"}]}}})", false },
        // Documentation inside a value copied as it stands counts.
        { R"({"type": "object", "properties": {
              "gain": {"type": "number", "minimum": -24, "maximum": 24, "title": "Gain", "units": "dB",
                       "extra": {"title": "x"}},
              "mode": {"anyOf": [{"const": 1, "description": "one"}, {"const": 2}]}}})", false },
    };

    const auto baseDigest = digestOf (base);

    for (const auto& c : cases)
        EXPECT_EQ (digestOf (c.schema) == baseDigest, c.same) << c.schema;
}

// The product's own schema as the test host writes it, the way a host
// hands it over: the library's digest and the independent one agree.
TEST (CanonicalSchema, ThePluginsSchemaDigestMatchesAnIndependentWriter)
{
    ZestrelProcessor processor;
    testsupport::ProcessorClient client (processor);
    const auto schema = client.makeSchemaJson();

    ASSERT_TRUE (schema.contains ("\"gainDB\""));
    EXPECT_EQ (digestOf (schema), pythonDigestOf (schema));
}
