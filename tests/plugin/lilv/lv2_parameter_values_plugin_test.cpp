// What an LV2 host learns of the parameters' values from the built bundle
// while it runs. The parameters are patch properties, so a host knows a
// value only from the patch:Set messages on the plug-in's notify port. The
// host here is Debian's lilv: it instantiates the bundle, and each run
// carries a real atom sequence in (patch:Get, patch:Set) and reads the one
// that comes out. Values are checked against the description's defaults,
// as lilv reads them, and against values the test chose. The same host
// also stops and starts the plug-in as a DAW does between exports.
//
// This program links no JUCE: JUCE's library carries its own copy of lilv
// for its LV2 hosting, which would stand in for the system's.

#include "PrivateMachine.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr const char* pluginUri = "urn:corvell-audio:zestrel";
constexpr uint32_t blockSize = 256;
constexpr double sampleRate = 48000.0;

std::string parameterUri (const char* id) { return std::string (pluginUri) + ":" + id; }

// The host's URI table, as urid:map and urid:unmap.
class Urids
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);

        if (added)
            uris.push_back (uri);

        return it->second;
    }

    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// What came out of one run: each patch:Set's property and value, in order.
struct Told
{
    std::string property;
    float value;
};

using LilvNodePtr = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;

// A host of the built bundle: the world, one instance, its ports, and the
// atom sequences in and out.
class Lv2Host
{
public:
    Lv2Host()
    {
        LilvNodePtr bundle (lilv_new_file_uri (world.get(), nullptr, ZESTREL_LV2_BUNDLE_DIR "/"), &lilv_node_free);
        lilv_world_load_bundle (world.get(), bundle.get());
        LilvNodePtr uri (lilv_new_uri (world.get(), pluginUri), &lilv_node_free);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());

        if (plugin != nullptr)
            lilv_world_load_resource (world.get(), uri.get());

        lv2_atom_forge_init (&forge, &urids.mapFeature);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool instantiate()
    {
        if (plugin == nullptr)
            return false;

        blockLength = (int32_t) blockSize;
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockLength },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        features = { { LV2_URID__map, &urids.mapFeature },
                     { LV2_URID__unmap, &urids.unmapFeature },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

        for (auto& f : features)
            featureList.push_back (&f);

        featureList.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, sampleRate, featureList.data());

        if (instance == nullptr)
            return false;

