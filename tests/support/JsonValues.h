/*
 * Builds juce::var trees from nested brace lists, so that a test can spell out JSON inline. Each
 * helper returns a var that the other accepts as a member or element.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace testsupport
{
// JSON values written as literals: object ({ { "a", 1 } }), array ({ 1, "x" }).
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto result = juce::var (new juce::DynamicObject());

    // A name listed twice ends up with the later value.
    for (const auto& [name, value] : members)
        result.getDynamicObject()->setProperty (name, value);

    return result;
}

inline juce::var array (std::initializer_list<juce::var> elements)
{
    juce::Array<juce::var> result;

    for (const auto& element : elements)
        result.add (element);

    return result;
}
} // namespace testsupport
