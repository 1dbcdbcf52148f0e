/*
 * Reads preset files in two JSON formats into Preset objects, writes them in the current format
 * and hands their stored state to the host. Loading parses the file once, then a reader for the
 * format checks the required fields, hashes the state and runs the optional validator. A Preset
 * keeps the metadata and the hash but not the state itself, so applying one goes back to the file.
 * The checks made while loading report a failure by throwing a std::string, whereas saving reports
 * it through its return value.
 */
#include "presets/Preset.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"
#include "platform/ObjectProperties.h"
#include "presets/PresetKeys.h"
#include "presets/PresetStoreHost.h"
#include "presets/PresetTree.h"
#include "presets/TitleCase.h"

#include <cstdio>
#include <random>
#include <string>

namespace
{
// Written by save() and compared as exact text by the current-format reader, so changing it makes
// that reader refuse every file saved under the old value.
constexpr const char* formatVersion = "1.0.0";

juce::StringArray titleCased (const juce::StringArray& words)
{
    juce::StringArray result;

    for (const auto& word : words)
        result.add (toTitleCase (word));

    return result;
}

// Throws a std::string, not a std::exception, so a handler for these failures has to catch that
// type, as the loader for either format does.
[[noreturn]] void fail (const char* message)
{
    throw std::string (message);
}

// Both the loaders and apply() read through here, so the same size limit holds for a scan and for
// a later reload.
juce::var readPresetJson (const juce::File& file)
{
    return BoundedJson::parseFile (file, Preset::maxFileBytes);
}

bool hasMember (const juce::var& object, const char* key)
{
    // A value that is not an object has no members, so callers can pass any JSON value. A key that
    // is present with a null value still counts as a member.
    auto* dynamicObject = object.getDynamicObject();
    return dynamicObject != nullptr && dynamicObject->hasProperty (key);
}

juce::String textOf (const juce::var& object, const char* key)
{
    return getObjectProperty (object, key, {}).toString();
}

// Author links are stored as typed; one without a scheme is taken as http.
juce::URL normaliseAuthorUrl (const juce::String& text)
{
    auto trimmed = text.trim();

    if (! trimmed.startsWith ("http"))
        trimmed = "http://" + trimmed;

    return juce::URL (trimmed);
}

// Last step of both readers. A null validator accepts the preset as it is; a rejected one is
// destroyed and the load ends with an exception, so callers never receive a null pointer.
std::unique_ptr<Preset> validated (std::unique_ptr<Preset> preset, const Preset::Validator* validator)
{
    if (validator != nullptr && ! validator->isValid (*preset))
    {
        preset.reset();
        fail ("preset validation failed");
    }

    return preset;
}

// The temporary name ends in neither preset extension, so a scan running
// while the file is written never picks it up, and a crash leaves at worst
// a stray hidden file, never a half-written preset.
juce::File makeTemporarySibling (const juce::File& target)
{
    for (;;)
    {
        // std::random_device per call: the shared juce::Random is not safe
        // to use from several threads at once.
        std::random_device device;
        // Two 32-bit draws form one 64-bit token: draws of 1 and 2 give 0x100000002. The name
        // stays in the target's folder, which keeps the later rename within one file system.
        const auto token = ((juce::uint64) device() << 32) ^ (juce::uint64) device();
        auto candidate = target.getSiblingFile ("." + target.getFileName() + "." + juce::String::toHexString ((juce::int64) token) + ".part");

        if (! candidate.exists())
            return candidate;
    }
}

// The readers of the two formats, on the file's parsed text.
std::unique_ptr<Preset> presetFromCurrentJson (const juce::var& json, const juce::File& file, const Preset::Hasher& hasher,
                                               const Preset::Validator* validator, bool isDefault)
{
    if (json.getDynamicObject() == nullptr || ! hasMember (json, PresetKeys::presetVersion))
        fail ("not a valid preset file");

    if (textOf (json, PresetKeys::presetVersion) != formatVersion)
        fail ("unsupported preset version");

    if (! hasMember (json, PresetKeys::processorState))
        fail ("missing processor state");

    const auto state = json.getProperty (PresetKeys::processorState, {});

    // This also catches a processor state that is not an object, because such a value has no
    // members.
    if (! hasMember (state, PresetKeys::pluginId))
        fail ("missing plug-in id field");

    const auto pluginId = textOf (state, PresetKeys::pluginId);

    juce::String author, category, subcategory, description;
    juce::URL authorUrl;
    juce::StringArray tags;

    // The creator block is optional. Without it the texts and tags stay empty and the link stays a
    // default URL, and the preset still loads.
    if (hasMember (json, PresetKeys::creator))
    {
        const auto creator = json.getProperty (PresetKeys::creator, {});

        author = textOf (creator, PresetKeys::author);
        authorUrl = normaliseAuthorUrl (textOf (creator, PresetKeys::authorUrl));
        category = textOf (creator, PresetKeys::category);
        subcategory = textOf (creator, PresetKeys::subcategory);
        description = textOf (creator, PresetKeys::description);

        // A tags value that is not an array is passed over and leaves the list empty.
        if (auto* tagArray = getObjectProperty (creator, PresetKeys::tags, {}).getArray())
            for (const auto& tag : *tagArray)
                tags.add (tag.toString());
    }

    // Only the processor state goes into the hash, so editing the author, tags or MIDI mappings in
    // the file does not change it.
    auto preset = std::make_unique<Preset> (file, pluginId, author, authorUrl, category, subcategory, tags, description,
                                            hasher.hashState (state), false, isDefault);

    return validated (std::move (preset), validator);
}

std::unique_ptr<Preset> presetFromLegacyJson (const juce::var& json, const juce::File& file, const Preset::Hasher& hasher,
                                              const Preset::Validator* validator, bool isDefault)
{
    if (json.getDynamicObject() == nullptr)
        fail ("not a valid preset file");

    if (! hasMember (json, PresetKeys::legacyPluginId))
        fail ("missing plug-in id field");

    // A legacy file has no wrapper around its state: the whole root object is the state and is
    // hashed as such. There is no metadata to read, so those fields stay empty.
    auto preset = std::make_unique<Preset> (file, textOf (json, PresetKeys::legacyPluginId), juce::String(), juce::URL(),
                                            juce::String(), juce::String(), juce::StringArray(), juce::String(),
                                            hasher.hashState (json), true, isDefault);

    return validated (std::move (preset), validator);
}
} // namespace

