/*
 * Keeps the installed preset list and everything derived from it in step: banks, favourites,
 * filter options, the filtered list and the menu's groups. A new list enters through setPresets
 * and ends in applyFilters, which filters, sorts and then regroups, each step reading what the
 * previous one stored. Shared lists are read and replaced under the processor's state lock, which
 * is re-entrant, so these methods can call each other while holding it. Work that needs no shared
 * state, such as favourites file access and JSON text, happens outside the lock where the method
 * allows it. Calls that concern listeners are passed to the message thread when they start
 * elsewhere.
 */
#include "presets/CorvellPresetManager.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"
#include "presets/PresetBanks.h"
#include "presets/PresetBrowseIndex.h"
#include "presets/PresetFavorites.h"
#include "presets/PresetKeys.h"
#include "presets/PresetStoreHost.h"

#include "presets/ListenerListWarning.h"

#include <algorithm>

namespace
{
constexpr const char* genericCategoryName = "Generic";

namespace FilterKeys
{
// These texts are the format of the saved record, written by saveFilters and read back by
// restoreFilters. Changing one makes records saved earlier fall back to the default for that
// field.
constexpr const char* prefix = "prefix";
constexpr const char* includeSubfolders = "include_subfolders";
constexpr const char* phrase = "phrase";
constexpr const char* category = "category";
constexpr const char* author = "author";
constexpr const char* tags = "tags";
constexpr const char* favoritesOnly = "favorites_only";
} // namespace FilterKeys

// A saved filter record is a few hundred bytes; a host state carrying more
// than this under the key is not ours.
constexpr int maxSavedFiltersLength = 1 << 20;

// The number at the start of `text`, read like C's atoi: leading white space,
// an optional sign, decimal digits up to the first other character; no
// digits give 0. Values beyond `limit` (either sign) saturate there, where
// atoi would overflow.
juce::int64 leadingInteger (const juce::String& text, juce::int64 limit)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    // At most one sign is consumed, so "+-5" stops at the second sign and gives 0.
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;

    // Clamping after each digit keeps the next multiplication small, however long the text is.
    // With limit 120, "4567" goes 4, 45, 120, 120.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (juce::int64) (*p - '0'));

    return negative ? -value : value;
}
} // namespace

void CorvellPresetManager::notifyListeners (void (Listener::*callback) (CorvellPresetManager&))
{
    // Asks for the message manager without creating one as a side effect. When none exists there
    // is no queue to post to, so the call is made directly.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        listeners.call ([this, callback] (Listener& l) { (l.*callback) (*this); });
        return;
    }

    // The queued call holds only a weak reference, so waiting in the queue does not prolong
    // `lifetime`, and the check must come before any use of `this`.
    std::weak_ptr<char> alive = lifetime;

    juce::MessageManager::callAsync ([this, alive, callback]
    {
        if (alive.lock() != nullptr)
            listeners.call ([this, callback] (Listener& l) { (l.*callback) (*this); });
    });
}

//==============================================================================
// Installed list, banks, featured authors.

void CorvellPresetManager::setPresets (const PresetList& presets)
{
    const juce::ScopedLock lock (stateLock());

    if (&presets != &allPresets)
        allPresets = presets;

    // The path is taken before anything is loaded, because loadPreset replaces `currentPreset`.
    // Records are matched by path since a new list may hold different objects for the same files.
    const auto currentPath = currentPreset != nullptr ? currentPreset->file.getFullPathName() : juce::String();

    // Iterate over a copy: re-applying the current preset notifies
    // listeners, which must not be able to pull the list from under us.
    const auto installed = allPresets;

    if (currentPath.isNotEmpty())
        for (const auto& entry : installed)
            if (entry != nullptr && entry->file.getFullPathName().equalsIgnoreCase (currentPath))
                loadPreset (entry, false, true);

    // Banks are replaced before the filters run, so listeners called from here on find banks that
    // belong to the new list.
    banks = PresetBanks::collect (installed, presetRoot);

    notifyListeners (&Listener::presetManagerBanksChanged);
    notifyListeners (&Listener::presetManagerFavoritesChanged);

    // Must come before applyFilters, whose last step passes `featuredAuthors` to the grouping.
    featuredAuthors = PresetFavorites::readFeaturedAuthors (presetRoot);
    notifyListeners (&Listener::presetManagerFeaturedChanged);

    applyFilters();
}

