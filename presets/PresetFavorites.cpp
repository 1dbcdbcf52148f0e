#include "presets/PresetFavorites.h"

#include "platform/BoundedJson.h"

#include <unordered_map>

namespace PresetFavorites
{
namespace
{
// A favourite line is 66 bytes, so the limit leaves room for a quarter of a
// million of them; anything larger is damage, not a list of favourites.
constexpr juce::int64 maxIndexFileBytes = 16 << 20;

// Calls `function` with every line of the file, as JUCE's line reader gives
// them (a line ends at LF, CR or CR LF); nothing for a missing, oversized or
// unreadable file.
template <typename LineFunction>
void forEachLineOf (const juce::File& file, LineFunction&& function)
{
    juce::MemoryBlock data;

    if (! BoundedJson::readFile (file, maxIndexFileBytes, data))
        return;

    juce::MemoryInputStream stream (data, false);

    while (! stream.isExhausted())
        function (stream.readNextLine());
}
} // namespace

HashSet read (const juce::File& presetRoot)
{
    HashSet favorites;
    forEachLineOf (presetRoot.getChildFile (fileName), [&favorites] (const juce::String& line) { favorites.insert (line); });
    return favorites;
}

void write (const juce::File& presetRoot, const HashSet& favorites)
{
    juce::StringArray hashes;

    for (const auto& hash : favorites)
        hashes.add (hash);

    hashes.sort (false);

    // One pass into a buffer of the final size: a juce::String grown by <<
    // copies itself each time, which made a long list take seconds.
    size_t size = 0;

    for (const auto& hash : hashes)
        size += hash.getNumBytesAsUTF8() + 2;

    juce::MemoryOutputStream text (size);

    for (const auto& hash : hashes)
    {
        text.write (hash.toRawUTF8(), hash.getNumBytesAsUTF8());
        text.write ("\r\n", 2);
    }

    presetRoot.getChildFile (fileName).replaceWithText (text.toString(), false, false, nullptr);
}

HashSet readFeaturedAuthors (const juce::File& presetRoot)
{
    HashSet authors;

    forEachLineOf (presetRoot.getChildFile (featuredFileName), [&authors] (const juce::String& line)
    {
        if (line.isNotEmpty())
            authors.insert (line.toLowerCase());
    });

    return authors;
}

void prune (HashSet& favorites, const PresetList& installed, const PresetList& previous, const HashSet& foldersRead)
{
    HashSet installedHashes;

    for (const auto& preset : installed)
        installedHashes.insert (preset->hash);

    // For each hash that is no longer installed: did every preset it named
    // lie in a folder this scan listed? Only then is it known to be gone.
    std::unordered_map<juce::String, bool> goneFromReadFolders;

    for (const auto& preset : previous)
    {
        if (preset == nullptr || installedHashes.count (preset->hash) != 0)
            continue;

        const bool folderWasRead = foldersRead.count (preset->file.getParentDirectory().getFullPathName()) != 0;
        auto [entry, inserted] = goneFromReadFolders.try_emplace (preset->hash, folderWasRead);

        if (! inserted)
            entry->second = entry->second && folderWasRead;
    }

    for (auto it = favorites.begin(); it != favorites.end();)
    {
        const auto gone = goneFromReadFolders.find (*it);

        if (installedHashes.count (*it) == 0 && gone != goneFromReadFolders.end() && gone->second)
            it = favorites.erase (it);
        else
            ++it;
    }
}
} // namespace PresetFavorites
