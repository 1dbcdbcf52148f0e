#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class PresetStoreHost;

// One preset file in memory. The record keeps the file, the plug-in id, the
// creator fields and the identity hash, never the parameter values: those
// are read from the file again whenever the preset is applied, so the lists
// of a large library stay small.
//
// Current files (".crv") hold "preset_version" "1.0.0", the processor state,
// the MIDI mappings and the creator fields. Legacy files (".wick") are a bare
// processor state of the older layout; they are read, never written.
class Preset
{
public:
    // Decides whether a preset that was read belongs to this plug-in.
    class Validator
    {
    public:
        virtual ~Validator() = default;
        virtual bool isValid (const Preset& preset) const = 0;
    };

    // The identity hash: computed from the preset's state alone, so presets
    // with equal states have equal hashes whatever their names, creator
    // fields or MIDI mappings. Implementations hold no mutable state; the
    // scan thread and the message thread share one instance.
    class Hasher
    {
    public:
        virtual ~Hasher() = default;
        virtual juce::String hashFile (const juce::File& file) const = 0;
        virtual juce::String hashState (const juce::var& state) const = 0;

    protected:
        // The state's top-level members sorted by code point and written as
        // one line of JSON, as UTF-8. Nested objects keep their own order.
        static juce::MemoryBlock canonicalStateText (const juce::var& state);
    };

    class IdValidator;
    class Sha256Hasher;
    class XxHasher;

    // Files larger than this are refused unread: no preset comes anywhere
    // near it, and a reader must not load whatever lands in the folder.
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    Preset (juce::File file,
            const juce::String& pluginId,
            const juce::String& author,
            const juce::URL& authorUrl,
            const juce::String& category,
            const juce::String& subcategory,
            const juce::StringArray& tags,
            const juce::String& description,
            const juce::String& hash,
            bool isLegacy,
            bool isDefault);

    virtual ~Preset() = default;

    // Readers of the current and the legacy format. They do not look at the
    // file's extension. Failures are thrown as std::string: "not a valid
    // preset file", "unsupported preset version", "missing processor state",
    // "missing plug-in id field" or "preset validation failed". A null
    // validator accepts every preset.
    static std::unique_ptr<Preset> loadFromFile (const juce::File& file, const Hasher& hasher, const Validator* validator, bool isDefault);
    static std::unique_ptr<Preset> loadFromLegacyFile (const juce::File& file, const Hasher& hasher, const Validator* validator, bool isDefault);

    // Both readers on one reading of the file: the current format first,
    // whatever the extension says, then the legacy one with its own
    // validator. Throws the legacy reader's failure when neither accepts it.
    static std::unique_ptr<Preset> loadFromFileOfEitherFormat (const juce::File& file, const Hasher& hasher, const Validator* validator,
                                                               const Validator* legacyValidator, bool isDefault);

    // A record for a new file, hashed from the given state. Writes nothing.
    static std::unique_ptr<Preset> create (juce::File file,
                                           const juce::String& pluginId,
                                           const juce::String& author,
                                           const juce::URL& authorUrl,
                                           const juce::String& category,
                                           const juce::String& subcategory,
                                           const juce::StringArray& tags,
                                           const juce::String& description,
                                           const juce::var& processorState,
                                           const Hasher& hasher,
                                           bool isDefault);

    // Writes the record with the given state and mappings as a ".crv" file
    // (a record of another extension moves to the ".crv" path beside it).
    // Returns false when the file could not be written; an older file at the
    // path is then left as it was.
    virtual bool save (const juce::var& processorState, const juce::var& midiMappings);

    // Reads the file again and pushes its state (and, for a current-format
    // file, its MIDI mappings) into the processor. A file that has vanished
    // or no longer holds a usable state is skipped: the processor stays as
    // it was rather than falling back to defaults.
    virtual void apply (PresetStoreHost& processor, bool keepGlobalParameters);

    virtual juce::String getFormatVersion() const;

    juce::File file;
    const juce::String pluginId;
    const juce::String author;
    const juce::URL authorUrl;
    const juce::String category;
    const juce::String subcategory;
    const juce::StringArray tags;
    const juce::String description;
    const juce::String hash;
    const bool isLegacy;
    const bool isDefault;

private:
    JUCE_LEAK_DETECTOR (Preset)
};
