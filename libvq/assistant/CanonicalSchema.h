#pragma once

#include <juce_core/juce_core.h>

// The host's parameter schema reduced to what identifies it: keys sorted at
// every level the reduction walks through ("anyOf" elements, "items" of an
// array type, each schema of an object type's "properties"), and the keys
// that only document ("description", "title", "default", "units") dropped
// there. Values it does not walk through are copied as they are, and so is
// a value that is not an object where a schema is expected, or an "anyOf"
// that is not an array. isPropertyMap is true for the value of a
// "properties" key (names mapped to schemas); the top-level call passes
// false.
juce::var getCanonicalSchema (const juce::var& schema, bool isPropertyMap);

namespace vq
{
// The schema's digest: XXH3-128 of the canonical schema's one-line JSON
// text, as hexadecimal digits of the high half and then of the low half,
// each without leading zeros. The service digests the same text, so the
// text is JUCE's own writer's.
juce::String computeSchemaHash (const juce::var& schema);
} // namespace vq
