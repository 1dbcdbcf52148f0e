#pragma once

// Keys of preset files, of the preset cache's records and of the processor
// state record inside them. The processor's state code, the preset readers
// and writer and the scan cache all spell them from here (and from nowhere
// else), so a key can never drift between the writer and a reader. Constant
// arrays, so they exist before any code runs. Keys are matched
// case-sensitively.
namespace PresetKeys
{
inline constexpr char presetVersion[] = "preset_version";
inline constexpr char processorState[] = "processor_state";
inline constexpr char midiMappings[] = "midi_mappings";
inline constexpr char creator[] = "creator";
inline constexpr char author[] = "author";
inline constexpr char authorUrl[] = "author_url";
inline constexpr char category[] = "category";
inline constexpr char subcategory[] = "subcategory";
inline constexpr char tags[] = "tags";
inline constexpr char description[] = "description";

// Records of the preset folder's cache.
inline constexpr char path[] = "path";
inline constexpr char hash[] = "hash";
inline constexpr char legacy[] = "_legacy_";

// Plug-in id inside a processor state record, and at the top level of a
// legacy state or legacy preset file.
inline constexpr char pluginId[] = "plugin_id";
inline constexpr char legacyPluginId[] = "pluginID";

// The browser's filter state, kept in the per-instance property set.
inline constexpr char presetFilters[] = "preset_filters";
} // namespace PresetKeys

// Messages the preset store's own broadcaster carries to the store on the
// message thread, in the order sent. The processor sends the first two after
// restoring a host state; the store sends the third to itself. Compared
// exactly.
namespace PresetMessages
{
inline constexpr char refreshPreset[] = "refresh_preset";
inline constexpr char resetSlots[] = "reset_slots";
inline constexpr char parameterChanged[] = "parameter_changed";
} // namespace PresetMessages
