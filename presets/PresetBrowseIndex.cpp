#include "presets/PresetBrowseIndex.h"

#include "presets/PresetBanks.h"
#include "presets/PresetTree.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>

namespace
{
constexpr const char* noCategoryName = "no category";
constexpr const char* unknownAuthorName = "unknown";

//==============================================================================
// Case folding. JUCE's "ignoring case" comparisons fold every character with
// CharacterFunctions::toUpperCase and compare one character with one; the
// same folding written out as UTF-8 makes equality and substring search
// plain byte operations with exactly the same answers (UTF-8 is
// self-synchronising, so a byte match of one whole encoded text inside
// another always falls on character boundaries).
void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    const auto u = (std::uint32_t) c;

    if (u < 0x80)
    {
        out.push_back ((char) u);
    }
    else if (u < 0x800)
    {
        out.push_back ((char) (0xc0 | (u >> 6)));
        out.push_back ((char) (0x80 | (u & 0x3f)));
    }
    else if (u < 0x10000)
    {
        out.push_back ((char) (0xe0 | (u >> 12)));
        out.push_back ((char) (0x80 | ((u >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (u & 0x3f)));
    }
    else
    {
        out.push_back ((char) (0xf0 | ((u >> 18) & 0x07)));
        out.push_back ((char) (0x80 | ((u >> 12) & 0x3f)));
        out.push_back ((char) (0x80 | ((u >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (u & 0x3f)));
    }
}

void appendFolded (std::string& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        appendUtf8 (out, juce::CharacterFunctions::toUpperCase (p.getAndAdvance()));
}

std::string folded (const juce::String& text)
{
    std::string out;
    out.reserve ((size_t) text.getNumBytesAsUTF8());
    appendFolded (out, text);
    return out;
}
} // namespace

// Everything about `allPresets` that the browsing operations ask again and
// again: texts computed once per preset, natural-order ranks, and the
// case-folded values as small integers. It answers exactly what the texts
// would; see the comparisons in the functions that use it.
struct PresetBrowseIndex::Index
{
    // The distinct values of one field, compared ignoring case, numbered in
    // order of first appearance in `allPresets`.
    struct ValueTable
    {
        int idOf (const juce::String& text)
        {
            auto key = folded (text);
            const auto found = ids.find (key);

            if (found != ids.end())
                return found->second;

            const auto id = (int) spellings.size();
            ids.emplace (std::move (key), id);
            spellings.add (text);
            totals.push_back (0);
            return id;
        }

        int find (const juce::String& text) const
        {
            const auto found = ids.find (folded (text));
            return found != ids.end() ? found->second : -1;
        }

        int size() const { return spellings.size(); }

        // Natural-order rank of every value: equal ranks for values that
        // compare equal. compareNatural ignoring case sees the case variants
        // folded into one value as equal, so one spelling stands for all.
        void computeRanks()
        {
            std::vector<int> order ((size_t) size());
            std::iota (order.begin(), order.end(), 0);
            std::sort (order.begin(), order.end(), [this] (int a, int b)
                       { return spellings.getReference (a).compareNatural (spellings.getReference (b)) < 0; });

            ranks.assign ((size_t) size(), 0);

            for (size_t i = 1; i < order.size(); ++i)
            {
                const bool before = spellings.getReference (order[i - 1]).compareNatural (spellings.getReference (order[i])) < 0;
                ranks[(size_t) order[i]] = ranks[(size_t) order[i - 1]] + (before ? 1 : 0);
            }
        }

        std::unordered_map<std::string, int> ids;
        juce::StringArray spellings; // as first met
        std::vector<int> totals;     // occurrences in `allPresets`
        std::vector<int> ranks;
    };

    struct Entry
    {
        std::shared_ptr<Preset> preset;
        juce::String path;          // shares the record's path text: see describes
        juce::String name;          // file name without extension
        juce::String folderText;    // relative path up to and including its last "/"
        juce::String bankName;      // PresetBanks::nameOf
        bool inRoot = false;
        bool inUserBank = false;
        std::string searchText;     // folded texts the phrase is looked for in, NUL between them

        int nameValue = 0;          // name value id
        int category = -1;          // value ids, -1 for an empty text
        int author = -1;
        int bank = -1;
        std::vector<int> tags;      // one per tag, repeats included

        int categoryGroup = 0;      // category, or "no category"
        int bankTree = 0;           // bank, or "no bank"
        int authorTree = 0;         // author, or "unknown"
    };

    // True while the index describes exactly `presets`: the same records in
    // the same order, each still at the path it was indexed with. A record's
    // path text is shared, not copied, so an unchanged path is one pointer
    // comparison, and the held copy keeps the old text alive so that its
    // address cannot be reused by a new one.
    bool describes (const PresetList& presets) const
    {
        if (presets.size() != entries.size())
            return false;

        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto& entry = entries[i];

            if (entry.preset != presets[i])
                return false;

            if (entry.preset != nullptr
                && entry.path.getCharPointer().getAddress() != entry.preset->file.getFullPathName().getCharPointer().getAddress()
                && entry.path != entry.preset->file.getFullPathName())
                return false;
        }

        return true;
    }

    void build (const PresetList& presets, const juce::File& root)
    {
        *this = {};
        entries.resize (presets.size());
        positions.reserve (presets.size());

        for (size_t i = 0; i < presets.size(); ++i)
        {
            auto& entry = entries[i];
            entry.preset = presets[i];
            positions.emplace (entry.preset.get(), (int) i);

            if (entry.preset == nullptr)
                continue;

            const auto& preset = *entry.preset;
            entriesByHash[preset.hash].push_back ((std::uint32_t) i);
            entry.path = preset.file.getFullPathName();
            entry.name = preset.file.getFileNameWithoutExtension();

            const auto relativePath = PresetTree::relativePath (preset.file, root);
            const auto lastSlash = relativePath.lastIndexOfChar ('/');
            entry.inRoot = lastSlash < 0;
            entry.folderText = entry.inRoot ? relativePath : relativePath.substring (0, lastSlash + 1);
            entry.bankName = PresetBanks::nameOfRelativePath (relativePath);
            entry.inUserBank = entry.bankName.equalsIgnoreCase (PresetBanks::userBankName);

            // The bank text of the search is the first folder, or the whole
            // relative path (the file name) for a file lying in the root.
            const auto& bankText = entry.inRoot ? relativePath : entry.bankName;

            for (const juce::String* text : std::initializer_list<const juce::String*> { &entry.name, &preset.category, &preset.subcategory, &preset.author, &bankText, &preset.description })
            {
                appendFolded (entry.searchText, *text);
                entry.searchText.push_back ('\0');
            }

            for (const auto& tag : preset.tags)
            {
                appendFolded (entry.searchText, tag);
                entry.searchText.push_back ('\0');
            }

            entry.nameValue = names.idOf (entry.name);
            entry.category = preset.category.isNotEmpty() ? categories.idOf (preset.category) : -1;
            entry.author = preset.author.isNotEmpty() ? authors.idOf (preset.author) : -1;
            entry.bank = entry.bankName.isNotEmpty() ? banks.idOf (entry.bankName) : -1;

            if (entry.category >= 0) ++categories.totals[(size_t) entry.category];
            if (entry.author >= 0)   ++authors.totals[(size_t) entry.author];

            entry.tags.reserve ((size_t) preset.tags.size());

            for (const auto& tag : preset.tags)
            {
                const auto id = tags.idOf (tag);
                entry.tags.push_back (id);
                ++tags.totals[(size_t) id];
            }

            entry.categoryGroup = categoryGroups.idOf (preset.category.isNotEmpty() ? preset.category : juce::String (noCategoryName));
            entry.bankTree = bankTrees.idOf (entry.bankName.isNotEmpty() ? entry.bankName : juce::String (PresetBanks::noBankName));
            entry.authorTree = authorTrees.idOf (preset.author.isNotEmpty() ? preset.author : juce::String (unknownAuthorName));
        }

        for (auto* table : { &names, &categories, &authors, &banks, &categoryGroups, &bankTrees, &authorTrees })
            table->computeRanks();

        tags.ranks.assign ((size_t) tags.size(), 0);
    }

    // The favourite mark of every entry. Looks up each favourite once
    // rather than each preset's hash: the favourites are usually far fewer.
    std::vector<char> favouriteMarks (const HashSet& favorites) const
    {
        std::vector<char> marks (entries.size(), 0);

        for (const auto& hash : favorites)
        {
            const auto found = entriesByHash.find (hash);

            if (found != entriesByHash.end())
                for (const auto position : found->second)
                    marks[position] = 1;
        }

        return marks;
    }

    // The entry positions of the records of `list`, in its order; false when
    // one of them is not an installed preset. The positions of the Filtered
    // list are remembered from the last time, so normally this is one
    // pointer comparison per record.
    bool positionsOf (const PresetList& list, std::vector<std::uint32_t>& result) const
    {
        const bool remembered = rememberedPositions.size() == list.size()
            && std::equal (list.begin(), list.end(), rememberedPositions.begin(), [this] (const auto& preset, std::uint32_t position)
                           { return position < entries.size() && preset != nullptr && entries[position].preset == preset; });

        if (remembered)
        {
            result = rememberedPositions;
            return true;
        }

        result.clear();
        result.reserve (list.size());

        for (const auto& preset : list)
        {
            const auto found = preset != nullptr ? positions.find (preset.get()) : positions.end();

            if (found == positions.end())
                return false;

            result.push_back ((std::uint32_t) found->second);
        }

        return true;
    }

    std::vector<Entry> entries;
    std::unordered_map<const Preset*, int> positions;
    std::unordered_map<juce::String, std::vector<std::uint32_t>> entriesByHash;

    // Entry positions of `filteredPresets` as last installed or sorted.
    std::vector<std::uint32_t> rememberedPositions;

    ValueTable names, categories, authors, banks, tags;
    ValueTable categoryGroups, bankTrees, authorTrees;
};

PresetBrowseIndex::PresetBrowseIndex (const juce::File& presetRoot)
    : root (presetRoot),
      indexData (std::make_unique<Index>())
{
}

PresetBrowseIndex::~PresetBrowseIndex() = default;

PresetBrowseIndex::Index& PresetBrowseIndex::indexOf (const PresetList& allPresets)
{
    if (! indexData->describes (allPresets))
        indexData->build (allPresets, root);

    return *indexData;
}

//==============================================================================
// Filters.

PresetBrowseIndex::FilterResult PresetBrowseIndex::filter (const PresetList& allPresets, const PresetFilters& filters, const HashSet& favorites)
{
    auto& index = indexOf (allPresets);
    const auto& entries = index.entries;

    // The filter values as the index knows them. A selected value that no
    // preset carries matches nothing.
    constexpr int anyValue = -1, noValue = -2;
    auto valueFilter = [] (const Index::ValueTable& table, const juce::String& selected)
    {
        if (selected.isEmpty())
            return anyValue;

        const auto id = table.find (selected);
        return id >= 0 ? id : noValue;
    };

    const auto phrase = folded (filters.phrase);
    const int categoryFilter = valueFilter (index.categories, filters.category);
    const int authorFilter = valueFilter (index.authors, filters.author);

    std::vector<int> tagFilter;
    bool tagsCanMatch = true;

    for (const auto& tag : filters.tags)
    {
        const auto id = index.tags.find (tag);
        tagsCanMatch = tagsCanMatch && id >= 0;
        tagFilter.push_back (id);
    }

    juce::String prefixKey;

    if (filters.prefix.isNotEmpty())
    {
        prefixKey = filters.prefix;

        while (prefixKey.endsWithChar ('/'))
            prefixKey = prefixKey.dropLastCharacters (1);

        prefixKey << '/';
    }

    std::vector<int> categoryMatches ((size_t) index.categories.size(), 0);
    std::vector<int> authorMatches ((size_t) index.authors.size(), 0);
    std::vector<int> tagMatches ((size_t) index.tags.size(), 0);

    const auto favourite = filters.favoritesOnly ? index.favouriteMarks (favorites) : std::vector<char>();

    PresetList newFiltered;
    std::vector<std::uint32_t> newPositions;
    newFiltered.reserve (entries.size());
    newPositions.reserve (entries.size());

    for (size_t position = 0; position < entries.size(); ++position)
    {
        const auto& entry = entries[position];

        if (entry.preset == nullptr)
            continue;

        if (filters.favoritesOnly && ! favourite[position])
            continue;

        if (! phrase.empty() && entry.searchText.find (phrase) == std::string::npos)
            continue;

        if (prefixKey.isNotEmpty())
        {
            if (filters.includeSubfolders ? ! entry.folderText.startsWith (prefixKey) : entry.folderText != prefixKey)
                continue;
        }
        else if (! filters.includeSubfolders && ! entry.inRoot)
        {
            continue;
        }

        bool tagsPass = tagsCanMatch;

        for (size_t i = 0; tagsPass && i < tagFilter.size(); ++i)
            tagsPass = std::find (entry.tags.begin(), entry.tags.end(), tagFilter[i]) != entry.tags.end();

        if (! tagsPass)
            continue;

        const bool categoryPasses = categoryFilter == anyValue || entry.category == categoryFilter;
        const bool authorPasses = authorFilter == anyValue || entry.author == authorFilter;

        if (authorPasses && entry.category >= 0)
            ++categoryMatches[(size_t) entry.category];

        if (categoryPasses && entry.author >= 0)
            ++authorMatches[(size_t) entry.author];

        if (categoryPasses && authorPasses)
        {
            newFiltered.push_back (entry.preset);
            newPositions.push_back ((std::uint32_t) position);

            for (const auto tag : entry.tags)
                ++tagMatches[(size_t) tag];
        }
    }

    // Selected values head their list, spelled as selected, even when no
    // preset carries them; then every value in order of first appearance,
    // spelled as first met. A value equal to a selected one (ignoring case)
    // counts towards the first such head.
    auto buildOptions = [] (const Index::ValueTable& table, const juce::StringArray& selected, const std::vector<int>& matches)
    {
        std::vector<PresetFilterOption> options;
        options.reserve ((size_t) (selected.size() + table.size()));
        std::unordered_map<std::string, size_t> heads;

        for (const auto& value : selected)
        {
            heads.emplace (folded (value), options.size());
            options.push_back ({ value, 0, 0 });
        }

        for (int id = 0; id < table.size(); ++id)
        {
            const auto head = heads.empty() ? heads.end() : heads.find (folded (table.spellings[id]));

            if (head != heads.end())
            {
                options[head->second].totalCount += table.totals[(size_t) id];
                options[head->second].matchingCount += matches[(size_t) id];
            }
            else
            {
                options.push_back ({ table.spellings[id], table.totals[(size_t) id], matches[(size_t) id] });
            }
        }

        return options;
    };

    auto selectedOne = [] (const juce::String& value) { return value.isEmpty() ? juce::StringArray() : juce::StringArray (value); };

    FilterResult result;
    result.categoryOptions = buildOptions (index.categories, selectedOne (filters.category), categoryMatches);
    result.authorOptions = buildOptions (index.authors, selectedOne (filters.author), authorMatches);
    result.tagOptions = buildOptions (index.tags, filters.tags, tagMatches);
    result.filteredPresets = std::move (newFiltered);

    // The caller installs this list as it is, and sorts it next: its
    // positions are known already.
    index.rememberedPositions = std::move (newPositions);
    return result;
}

//==============================================================================
// The library order and the menu's groups.

bool PresetBrowseIndex::isBeforeInLibraryOrder (const juce::String& keyA, bool favoriteA,
                                                   const juce::String& keyB, bool favoriteB,
                                                   bool favoritesFirst, bool descending)
{
    if (favoritesFirst && favoriteA != favoriteB)
        return favoriteA;

    if (keyA.isEmpty() != keyB.isEmpty())
        return descending ? keyA.isEmpty() : keyB.isEmpty();

    const auto order = keyA.compareNatural (keyB);
    return descending ? order > 0 : order < 0;
}

bool PresetBrowseIndex::isBeforeInMenuOrder (const juce::String& nameA, bool favoriteA,
                                                const juce::String& nameB, bool favoriteB)
{
    if (favoriteA != favoriteB)
        return favoriteA;

    return nameA.compareNatural (nameB) < 0;
}

namespace
{
// Orders encoded as one integer per preset: a sort over integers costs a
// fraction of one that compares texts, and gives the same order because the
// ranks were taken with the same natural comparison. From the top bit down:
// the favourite class, the empty-key class, the rank.
constexpr int favouriteShift = 40;
constexpr int emptyShift = 39;

std::uint64_t libraryKey (bool favorite, bool emptyKey, int rank, bool favoritesFirst, bool descending)
{
    const std::uint64_t favouriteClass = (favoritesFirst && ! favorite) ? 1 : 0;

    if (emptyKey)
        return (favouriteClass << favouriteShift) | (std::uint64_t (descending ? 0 : 1) << emptyShift);

    const std::uint64_t rankPart = descending ? std::uint64_t (std::numeric_limits<juce::int32>::max() - rank) : std::uint64_t (rank);
    return (favouriteClass << favouriteShift) | (std::uint64_t (descending ? 1 : 0) << emptyShift) | rankPart;
}

std::uint64_t menuKey (bool favorite, int nameRank)
{
    return (std::uint64_t (favorite ? 0 : 1) << favouriteShift) | std::uint64_t (nameRank);
}

// Sorts `list` by one precomputed key per element.
void sortByKeys (PresetList& list, std::vector<std::pair<std::uint64_t, std::uint32_t>>& keyed)
{
    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    PresetList sorted;
    sorted.reserve (list.size());

    for (const auto& [key, position] : keyed)
        sorted.push_back (std::move (list[position]));

    list = std::move (sorted);
}
} // namespace

void PresetBrowseIndex::sort (const PresetList& allPresets, PresetList& filteredPresets, PresetSortKey key,
                              bool favouritesLead, bool descending, const HashSet& favorites)
{
    auto& index = indexOf (allPresets);
    std::vector<std::uint32_t> positions;

    if (index.positionsOf (filteredPresets, positions))
    {
        const auto favourite = index.favouriteMarks (favorites);
        const Index::ValueTable* table = &index.names;

        switch (key)
        {
            case PresetSortKey::byCategory: table = &index.categories; break;
            case PresetSortKey::byAuthor:   table = &index.authors;    break;
            case PresetSortKey::byBank:     table = &index.banks;      break;
            case PresetSortKey::byName:
            default:                        break;
        }

        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
        keyed.reserve (positions.size());

        for (size_t i = 0; i < positions.size(); ++i)
        {
            const auto& entry = index.entries[positions[i]];
            int value = entry.nameValue;

            switch (key)
            {
                case PresetSortKey::byCategory: value = entry.category; break;
                case PresetSortKey::byAuthor:   value = entry.author;   break;
                case PresetSortKey::byBank:     value = entry.bank;     break;
                case PresetSortKey::byName:
                default:                        break;
            }

            // Names always have a value, the others none when empty; the
            // text is what makes a key empty.
            const bool emptyKey = value < 0 || table->spellings[value].isEmpty();
            const int rank = emptyKey ? 0 : table->ranks[(size_t) value];
            keyed.emplace_back (libraryKey (favourite[positions[i]] != 0, emptyKey, rank, favouritesLead, descending), (std::uint32_t) i);
        }

        std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        PresetList sorted;
        sorted.reserve (keyed.size());
        index.rememberedPositions.clear();

        for (const auto& [key, i] : keyed)
        {
            sorted.push_back (std::move (filteredPresets[i]));
            index.rememberedPositions.push_back (positions[i]);
        }

        filteredPresets = std::move (sorted);
    }
    else
    {
        // A list with records the index does not know (nothing of ours
        // builds one): compare the texts themselves.
        auto keyOf = [this, key] (const Preset& preset) -> juce::String
        {
            switch (key)
            {
                case PresetSortKey::byCategory: return preset.category;
                case PresetSortKey::byAuthor:   return preset.author;
                case PresetSortKey::byBank:     return PresetBanks::nameOf (preset.file, root);
                case PresetSortKey::byName:
                default:                        return preset.file.getFileNameWithoutExtension();
            }
        };

        auto isFavorite = [&favorites] (const Preset& preset) { return favorites.count (preset.hash) != 0; };

        filteredPresets.erase (std::remove (filteredPresets.begin(), filteredPresets.end(), nullptr), filteredPresets.end());
        std::sort (filteredPresets.begin(), filteredPresets.end(), [&] (const std::shared_ptr<Preset>& a, const std::shared_ptr<Preset>& b)
        {
            return isBeforeInLibraryOrder (keyOf (*a), isFavorite (*a), keyOf (*b), isFavorite (*b), favouritesLead, descending);
        });
    }
}

PresetBrowseIndex::Groups PresetBrowseIndex::group (const PresetList& allPresets, const PresetList& filteredPresets,
                                                    const HashSet& favorites, const HashSet& featuredAuthors)
{
    auto& index = indexOf (allPresets);
    const auto& entries = index.entries;
    const auto count = entries.size();
    const auto favourite = index.favouriteMarks (favorites);

    // Menu order of every installed preset, once; every list and group below
    // is filled by walking this order, so each comes out sorted.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve (count);

    for (size_t i = 0; i < count; ++i)
        if (entries[i].preset != nullptr)
            keyed.emplace_back (menuKey (favourite[i] != 0, index.names.ranks[(size_t) entries[i].nameValue]), (std::uint32_t) i);

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::uint32_t> menuPosition (count, 0);

    for (size_t p = 0; p < keyed.size(); ++p)
        menuPosition[keyed[p].second] = (std::uint32_t) p;

    PresetList all, favouritePresets, user;
    all.reserve (keyed.size());

    for (const auto& [key, i] : keyed)
    {
        const auto& entry = entries[i];
        all.push_back (entry.preset);

        if (favourite[i])
            favouritePresets.push_back (entry.preset);

        if (entry.inUserBank)
            user.push_back (entry.preset);
    }

    // The Filtered list in menu order; it stays in library order itself.
    PresetList filtered = filteredPresets;
    std::vector<std::uint32_t> positions;

    if (index.positionsOf (filtered, positions))
    {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> filteredKeys;
        filteredKeys.reserve (filtered.size());

        for (size_t i = 0; i < filtered.size(); ++i)
            filteredKeys.emplace_back (menuPosition[positions[i]], (std::uint32_t) i);

        sortByKeys (filtered, filteredKeys);
    }
    else
    {
        filtered.erase (std::remove (filtered.begin(), filtered.end(), nullptr), filtered.end());
        std::sort (filtered.begin(), filtered.end(), [&favorites] (const std::shared_ptr<Preset>& a, const std::shared_ptr<Preset>& b)
        {
            return isBeforeInMenuOrder (a->file.getFileNameWithoutExtension(), favorites.count (a->hash) != 0,
                                        b->file.getFileNameWithoutExtension(), favorites.count (b->hash) != 0);
        });
    }

    // Groups and trees, each built with the value id it stands for. A group
    // or tree is created by the first preset (in the order of `allPresets`)
    // that belongs to it and takes that preset's spelling; presets then join
    // in menu order.
    struct Grouping
    {
        std::vector<PresetCategoryGroup> groups;
        std::vector<int> ids;               // category group id of each group
        std::vector<int> sizes;             // presets of each group

        void reserve()
        {
            for (size_t g = 0; g < groups.size(); ++g)
                groups[g].presets.reserve ((size_t) sizes[g]);
        }
    };

    struct Trees
    {
        std::vector<PresetCategoryTree> trees;
        std::vector<int> ids;               // tree id of each tree
        std::vector<int> slotOfId;          // tree index by id, -1 when none
        std::vector<Grouping> groups;         // parallel to `trees`
        std::unordered_map<std::uint64_t, int> groupSlots; // (tree index, group id) -> group index
        std::vector<std::pair<int, int>> slotOfEntry;      // (tree index, group index) by entry
    };

    auto textOr = [] (const juce::String& text, const char* placeholder) { return text.isNotEmpty() ? text : juce::String (placeholder); };

    Grouping categories;
    std::vector<int> categorySlotOfId ((size_t) index.categoryGroups.size(), -1);

    auto place = [&entries] (Trees& trees, size_t position, int treeId, const juce::String& treeName, int groupId, const juce::String& groupName)
    {
        auto& treeSlot = trees.slotOfId[(size_t) treeId];

        if (treeSlot < 0)
        {
            treeSlot = (int) trees.trees.size();
            trees.trees.push_back ({ treeName, {} });
            trees.ids.push_back (treeId);
            trees.groups.emplace_back();
        }

        auto& groups = trees.groups[(size_t) treeSlot];
        const auto key = (std::uint64_t (treeSlot) << 32) | std::uint32_t (groupId);
        const auto [found, isNew] = trees.groupSlots.try_emplace (key, (int) groups.groups.size());

        if (isNew)
        {
            groups.groups.push_back ({ groupName, {} });
            groups.ids.push_back (groupId);
            groups.sizes.push_back (0);
        }

        ++groups.sizes[(size_t) found->second];

        if (trees.slotOfEntry.empty())
            trees.slotOfEntry.assign (entries.size(), { -1, -1 });

        trees.slotOfEntry[position] = { treeSlot, found->second };
    };

    Trees byBank, byAuthor;
    byBank.slotOfId.assign ((size_t) index.bankTrees.size(), -1);
    byAuthor.slotOfId.assign ((size_t) index.authorTrees.size(), -1);

    // First pass, in installed order: create groups and trees.
    for (size_t position = 0; position < count; ++position)
    {
        const auto& entry = entries[position];

        if (entry.preset == nullptr)
            continue;

        const auto categoryName = textOr (entry.preset->category, noCategoryName);

        if (categorySlotOfId[(size_t) entry.categoryGroup] < 0)
        {
            categorySlotOfId[(size_t) entry.categoryGroup] = (int) categories.groups.size();
            categories.groups.push_back ({ categoryName, {} });
            categories.ids.push_back (entry.categoryGroup);
            categories.sizes.push_back (0);
        }

        ++categories.sizes[(size_t) categorySlotOfId[(size_t) entry.categoryGroup]];

        place (byBank, position, entry.bankTree, textOr (entry.bankName, PresetBanks::noBankName), entry.categoryGroup, categoryName);
        place (byAuthor, position, entry.authorTree, textOr (entry.preset->author, unknownAuthorName), entry.categoryGroup, categoryName);
    }

    // Second pass, in menu order: fill them.
    categories.reserve();

    for (auto* trees : { &byBank, &byAuthor })
        for (auto& groups : trees->groups)
            groups.reserve();

    for (const auto& [key, i] : keyed)
    {
        const auto& preset = entries[i].preset;
        categories.groups[(size_t) categorySlotOfId[(size_t) entries[i].categoryGroup]].presets.push_back (preset);

        for (auto* trees : { &byBank, &byAuthor })
        {
            const auto [tree, group] = trees->slotOfEntry[i];
            trees->groups[(size_t) tree].groups[(size_t) group].presets.push_back (preset);
        }
    }

    // Orders: the placeholder name (in any case) last, then natural order of
    // the names; featured authors ahead of the others. Names merged into one
    // id compare equal naturally, so the id's rank stands for each spelling.
    auto reorder = [] (auto& items, const std::vector<std::uint64_t>& keys)
    {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyedItems;
        keyedItems.reserve (items.size());

        for (size_t k = 0; k < items.size(); ++k)
            keyedItems.emplace_back (keys[k], (std::uint32_t) k);

        std::sort (keyedItems.begin(), keyedItems.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        std::remove_reference_t<decltype (items)> sorted;
        sorted.reserve (items.size());

        for (const auto& [k, position] : keyedItems)
            sorted.push_back (std::move (items[position]));

        items = std::move (sorted);
    };

    const auto noCategoryId = index.categoryGroups.find (noCategoryName);
    const auto noBankId = index.bankTrees.find (PresetBanks::noBankName);
    const auto unknownId = index.authorTrees.find (unknownAuthorName);

    auto sortGroups = [&] (Grouping& groups)
    {
        std::vector<std::uint64_t> keys;
        keys.reserve (groups.ids.size());

        for (const auto id : groups.ids)
            keys.push_back ((std::uint64_t (id == noCategoryId ? 1 : 0) << favouriteShift) | std::uint64_t (index.categoryGroups.ranks[(size_t) id]));

        reorder (groups.groups, keys);
    };

    auto sortTrees = [&] (Trees& trees, const Index::ValueTable& table, int placeholderId, bool featuredFirst)
    {
        std::vector<std::uint64_t> keys;
        keys.reserve (trees.ids.size());

        for (size_t t = 0; t < trees.trees.size(); ++t)
        {
            const auto id = trees.ids[t];
            std::uint64_t tier = 0;

            if (id == placeholderId)
                tier = 2;
            else if (featuredFirst)
                tier = featuredAuthors.count (trees.trees[t].name.toLowerCase()) != 0 ? 0 : 1;

            keys.push_back ((tier << favouriteShift) | std::uint64_t (table.ranks[(size_t) id]));

            sortGroups (trees.groups[t]);
            trees.trees[t].groups = std::move (trees.groups[t].groups);
        }

        reorder (trees.trees, keys);
    };

    sortGroups (categories);
    sortTrees (byBank, index.bankTrees, noBankId, false);
    sortTrees (byAuthor, index.authorTrees, unknownId, true);

    Groups result;
    result.menuAllPresets = std::move (all);
    result.menuFavoritePresets = std::move (favouritePresets);
    result.menuFilteredPresets = std::move (filtered);
    result.menuUserPresets = std::move (user);
    result.categoryGroups = std::move (categories.groups);
    result.bankTrees = std::move (byBank.trees);
    result.authorTrees = std::move (byAuthor.trees);
    return result;
}