// Title casing happens here, so loaded and newly created presets get the same spelling of
// category, subcategory and tags, and save() writes that spelling back to the file.
Preset::Preset (juce::File file_,
                const juce::String& pluginId_,
                const juce::String& author_,
                const juce::URL& authorUrl_,
                const juce::String& category_,
                const juce::String& subcategory_,
                const juce::StringArray& tags_,
                const juce::String& description_,
                const juce::String& hash_,
                bool isLegacy_,
                bool isDefault_)
    : file (std::move (file_)),
      pluginId (pluginId_),
      author (author_),
      authorUrl (authorUrl_),
      category (toTitleCase (category_)),
      subcategory (toTitleCase (subcategory_)),
      tags (titleCased (tags_)),
      description (description_),
      hash (hash_),
      isLegacy (isLegacy_),
      isDefault (isDefault_)
{
}

std::unique_ptr<Preset> Preset::loadFromFile (const juce::File& file, const Hasher& hasher, const Validator* validator, bool isDefault)
{
    return presetFromCurrentJson (readPresetJson (file), file, hasher, validator, isDefault);
}

std::unique_ptr<Preset> Preset::loadFromLegacyFile (const juce::File& file, const Hasher& hasher, const Validator* validator, bool isDefault)
{
    return presetFromLegacyJson (readPresetJson (file), file, hasher, validator, isDefault);
}

std::unique_ptr<Preset> Preset::loadFromFileOfEitherFormat (const juce::File& file, const Hasher& hasher, const Validator* validator,
                                                            const Validator* legacyValidator, bool isDefault)
{
    // Parsed once, outside the try block, so an exception from reading the file goes straight to
    // the caller instead of starting a second attempt.
    const auto json = readPresetJson (file);

    try
    {
        // Any std::string thrown here, including a rejection by the validator, leads on to the
        // legacy reader. If that fails too, the caller sees the legacy reader's message and not
        // this one.
        return presetFromCurrentJson (json, file, hasher, validator, isDefault);
    }
    catch (const std::string&)
    {
    }

    return presetFromLegacyJson (json, file, hasher, legacyValidator, isDefault);
}

