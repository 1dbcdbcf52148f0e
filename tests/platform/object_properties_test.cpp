/*
 * Exercises getObjectProperty, setObjectProperty and flattenObject on small literal juce::var
 * trees, mostly at the edges: missing and null properties, values that hold no object, and
 * nesting. Results are read by index as well as by name, so the order of the properties is checked
 * along with their values.
 */
#include "support/JsonValues.h"

#include "platform/ObjectProperties.h"

#include <gtest/gtest.h>

using testsupport::array;
using testsupport::object;

TEST (ObjectProperties, GetAndSet)
{
    auto obj = object ({ { "a", 1 }, { "b", juce::var() } });

    EXPECT_EQ ((int) getObjectProperty (obj, "a", 7), 1);
    EXPECT_TRUE (getObjectProperty (obj, "b", 7).isVoid()); // present, even if null
    EXPECT_EQ ((int) getObjectProperty (obj, "c", 7), 7);
    EXPECT_EQ ((int) getObjectProperty (obj, "A", 7), 7); // names are case-sensitive
    // A var holding a number or an array has no properties, so the fallback comes back just as it
    // does for a missing name.
    EXPECT_EQ ((int) getObjectProperty (42, "a", 7), 7);
    EXPECT_EQ ((int) getObjectProperty (array ({ 1 }), "a", 7), 7);
    EXPECT_EQ ((int) getObjectProperty (obj, "", 7), 7);

    setObjectProperty (obj, "c", 3);
    setObjectProperty (obj, "a", "replaced");

    const auto& properties = obj.getDynamicObject()->getProperties();
    // Replacing "a" keeps its slot and the new "c" goes to the end: a, b, c makes three entries,
    // not four.
    ASSERT_EQ (properties.size(), 3);
    EXPECT_EQ (properties.getName (0).toString(), "a");
    EXPECT_EQ (properties.getValueAt (0).toString(), "replaced");
    EXPECT_EQ (properties.getName (2).toString(), "c");

    juce::var notAnObject (5);
    // Setting on a var without an object changes nothing; the var is not turned into an object.
    setObjectProperty (notAnObject, "a", 1);
    EXPECT_EQ ((int) notAnObject, 5);

    juce::var nothing;
    setObjectProperty (nothing, "a", 1);
    EXPECT_TRUE (nothing.isVoid());
}

TEST (ObjectProperties, FlattenUsesTheNearestObjectNameAsPrefix)
{
    // Only the nearest enclosing name becomes the prefix, not the whole path: y sits at g, h, y
    // and comes out as "hy", not "ghy".
    const auto nestedState = object ({ { "a", 1 },
                                       { "g", object ({ { "x", 2 }, { "h", object ({ { "y", 3 } }) }, { "list", array ({ object ({ { "q", 1 } }) }) } }) },
                                       { "gx", 9 },
                                       { "z", "text" } });

    const auto flat = flattenObject (nestedState);
    const auto& properties = flat.getDynamicObject()->getProperties();

    // "gx" from inside g is replaced in place by the later top-level "gx".
    const juce::StringArray expectedNames { "a", "gx", "hy", "glist", "z" };
    ASSERT_EQ (properties.size(), expectedNames.size());

    for (int i = 0; i < expectedNames.size(); ++i)
        EXPECT_EQ (properties.getName (i).toString(), expectedNames[i]) << i;

    EXPECT_EQ ((int) flat["a"], 1);
    EXPECT_EQ ((int) flat["gx"], 9);
    EXPECT_EQ ((int) flat["hy"], 3);
    EXPECT_EQ (flat["z"].toString(), "text");

    // Arrays are values, not walked.
    ASSERT_TRUE (flat["glist"].isArray());
    EXPECT_EQ ((int) flat["glist"][0]["q"], 1);

    // The source is left alone.
    EXPECT_EQ (nestedState.getDynamicObject()->getProperties().size(), 4);

    // Input that is no object still yields an empty object rather than a void var.
    for (const auto& notAnObject : { juce::var (3), juce::var(), juce::var ("x"), array ({ 1 }) })
    {
        const auto empty = flattenObject (notAnObject);
        ASSERT_NE (empty.getDynamicObject(), nullptr);
        EXPECT_EQ (empty.getDynamicObject()->getProperties().size(), 0);
    }
}
