/*
 * Counts presets per first-level folder in one pass, then turns each count into a bank record,
 * with artwork where it applies. A vector holds the banks in output order and a hash map finds a
 * name's index in it, so both must grow together.
 */
#include "presets/PresetBanks.h"

#include "presets/BankArtwork.h"
#include "presets/PresetTree.h"

#include <unordered_map>
#include <utility>

namespace PresetBanks
{
juce::String nameOfRelativePath (const juce::String& relativePath)
{
    const auto slash = relativePath.indexOfChar ('/');
    // "Pads/Warm/a.crv" gives "Pads"; "a.crv" has no slash, so the result is empty.
    return slash >= 0 ? relativePath.substring (0, slash) : juce::String();
}

juce::String nameOf (const juce::File& presetFile, const juce::File& root)
{
    return nameOfRelativePath (PresetTree::relativePath (presetFile, root));
}

std::vector<std::shared_ptr<PresetBank>> collect (const PresetList& presets, const juce::File& root)
{
    // Bank name to preset count, in order of first appearance.
    std::vector<std::pair<juce::String, int>> bankCounts { { factoryBankName, 0 }, { userBankName, 0 } };
    std::unordered_map<juce::String, size_t> bankPositions { { factoryBankName, 0 }, { userBankName, 1 } };

    for (const auto& entry : presets)
    {
        if (entry == nullptr)
            continue;

        auto bankName = nameOf (entry->file, root);

        // Presets in the root share one entry with those of a folder actually named "no bank".
        if (bankName.isEmpty())
            bankName = noBankName;

        const auto found = bankPositions.find (bankName);

        if (found != bankPositions.end())
        {
            ++bankCounts[found->second].second;
        }
        else
        {
            // The size before the append is the new entry's index, 2 for the first extra bank;
            // appending first would store it one too high.
            bankPositions.emplace (bankName, bankCounts.size());
            bankCounts.emplace_back (bankName, 1);
        }
    }

    std::vector<std::shared_ptr<PresetBank>> banks;

    for (const auto& [name, count] : bankCounts)
    {
        juce::Image artwork;

        // Case is ignored here, so a folder "user" is counted separately yet gets an empty image.
        if (! name.equalsIgnoreCase (factoryBankName) && ! name.equalsIgnoreCase (userBankName))
        {
            const auto folder = root.getChildFile (name);

            // A name such as ".." would read a picture outside the preset tree.
            if (folder.isAChildOf (root))
                artwork = BankArtwork::load (folder);
        }

        banks.push_back (std::make_shared<PresetBank> (PresetBank { name, artwork, count }));
    }

    return banks;
}
} // namespace PresetBanks
