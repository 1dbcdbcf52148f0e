/*
 * Pins the exact texts of the shared identifiers and the set of global parameters. Parameter IDs
 * and record keys are written into saved states, and listeners compare messages by their text, so
 * changing one breaks old data or a receiver even though everything still compiles. A deliberate
 * change has to be made both in the header and here.
 */
#include "processor/ProcessorIdentifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every shared text, spelled out independently of the header.
TEST (ProcessorIdentifiers, EveryTextAsAgreed)
{
    // The header's constant on the left, the agreed text on the right. A new constant is not
    // covered until it gets a row here.
    const std::pair<const char*, const char*> texts[] = {
        { PresetKeys::presetVersion,     "preset_version" },
        { PresetKeys::processorState,    "processor_state" },
        { PresetKeys::midiMappings,      "midi_mappings" },
        { PresetKeys::creator,           "creator" },
        { PresetKeys::author,            "author" },
        { PresetKeys::authorUrl,         "author_url" },
        { PresetKeys::category,          "category" },
        { PresetKeys::subcategory,       "subcategory" },
        { PresetKeys::tags,              "tags" },
        { PresetKeys::description,       "description" },
        { PresetKeys::path,              "path" },
        { PresetKeys::hash,              "hash" },
        { PresetKeys::legacy,            "_legacy_" },
        { PresetKeys::pluginId,          "plugin_id" },
        { ProcessorIds::pluginVersion,   "plugin_version" },
        { PresetKeys::legacyPluginId,    "pluginID" },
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
        { PresetMessages::refreshPreset,                 "refresh_preset" },
        { PresetMessages::resetSlots,                    "reset_slots" },
        { PresetMessages::parameterChanged,              "parameter_changed" },
    };

    // Holds std::string, so equal texts collapse into one entry even if their pointers differ.
    std::set<std::string> distinct;

    for (const auto& [constant, text] : texts)
    {
        // Compares characters; EXPECT_EQ on two const char* would compare addresses.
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

    // The size is checked on the array itself, since a set would hide a duplicate: eight entries
    // with "active" twice still make a set of seven.
    EXPECT_EQ (std::size (ProcessorIds::globalParameters), 7u);
    EXPECT_EQ (actual, expected);
}