//==============================================================================
// Favourites.

void CorvellPresetManager::toggleFavorite (const juce::String& hash)
{
    const juce::ScopedLock lock (stateLock());

    // erase returns the number of hashes removed, so 0 means the hash was absent and this call is
    // an add. Only the groups are rebuilt below: this method does not filter or sort
    // `filteredPresets` again, even when the favourites-only filter is on.
    if (favorites.erase (hash) == 0)
        favorites.insert (hash);

    notifyListeners (&Listener::presetManagerFavoritesChanged);
    rebuildBrowserGroups();
}

void CorvellPresetManager::readFavorites()
{
    // The file is read before the lock is taken, so other threads do not wait for the disk; only
    // the swap is guarded.
    auto read = PresetFavorites::read (presetRoot);

    const juce::ScopedLock lock (stateLock());
    favorites = std::move (read);
}

void CorvellPresetManager::writeFavorites()
{
    // Writing from a copy keeps the disk access outside the lock.
    std::unordered_set<juce::String> copy;

    {
        const juce::ScopedLock lock (stateLock());
        copy = favorites;
    }

    PresetFavorites::write (presetRoot, copy);
}

//==============================================================================
// The assistant's preset list.

juce::String CorvellPresetManager::getPresetListJson()
{
    juce::Array<juce::var> list;

    {
        const juce::ScopedLock lock (stateLock());
        list.ensureStorageAllocated ((int) allPresets.size());

        // A null entry still produces an object with empty fields. Skipping it would shift the ids
        // after it, and loadPresetById uses them as positions in `allPresets`.
        for (size_t i = 0; i < allPresets.size(); ++i)
        {
            const auto& preset = allPresets[i];
            auto* object = new juce::DynamicObject();
            // The var takes shared ownership of the reference-counted object, so the raw pointer
            // stays valid while the properties are set.
            const juce::var entry (object);

            juce::Array<juce::var> tags;

            if (preset != nullptr)
                for (const auto& tag : preset->tags)
                    tags.add (tag);

            object->setProperty ("id", juce::String ((juce::int64) i));
            object->setProperty ("name", preset != nullptr ? preset->file.getFileNameWithoutExtension() : juce::String());
            object->setProperty ("author", preset != nullptr ? preset->author : juce::String());
            object->setProperty ("category", preset != nullptr ? preset->category : juce::String());
            object->setProperty ("tags", tags);
            list.add (entry);
        }
    }

    return JsonWriter::toText (list, false);
}

void CorvellPresetManager::loadPresetById (const juce::String& id)
{
    std::shared_ptr<Preset> preset;

    {
        const juce::ScopedLock lock (stateLock());
        const auto size = (juce::int64) allPresets.size();
        // Using the size as the limit turns every larger number into an index the range check
        // rejects. With 120 presets, "9999" becomes 120 and is refused, "-3" is refused, and
        // "7abc" loads entry 7. An empty list refuses everything, since 0 is already out of range.
        const auto index = leadingInteger (id, size);

        if (index < 0 || index >= size)
            return;

        // The shared pointer keeps the chosen record alive after the lock is released, even if the
        // list is replaced before the load runs.
        preset = allPresets[(size_t) index];
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        loadPreset (std::move (preset), false, true);
        return;
    }

    // The assistant calls from a thread of its own. Loading notifies the
    // preset browser, whose components live on the message thread, so the
    // load itself goes there.
    std::weak_ptr<char> alive = lifetime;

    juce::MessageManager::callAsync ([this, alive, preset]
    {
        if (alive.lock() != nullptr)
            loadPreset (preset, false, true);
    });
}

