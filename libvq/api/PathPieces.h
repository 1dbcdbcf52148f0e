#pragma once

#include <juce_core/juce_core.h>

// Ids, product ids, schema hashes and paging links come from the services
// or the host; each goes into a request that carries the user's token, so
// each is percent-encoded whole before it becomes a path segment or a query
// value: "../x" or "a?b=c" must not add segments or parameters. Letters,
// digits and "_-.~" pass unchanged, so plain and UUID ids look as before,
// and the service decodes what it receives.
namespace vq
{
// One path segment. A segment of dots only ("." or "..") has its dots sent
// as "%2E", which nothing on the way resolves as a step up.
juce::String pathSegment (const juce::String& text);

// One query value.
juce::String queryValue (const juce::String& text);
} // namespace vq