        connectPorts();
        lilv_instance_activate (instance);
        return true;
    }

    // The parameters the description declares writable, and each one's
    // default there.
    std::map<std::string, float> describedDefaults() const
    {
        std::map<std::string, float> result;
        LilvNodePtr writable (lilv_new_uri (world.get(), LV2_PATCH__writable), &lilv_node_free);
        LilvNodePtr defaultKey (lilv_new_uri (world.get(), LV2_CORE__default), &lilv_node_free);
        auto* parameters = lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plugin), writable.get(), nullptr);

        LILV_FOREACH (nodes, i, parameters)
        {
            const auto* parameter = lilv_nodes_get (parameters, i);
            LilvNodePtr value (lilv_world_get (world.get(), parameter, defaultKey.get(), nullptr), &lilv_node_free);

            if (value != nullptr)
                result[lilv_node_as_uri (parameter)] = lilv_node_as_float (value.get());
        }

        lilv_nodes_free (parameters);
        return result;
    }

    // One run of the block size: the messages written by `write` go in
    // (a sequence forged into the input port), and the notify port gets
    // `outputCapacity` bytes; returns what the plug-in told.
    template <typename Write>
    std::vector<Told> run (Write&& write, uint32_t outputCapacity = 65536)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        write (forge);
        lv2_atom_forge_pop (&forge, &sequence);

        // The host offers the notify port's capacity in the sequence's size.
        std::fill (output.begin(), output.end(), 0);
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = urids.map (LV2_ATOM__Chunk);
        out->atom.size = outputCapacity - (uint32_t) sizeof (LV2_Atom);

        lilv_instance_run (instance, blockSize);
        return readOutput();
    }

    std::vector<Told> run() { return run ([] (LV2_Atom_Forge&) {}); }

    void set (LV2_Atom_Forge& f, const char* id, float value)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&f, 0);
        lv2_atom_forge_object (&f, &frame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&f, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&f, urids.map (parameterUri (id).c_str()));
        lv2_atom_forge_key (&f, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&f, value);
        lv2_atom_forge_pop (&f, &frame);
    }

    void get (LV2_Atom_Forge& f, bool withSubject, const char* property)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&f, 0);
        lv2_atom_forge_object (&f, &frame, 0, urids.map (LV2_PATCH__Get));

        if (withSubject)
        {
            lv2_atom_forge_key (&f, urids.map (LV2_PATCH__subject));
            lv2_atom_forge_urid (&f, urids.map (pluginUri));
        }

        if (property != nullptr)
        {
            lv2_atom_forge_key (&f, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&f, urids.map (parameterUri (property).c_str()));
        }

        lv2_atom_forge_pop (&f, &frame);
    }

    LilvState* saveState()
    {
        return lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                             [] (const char*, void*, uint32_t* size, uint32_t* type) -> const void*
                                             {
                                                 *size = 0;
                                                 *type = 0;
                                                 return nullptr;
                                             },
                                             nullptr, 0, featureList.data());
    }

    void restoreState (const LilvState* state)
    {
        lilv_state_restore (state, instance, [] (const char*, void*, const void*, uint32_t, uint32_t) {}, nullptr, 0, featureList.data());
    }

    bool hasPlugin() const { return plugin != nullptr; }

    // Renders as an export does (the free-wheeling port on) from here.
    void renderOffline()
    {
        LilvNodePtr symbol (lilv_new_string (world.get(), "freeWheeling"), &lilv_node_free);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol.get());
        ASSERT_NE (port, nullptr);
        controls[lilv_port_get_index (plugin, port)] = 1.0f;
    }

    // The host stops and starts the plug-in again.
    void reactivate()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
    }

    // Runs `frames` frames of the same signal into every audio input, in
    // blocks; every audio output's samples, block by block.
    std::vector<float> runAudio (const std::vector<float>& signal)
    {
        LilvNodePtr audioClass (lilv_new_uri (world.get(), LV2_CORE__AudioPort), &lilv_node_free);
        LilvNodePtr inputClass (lilv_new_uri (world.get(), LV2_CORE__InputPort), &lilv_node_free);
        std::vector<float> out;

        for (size_t position = 0; position + blockSize <= signal.size(); position += blockSize)
        {
            for (uint32_t i = 0; i < audio.size(); ++i)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, i);
                if (lilv_port_is_a (plugin, port, audioClass.get()) && lilv_port_is_a (plugin, port, inputClass.get()))
                    std::copy_n (signal.data() + position, blockSize, audio[i].data());
            }

            run();

            for (uint32_t i = 0; i < audio.size(); ++i)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, i);
                if (lilv_port_is_a (plugin, port, audioClass.get()) && ! lilv_port_is_a (plugin, port, inputClass.get()))
                    out.insert (out.end(), audio[i].begin(), audio[i].end());
            }
        }

        return out;
    }

private:
    void connectPorts()
    {
        const auto count = lilv_plugin_get_num_ports (plugin);
        LilvNodePtr audioClass (lilv_new_uri (world.get(), LV2_CORE__AudioPort), &lilv_node_free);
        LilvNodePtr atomClass (lilv_new_uri (world.get(), LV2_ATOM__AtomPort), &lilv_node_free);
        LilvNodePtr inputClass (lilv_new_uri (world.get(), LV2_CORE__InputPort), &lilv_node_free);
        audio.assign (count, std::vector<float> (blockSize, 0.0f));
        controls.assign (count, 0.0f);

        for (uint32_t i = 0; i < count; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);

            if (lilv_port_is_a (plugin, port, audioClass.get()))
            {
                lilv_instance_connect_port (instance, i, audio[i].data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass.get()))
            {
                lilv_instance_connect_port (instance, i, lilv_port_is_a (plugin, port, inputClass.get()) ? (void*) input.data() : (void*) output.data());
            }
            else
            {
                // Control ports (latency, free-wheeling, enabled) at their
                // defaults.
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
    }

    std::vector<Told> readOutput()
    {
        std::vector<Told> told;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        const auto setType = urids.map (LV2_PATCH__Set);
        const auto objectType = urids.map (LV2_ATOM__Object);
        const auto propertyKey = urids.map (LV2_PATCH__property);
        const auto valueKey = urids.map (LV2_PATCH__value);
        const auto floatType = urids.map (LV2_ATOM__Float);
        const auto uridType = urids.map (LV2_ATOM__URID);

        EXPECT_EQ (sequence->atom.type, urids.map (LV2_ATOM__Sequence));

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != objectType)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != setType)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);

            if (property == nullptr || value == nullptr || property->type != uridType || value->type != floatType)
            {
                ADD_FAILURE() << "a patch:Set without a URID property or a float value";
                continue;
            }

            const auto* name = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            told.push_back ({ name != nullptr ? name : "?", reinterpret_cast<const LV2_Atom_Float*> (value)->body });
        }

        return told;
    }

    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world { lilv_world_new(), &lilv_world_free };
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    Urids urids;
    int32_t blockLength = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    LV2_Atom_Forge forge;

    // 64-bit words, so the sequences are aligned as atoms must be.
    std::vector<uint64_t> input = std::vector<uint64_t> (8192);
    std::vector<uint64_t> output = std::vector<uint64_t> (8192);
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
};