//==============================================================================
// Filters, sorting and the menu's groups: the work is the browse index's; the
// lists it gives are installed here, under the state lock.

void CorvellPresetManager::applyFilters()
{
    // Held throughout: a state restore on a host thread writes `filters` and
    // runs this too, and the lists must never change under a reader that
    // holds the lock.
    const juce::ScopedLock lock (stateLock());

    // The options and the filtered list come from one pass over the same `allPresets`, `filters`
    // and `favorites`, so they are stored together under one lock.
    auto result = browseIndex->filter (allPresets, filters, favorites);
    categoryOptions = std::move (result.categoryOptions);
    authorOptions = std::move (result.authorOptions);
    tagOptions = std::move (result.tagOptions);
    filteredPresets = std::move (result.filteredPresets);

    // Sorting comes before the regrouping below, because the groups are built from
    // `filteredPresets` as it stands then.
    sortPresets();
    notifyListeners (&Listener::presetManagerFilteredPresetsChanged);
    rebuildBrowserGroups();
}

void CorvellPresetManager::sortPresets()
{
    // The list is rewritten in place; a restore on a host thread rewrites it
    // under the same lock.
    const juce::ScopedLock lock (stateLock());

    browseIndex->sort (allPresets, filteredPresets, sortKey.load(), favoritesFirst.load(), sortDescending.load(), favorites);
    notifyListeners (&Listener::presetManagerFilteredPresetsChanged);
}

void CorvellPresetManager::rebuildBrowserGroups()
{
    const juce::ScopedLock lock (stateLock());

    // Replaces the contents of all seven lists, so iterators and references into the old groups
    // are invalid afterwards. Code that keeps a group across this call has to look it up again.
    auto groups = browseIndex->group (allPresets, filteredPresets, favorites, featuredAuthors);
    menuAllPresets = std::move (groups.menuAllPresets);
    menuFavoritePresets = std::move (groups.menuFavoritePresets);
    menuFilteredPresets = std::move (groups.menuFilteredPresets);
    menuUserPresets = std::move (groups.menuUserPresets);
    categoryGroups = std::move (groups.categoryGroups);
    bankTrees = std::move (groups.bankTrees);
    authorTrees = std::move (groups.authorTrees);
}

void CorvellPresetManager::saveFilters()
{
    // Works on a snapshot, so the lock is not held here while the record is built and the session
    // properties are written.
    const auto current = getFilters();

    auto* object = new juce::DynamicObject();
    const juce::var record (object);

    juce::Array<juce::var> tags;

    for (const auto& tag : current.tags)
        tags.add (tag);

    object->setProperty (FilterKeys::prefix, current.prefix);
    object->setProperty (FilterKeys::includeSubfolders, current.includeSubfolders);
    object->setProperty (FilterKeys::phrase, current.phrase);
    object->setProperty (FilterKeys::category, current.category);
    object->setProperty (FilterKeys::author, current.author);
    object->setProperty (FilterKeys::tags, tags);
    object->setProperty (FilterKeys::favoritesOnly, current.favoritesOnly);

    processor.getSessionProperties().setValue (PresetKeys::presetFilters, JsonWriter::toText (record, true));
}

