// The built LV2 bundle's description as a host reads it: Debian's lilv
// loads the bundle, and every parameter's default and scale points must lie
// in the range the description gives it. A choice's points must span that
// range: a host sends a point's value as it stands, and the plug-in reads
// what arrives in the parameter's own range, so points squeezed into part
// of it name choices they do not select. Beside the parameters, the
// presets a host lists and the maker it names must be real.
//
// This program links no JUCE: JUCE's library carries its own copy of lilv
// for its LV2 hosting, which would stand in for the system's.

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct NodeFree
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};

struct NodesFree
{
    void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); }
};

using Node = std::unique_ptr<LilvNode, NodeFree>;
using Nodes = std::unique_ptr<LilvNodes, NodesFree>;

struct ScalePoint
{
    std::string label;
    float value;
};

struct Parameter
{
    std::string uri, label;
    bool hasRange = false, isEnumeration = false;
    float minimum = 0, maximum = 0, defaultValue = 0;
    std::vector<ScalePoint> points;
};

class Lv2Description : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (world, nullptr);
        Node bundle (lilv_new_file_uri (world.get(), nullptr, ZESTREL_LV2_BUNDLE_DIR "/"));
        lilv_world_load_bundle (world.get(), bundle.get());

        Node plugin (lilv_new_uri (world.get(), "urn:corvell-audio:zestrel"));
        ASSERT_NE (lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), plugin.get()), nullptr);

        // The manifest names the plug-in; its parameters live in the
        // files it points to.
        ASSERT_GT (lilv_world_load_resource (world.get(), plugin.get()), 0);
        readParameters();
    }

    Node uri (const char* text) const { return Node (lilv_new_uri (world.get(), text)); }

    Node get (const LilvNode* subject, const char* predicate) const
    {
        return Node (lilv_world_get (world.get(), subject, uri (predicate).get(), nullptr));
    }

    static bool isNumber (const LilvNode* node) { return node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node)); }

    void readParameters()
    {
        Nodes subjects (lilv_world_find_nodes (world.get(), nullptr, uri (LILV_NS_RDF "type").get(), uri (LV2_CORE_URI "#Parameter").get()));
        const auto enumeration = uri (LV2_CORE_URI "#enumeration");

        LILV_FOREACH (nodes, i, subjects.get())
        {
            const auto* subject = lilv_nodes_get (subjects.get(), i);
            Parameter parameter;
            parameter.uri = lilv_node_as_uri (subject);

            if (const auto label = get (subject, LILV_NS_RDFS "label"))
                parameter.label = lilv_node_as_string (label.get());

            const auto minimum = get (subject, LV2_CORE_URI "#minimum");
            const auto maximum = get (subject, LV2_CORE_URI "#maximum");
            const auto defaultValue = get (subject, LV2_CORE_URI "#default");
            parameter.hasRange = isNumber (minimum.get()) && isNumber (maximum.get()) && isNumber (defaultValue.get());

            if (parameter.hasRange)
            {
                parameter.minimum = lilv_node_as_float (minimum.get());
                parameter.maximum = lilv_node_as_float (maximum.get());
                parameter.defaultValue = lilv_node_as_float (defaultValue.get());
            }

            parameter.isEnumeration = lilv_world_ask (world.get(), subject, uri (LV2_CORE_URI "#portProperty").get(), enumeration.get());

            Nodes points (lilv_world_find_nodes (world.get(), subject, uri (LV2_CORE_URI "#scalePoint").get(), nullptr));

            LILV_FOREACH (nodes, j, points.get())
            {
                const auto* point = lilv_nodes_get (points.get(), j);
                const auto label = get (point, LILV_NS_RDFS "label");
                const auto value = get (point, LILV_NS_RDF "value");
                ASSERT_TRUE (label != nullptr && isNumber (value.get())) << parameter.label << ": a scale point without a label or a value";
                parameter.points.push_back ({ lilv_node_as_string (label.get()), lilv_node_as_float (value.get()) });
            }

            parameters.push_back (parameter);
        }
    }

    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world { lilv_world_new(), &lilv_world_free };
    std::vector<Parameter> parameters;
};
} // namespace

