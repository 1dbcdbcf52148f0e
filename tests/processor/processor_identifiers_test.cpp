#include "processor/ProcessorIdentifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every shared text, spelled out independently of the header.
TEST (ProcessorIdentifiers, EveryTextAsAgreed)
{
    const std::pair<const char*, const char*> texts[] = {
        { ProcessorIds::presetVersion,   "preset_version" },
        { ProcessorIds::processorState,  "processor_state" },
        { ProcessorIds::midiMappings,    "midi_mappings" },
        { ProcessorIds::creator,         "creator" },
        { ProcessorIds::author,          "author" },
        { ProcessorIds::authorUrl,       "author_url" },
        { ProcessorIds::category,        "category" },
        { ProcessorIds::subcategory,     "subcategory" },
        { ProcessorIds::tags,            "tags" },
        { ProcessorIds::description,     "description" },
        { ProcessorIds::path,            "path" },
        { ProcessorIds::hash,            "hash" },
        { ProcessorIds::legacy,          "_legacy_" },
        { ProcessorIds::pluginId,        "plugin_id" },
        { ProcessorIds::pluginVersion,   "plugin_version" },
        { ProcessorIds::legacyPluginId,  "pluginID" },
        { ProcessorIds::presetName,      "preset_name" },

        { ProcessorIds::active,          "active" },
        { ProcessorIds::useOGL,          "useOGL" },
        { ProcessorIds::showMeters,      "showmeters" },
        { ProcessorIds::meterBrightness, "meterbrightness" },
        { ProcessorIds::colorScheme,     "colorscheme" },
        { ProcessorIds::uiScale,         "uiscale" },
        { ProcessorIds::legacyMeters,    "meters" },

        { ProcessorMessages::colorSchemeChanged,         "color_scheme_changed" },
        { ProcessorMessages::uiScaleChanged,             "ui_scale_changed" },
        { ProcessorMessages::processorStateRestored,     "processor_state_restored" },
        { ProcessorMessages::assistantVisibilityChanged, "assistant_visibility_changed" },
        { ProcessorMessages::refreshPreset,              "refresh_preset" },
        { ProcessorMessages::resetSlots,                 "reset_slots" },
        { ProcessorMessages::parameterChanged,           "parameter_changed" },
    };

    std::set<std::string> distinct;

    for (const auto& [constant, text] : texts)
    {
        EXPECT_STREQ (constant, text);
        distinct.insert (constant);
    }

    EXPECT_EQ (distinct.size(), std::size (texts)) << "two names share a text";
}

TEST (ProcessorIdentifiers, GlobalParametersAreTheSevenCommonIdentifiers)
{
    const std::set<std::string> expected { "active", "useOGL", "showmeters", "meterbrightness",
                                           "colorscheme", "uiscale", "meters" };
    const std::set<std::string> actual (std::begin (ProcessorIds::globalParameters), std::end (ProcessorIds::globalParameters));

    EXPECT_EQ (std::size (ProcessorIds::globalParameters), 7u);
    EXPECT_EQ (actual, expected);
}