// The values told, by parameter; a parameter told twice fails the test.
std::map<std::string, float> byParameter (const std::vector<Told>& told)
{
    std::map<std::string, float> result;

    for (const auto& t : told)
        EXPECT_TRUE (result.emplace (t.property, t.value).second) << t.property << " told twice in one run";

    return result;
}

class Lv2ParameterValues : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (host.hasPlugin());
        defaults = host.describedDefaults();
        ASSERT_EQ (defaults.size(), 39u);
        ASSERT_TRUE (host.instantiate());
    }

    void expectAllDefaults (const std::map<std::string, float>& told)
    {
        EXPECT_EQ (told.size(), defaults.size());

        for (const auto& [uri, value] : defaults)
        {
            const auto it = told.find (uri);
            ASSERT_NE (it, told.end()) << uri << " not told";
            EXPECT_FLOAT_EQ (it->second, value) << uri;
        }
    }

    Lv2Host host;
    std::map<std::string, float> defaults;
};
} // namespace

TEST_F (Lv2ParameterValues, EveryValueIsToldAfterInstantiationAndThenOnlyWhatChanges)
{
    const auto first = byParameter (host.run());
    expectAllDefaults (first);

    // The values the plug-in starts with, in their own ranges.
    EXPECT_FLOAT_EQ (first.at (parameterUri ("gainDB")), 6.0f);
    EXPECT_FLOAT_EQ (first.at (parameterUri ("oversampling")), 1.0f);

    // Nothing changed: nothing more to tell.
    EXPECT_TRUE (host.run().empty());
    EXPECT_TRUE (host.run().empty());
}

// A host asks with patch:Get, with or without a subject or a property:
// every value comes back, each once, with what the plug-in holds.
TEST_F (Lv2ParameterValues, PatchGetIsAnsweredWithEveryValue)
{
    host.run();

    struct Case
    {
        bool withSubject;
        const char* property;
    };

    for (const auto& c : { Case { false, nullptr }, Case { true, nullptr }, Case { true, "gainDB" }, Case { false, "mix" } })
    {
        SCOPED_TRACE (testing::Message() << "subject " << c.withSubject << ", property " << (c.property != nullptr ? c.property : "none"));
        expectAllDefaults (byParameter (host.run ([&] (LV2_Atom_Forge& f) { host.get (f, c.withSubject, c.property); })));
        EXPECT_TRUE (host.run().empty());
    }
}