void CorvellPresetManager::restoreFilters (const juce::String& savedFilters)
{
    Filters restored;

    // An oversized text is not parsed at all. It yields a void var, which has no object, so
    // `restored` keeps its defaults just as for malformed text.
    const auto parsed = savedFilters.length() <= maxSavedFiltersLength ? BoundedJson::parse (savedFilters) : juce::var();

    if (auto* object = parsed.getDynamicObject())
    {
        auto text = [object] (const char* key) { return object->hasProperty (key) ? object->getProperty (key).toString() : juce::String(); };
        // The fallback matters because the two flags have different defaults: subfolders are
        // included, favourites-only is off.
        auto flag = [object] (const char* key, bool fallback) { return object->hasProperty (key) ? (bool) object->getProperty (key) : fallback; };

        restored.prefix = text (FilterKeys::prefix);
        restored.includeSubfolders = flag (FilterKeys::includeSubfolders, true);
        restored.phrase = text (FilterKeys::phrase);
        restored.category = text (FilterKeys::category);
        restored.author = text (FilterKeys::author);
        restored.favoritesOnly = flag (FilterKeys::favoritesOnly, false);

        // A missing or non-array value gives a null pointer here, which leaves the tag list empty.
        if (auto* tags = object->getProperty (FilterKeys::tags).getArray())
            for (const auto& tag : *tags)
                restored.tags.add (tag.toString());
    }

    // Parsing is finished by now, so the lock covers only the exchange and the filtering that
    // follows. `filters` must be assigned first, because getSelectedBank reads the prefix from it.
    // That check also needs `banks` to be filled: with no banks installed, any prefix is dropped.
    const juce::ScopedLock lock (stateLock());
    filters = std::move (restored);

    // A bank that has gone since the state was saved falls back to all banks.
    if (getSelectedBank() == nullptr)
        filters.prefix = {};

    applyFilters();
}

void CorvellPresetManager::clearFilters()
{
    {
        // The lock ends with this block, before saveFilters writes the properties. The values
        // match what restoreFilters uses for missing keys.
        const juce::ScopedLock lock (stateLock());
        filters.includeSubfolders = true;
        filters.category = {};
        filters.author = {};
        filters.tags.clear();
        filters.favoritesOnly = false;
    }

    saveFilters();
    applyFilters();
}

CorvellPresetManager::Filters CorvellPresetManager::getFilters() const
{
    const juce::ScopedLock lock (stateLock());
    return filters;
}

std::vector<CorvellPresetManager::FilterOption> CorvellPresetManager::getCategories (bool includeGeneric) const
{
    std::vector<FilterOption> copy;

    {
        const juce::ScopedLock lock (stateLock());
        copy = categoryOptions;
    }

    // The extra entry goes into the caller's copy only, and `categoryOptions` stays as the filter
    // left it. The comparison ignores case, so an existing "generic" prevents a second entry.
    if (includeGeneric && std::none_of (copy.begin(), copy.end(), [] (const FilterOption& o) { return o.name.equalsIgnoreCase (genericCategoryName); }))
        copy.push_back ({ genericCategoryName, 0, 0 });

    return copy;
}

std::vector<CorvellPresetManager::FilterOption> CorvellPresetManager::getTags() const
{
    // The returned copy is made before the lock is released.
    const juce::ScopedLock lock (stateLock());
    return tagOptions;
}

std::shared_ptr<CorvellPresetManager::Bank> CorvellPresetManager::getSelectedBank() const
{
    const juce::ScopedLock lock (stateLock());

    // For "Keys/Soft" the slash is at 4 and the name is "Keys"; a prefix without a slash is the
    // bank name itself.
    const auto slash = filters.prefix.indexOfChar ('/');
    const auto bankName = slash >= 0 ? filters.prefix.substring (0, slash) : filters.prefix;

    for (const auto& bank : banks)
        if (bank != nullptr && bank->name.equalsIgnoreCase (bankName))
            return bank;

    return {};
}

// Uses the same root that setPresets passes when collecting the banks.
juce::String CorvellPresetManager::getBankName (const juce::File& presetFile) const
{
    return PresetBanks::nameOf (presetFile, presetRoot);
}

// Static and free of manager state, so it needs no lock; the caller supplies the favourite marks.
bool CorvellPresetManager::isBeforeInLibraryOrder (const juce::String& keyA, bool favoriteA,
                                                   const juce::String& keyB, bool favoriteB,
                                                   bool favoritesFirst, bool descending)
{
    return PresetBrowseIndex::isBeforeInLibraryOrder (keyA, favoriteA, keyB, favoriteB, favoritesFirst, descending);
}

bool CorvellPresetManager::isBeforeInMenuOrder (const juce::String& nameA, bool favoriteA,
                                                const juce::String& nameB, bool favoriteB)
{
    return PresetBrowseIndex::isBeforeInMenuOrder (nameA, favoriteA, nameB, favoriteB);
}