// Builds the object in memory only: nothing is written and no validator runs. The state is hashed
// but not kept, so the caller has to pass the same state to save() for the file to match the hash.
std::unique_ptr<Preset> Preset::create (juce::File file,
                                        const juce::String& pluginId,
                                        const juce::String& author,
                                        const juce::URL& authorUrl,
                                        const juce::String& category,
                                        const juce::String& subcategory,
                                        const juce::StringArray& tags,
                                        const juce::String& description,
                                        const juce::var& processorState,
                                        const Hasher& hasher,
                                        bool isDefault)
{
    return std::make_unique<Preset> (std::move (file), pluginId, author, authorUrl, category, subcategory, tags, description,
                                     hasher.hashState (processorState), false, isDefault);
}

bool Preset::save (const juce::var& processorState, const juce::var& midiMappings)
{
    juce::var creator (new juce::DynamicObject());
    setObjectProperty (creator, PresetKeys::author, author);
    setObjectProperty (creator, PresetKeys::authorUrl, authorUrl.toString (false));
    setObjectProperty (creator, PresetKeys::category, category);
    setObjectProperty (creator, PresetKeys::subcategory, subcategory);
    setObjectProperty (creator, PresetKeys::tags, juce::var (tags));
    setObjectProperty (creator, PresetKeys::description, description);

    juce::var json (new juce::DynamicObject());
    setObjectProperty (json, PresetKeys::presetVersion, formatVersion);
    setObjectProperty (json, PresetKeys::processorState, processorState);
    setObjectProperty (json, PresetKeys::midiMappings, midiMappings);
    setObjectProperty (json, PresetKeys::creator, creator);

    // A preset without a file has nowhere to go; this is checked before anything touches the disk.
    if (file == juce::File())
        return false;

    // The member itself changes, not a local copy, so later calls on this preset use the path
    // being written here.
    if (! file.hasFileExtension (PresetTree::currentExtension))
        file = file.withFileExtension (PresetTree::currentExtension);

    const auto text = JsonWriter::toText (json, false);

    // The new content goes to a temporary file first and then replaces the
    // old one in a single rename, so a full disk or a crash mid-write never
    // costs the user the preset that was there.
    const auto temporary = makeTemporarySibling (file);
    bool written = false;

    {
        // The inner scope closes the stream before the rename below, so the file is complete and
        // no longer open when it takes its final name.
        juce::FileOutputStream out (temporary, 16384);

        if (out.openedOk())
        {
            written = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            // Output is buffered, so a write can appear to succeed while data is still in memory.
            // Flushing before the status check brings a late disk error into the result.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
        return true;

    // Reached when opening, writing or renaming failed. Only the temporary file is removed; the
    // preset already at the target is left alone.
    temporary.deleteFile();
    return false;
}

void Preset::apply (PresetStoreHost& processor, bool keepGlobalParameters)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;

    // The file is read again without the checks of the readers: it may have
    // been rewritten, truncated or replaced since the scan. What no longer
    // holds a state object is skipped, since handing the processor a void
    // state would reset every parameter to its default.
    const auto json = readPresetJson (file);

    if (json.getDynamicObject() == nullptr)
        return;

    if (isLegacy)
    {
        // The root object is passed whole, matching what the legacy reader hashed, and the last
        // argument marks it as legacy. MIDI mappings are set only for the current format.
        processor.setProcessorState (json, keepGlobalParameters, true);
    }
    else
    {
        const auto state = json.getProperty (PresetKeys::processorState, {});

        // Leaving here also skips the mappings and the notification, so an unusable file changes
        // nothing in the processor.
        if (state.getDynamicObject() == nullptr)
            return;

        processor.setProcessorState (state, keepGlobalParameters, false);
        processor.setMidiMappings (json.getProperty (PresetKeys::midiMappings, {}), true);
    }

    // Default presets are applied without this notification. For the others it comes last, once
    // the state has been handed over, and carries the file name without its extension.
    if (! isDefault)
        processor.presetApplied (file.getFileNameWithoutExtension());
}

juce::String Preset::getFormatVersion() const
{
    return formatVersion;
}