// The host's own value is not sent back; a value the parameter could not
// take as sent is, with the value it took; patch:Get reports both.
TEST_F (Lv2ParameterValues, TheHostsOwnValuesAreNotEchoedButWhatThePluginTookIs)
{
    host.run();

    const auto told = byParameter (host.run ([&] (LV2_Atom_Forge& f)
    {
        host.set (f, "gainDB", 12.5f);
        host.set (f, "oversampling", 1.4f); // between HIGH (1) and MAX (2): HIGH
        host.set (f, "clip", 1.0f);
    }));

    EXPECT_EQ (told.count (parameterUri ("gainDB")), 0u);
    EXPECT_EQ (told.count (parameterUri ("clip")), 0u);
    ASSERT_EQ (told.count (parameterUri ("oversampling")), 1u);
    EXPECT_FLOAT_EQ (told.at (parameterUri ("oversampling")), 1.0f);
    EXPECT_EQ (told.size(), 1u);

    const auto asked = byParameter (host.run ([&] (LV2_Atom_Forge& f) { host.get (f, false, nullptr); }));
    EXPECT_EQ (asked.size(), defaults.size());
    EXPECT_FLOAT_EQ (asked.at (parameterUri ("gainDB")), 12.5f);
    EXPECT_FLOAT_EQ (asked.at (parameterUri ("oversampling")), 1.0f);
    EXPECT_FLOAT_EQ (asked.at (parameterUri ("clip")), 1.0f);
}

// A session's state restored into a running instance: the host is told
// each value the state changed, once, and nothing else.
TEST_F (Lv2ParameterValues, ARestoredStateTellsTheValuesItChanged)
{
    const std::map<std::string, float> chosen { { parameterUri ("gainDB"), 20.0f },
                                                { parameterUri ("oversampling"), 2.0f },
                                                { parameterUri ("mix"), 50.0f } };

    // Another instance, set as a user would, gives the state.
    Lv2Host source;
    ASSERT_TRUE (source.instantiate());
    source.run();
    source.run ([&] (LV2_Atom_Forge& f)
    {
        for (const auto& [uri, value] : chosen)
            source.set (f, uri.substr (std::strlen (pluginUri) + 1).c_str(), value);
    });
    source.run();
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> state (source.saveState(), &lilv_state_free);
    ASSERT_NE (state, nullptr);

    expectAllDefaults (byParameter (host.run()));
    host.restoreState (state.get());

    // The plug-in may apply a state over a few runs; what it tells is
    // gathered until it has nothing more to say.
    std::vector<Told> told;

    for (int quietRuns = 0, runs = 0; quietRuns < 20 && runs < 2000; ++runs)
    {
        const auto more = host.run();
        told.insert (told.end(), more.begin(), more.end());
        quietRuns = more.empty() ? quietRuns + 1 : 0;
    }

    const auto values = byParameter (told);
    EXPECT_EQ (values.size(), chosen.size());

    for (const auto& [uri, value] : chosen)
    {
        ASSERT_EQ (values.count (uri), 1u) << uri;
        EXPECT_FLOAT_EQ (values.at (uri), value) << uri;
    }
}

// A notify port too small for every value at once: what does not fit
// comes in the next runs, each value once, and the sequences stay whole.
TEST_F (Lv2ParameterValues, ASmallNotifyPortGetsEveryValueOverSeveralRuns)
{
    for (const uint32_t capacity : { 300u, 1000u })
    {
        SCOPED_TRACE (testing::Message() << capacity << " bytes");
        std::vector<Told> told;
        int runs = 0;

        for (auto more = host.run ([&] (LV2_Atom_Forge& f) { host.get (f, false, nullptr); }, capacity); ! more.empty() && runs < 100;
             more = host.run ([] (LV2_Atom_Forge&) {}, capacity))
        {
            told.insert (told.end(), more.begin(), more.end());
            ++runs;
        }

        EXPECT_GT (runs, 1);
        expectAllDefaults (byParameter (told));
    }
}

// Deactivated and activated again, the plug-in starts afresh: the same
// input renders the same output as the first time, bit for bit, rather
// than carrying on from what it heard before.
TEST_F (Lv2ParameterValues, ActivatedAgainItRendersAsTheFirstTime)
{
    host.renderOffline();
    std::vector<float> signal (48000);
    std::uint32_t state = 12345;

    for (auto& sample : signal)
    {
        state = state * 1664525u + 1013904223u;
        sample = 0.3f * ((float) (state >> 8) / 8388608.0f - 1.0f);
    }

    const auto first = host.runAudio (signal);
    ASSERT_FALSE (first.empty());
    EXPECT_TRUE (std::any_of (first.begin(), first.end(), [] (float v) { return std::abs (v) > 0.01f; }));

    host.reactivate();
    const auto second = host.runAudio (signal);
    ASSERT_EQ (second.size(), first.size());
    EXPECT_EQ (std::memcmp (second.data(), first.data(), first.size() * sizeof (float)), 0);
}
