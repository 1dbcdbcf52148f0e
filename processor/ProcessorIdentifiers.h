#pragma once

#include "presets/PresetKeys.h"

// The texts that the processor, the preset store and the editor agree on.
// Each is a constant array, so it is in place before any code runs (no
// static-initialisation order to worry about), and every comparison with it
// is exact and case-sensitive: "Color_Scheme_Changed" is not a message
// anybody answers.
namespace ProcessorIds
{
// Keys of the saved state of its own. Those it shares with preset files are
// the preset store's (PresetKeys), and spelled there only.
inline constexpr char pluginVersion[]  = "plugin_version";
inline constexpr char presetName[]     = "preset_name";

// Identifiers of the parameters every product of ours carries.
inline constexpr char active[]          = "active";
inline constexpr char useOGL[]          = "useOGL";
inline constexpr char showMeters[]      = "showmeters";
inline constexpr char meterBrightness[] = "meterbrightness";
inline constexpr char colorScheme[]     = "colorscheme";
inline constexpr char uiScale[]         = "uiscale";

// Older states stored the OpenGL switch under this name. No parameter bears
// it; restoring a state maps it onto useOGL.
inline constexpr char legacyMeters[] = "meters";

// Parameters that keep their values when a preset is loaded or an A/B slot
// is switched; only a saved state restores them.
inline constexpr const char* globalParameters[] = {
    active, useOGL, showMeters, meterBrightness, colorScheme, uiScale, legacyMeters
};
} // namespace ProcessorIds

// Action messages. They travel as text through JUCE's action broadcasters
// and reach their receivers later, on the message thread, in the order sent.
namespace ProcessorMessages
{
// Sent by the processor.
inline constexpr char colorSchemeChanged[]          = "color_scheme_changed";
inline constexpr char uiScaleChanged[]              = "ui_scale_changed";
inline constexpr char processorStateRestored[]      = "processor_state_restored";
inline constexpr char assistantVisibilityChanged[]  = "assistant_visibility_changed";

// What the processor sends through the preset store's broadcaster is the
// store's own vocabulary (PresetMessages).
} // namespace ProcessorMessages