TEST_F (Lv2Description, EveryDefaultAndScalePointLiesInItsParametersRangeAndChoicesSpanIt)
{
    ASSERT_FALSE (parameters.empty());
    std::map<std::string, std::vector<std::string>> enumerations;

    for (const auto& parameter : parameters)
    {
        SCOPED_TRACE (parameter.label + " (" + parameter.uri + ")");
        ASSERT_TRUE (parameter.hasRange) << "a minimum, a maximum and a default, each a number";
        EXPECT_LT (parameter.minimum, parameter.maximum);
        EXPECT_GE (parameter.defaultValue, parameter.minimum);
        EXPECT_LE (parameter.defaultValue, parameter.maximum);

        auto points = parameter.points;
        std::sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.value < b.value; });
        std::set<std::string> labels;

        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_GE (points[i].value, parameter.minimum) << points[i].label;
            EXPECT_LE (points[i].value, parameter.maximum) << points[i].label;
            EXPECT_TRUE (labels.insert (points[i].label).second) << "label twice: " << points[i].label;

            if (i > 0)
            {
                EXPECT_LT (points[i - 1].value, points[i].value) << "two labels for one value: " << points[i].label;
            }
        }

        if (parameter.isEnumeration)
        {
            ASSERT_GE (points.size(), 2u);
            EXPECT_EQ (points.front().value, parameter.minimum) << points.front().label;
            EXPECT_EQ (points.back().value, parameter.maximum) << points.back().label;

            for (const auto& point : points)
                enumerations[parameter.label].push_back (point.label);
        }
    }

    // The choices a host must offer by name, in the order of their values.
    EXPECT_EQ (enumerations["Oversampling"], (std::vector<std::string> { "LOW", "HIGH", "MAX" }));
    EXPECT_EQ (enumerations["Tone Page Selector"], (std::vector<std::string> { "SENSITIVITY", "EXCITER", "TONE" }));
    EXPECT_EQ (enumerations["Color Scheme"], (std::vector<std::string> { "CORVELL", "MODERN", "TANDEM GLOW" }));
}

// What a host lists beside the parameters: every preset has a name, and the
// maker's homepage and e-mail, when the description gives them, are real
// addresses, not the description's own file (what an empty <> becomes).
TEST_F (Lv2Description, PresetsHaveNamesAndTheMakersAddressesAreReal)
{
    Node plugin (lilv_new_uri (world.get(), "urn:corvell-audio:zestrel"));
    const auto* loaded = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), plugin.get());
    ASSERT_NE (loaded, nullptr);

    Nodes presets (lilv_plugin_get_related (loaded, uri (LV2_PRESETS__Preset).get()));

    LILV_FOREACH (nodes, i, presets.get())
    {
        const auto* preset = lilv_nodes_get (presets.get(), i);
        lilv_world_load_resource (world.get(), preset);
        const auto label = get (preset, LILV_NS_RDFS "label");
        ASSERT_NE (label, nullptr) << lilv_node_as_uri (preset);
        EXPECT_FALSE (std::string (lilv_node_as_string (label.get())).empty()) << lilv_node_as_uri (preset) << " has an empty name";
    }

    const std::string bundle = lilv_node_as_uri (lilv_plugin_get_bundle_uri (loaded));
    Nodes maintainers (lilv_world_find_nodes (world.get(), plugin.get(), uri ("http://usefulinc.com/ns/doap#maintainer").get(), nullptr));
    ASSERT_EQ (lilv_nodes_size (maintainers.get()), 1u);
    const auto* maintainer = lilv_nodes_get (maintainers.get(), lilv_nodes_begin (maintainers.get()));

    const auto name = get (maintainer, "http://xmlns.com/foaf/0.1/name");
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Corvell Audio");

    for (const char* field : { "http://xmlns.com/foaf/0.1/homepage", "http://xmlns.com/foaf/0.1/mbox" })
    {
        if (const auto value = get (maintainer, field))
        {
            EXPECT_EQ (std::string (lilv_node_as_uri (value.get())).rfind (bundle, 0), std::string::npos)
                << field << " is " << lilv_node_as_uri (value.get()) << ", inside the bundle";
        }
    }
}
