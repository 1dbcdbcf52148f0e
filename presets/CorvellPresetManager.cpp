#include "presets/CorvellPresetManager.h"

#include "platform/JsonWriter.h"
#include "platform/WakeSignal.h"
#include "presets/PresetBanks.h"
#include "presets/PresetBrowseIndex.h"
#include "presets/PresetFavorites.h"
#include "presets/PresetFilterRecord.h"
#include "presets/PresetKeys.h"
#include "presets/PresetNavigation.h"
#include "presets/PresetScanner.h"
#include "presets/PresetSlots.h"
#include "presets/PresetStoreHost.h"
#include "presets/PresetTree.h"

#include "presets/ListenerListWarning.h"

#include <algorithm>
#include <string>

namespace
{
constexpr const char* defaultFileStem = "default";
constexpr const char* noPresetSelected = "no preset selected";

// Per-instance property (saved with the plug-in state): the author of the
// preset the user loaded last, for the save page to offer.
constexpr const char* lastLoadedPresetAuthorKey = "last_loaded_preset_author";

// How often the message thread looks for a parameter change flagged from
// another thread. Short enough that the modified mark follows a knob at
// once, long enough to cost nothing.
std::shared_ptr<Preset> readDefaultPreset (const juce::File& file,
                                           const Preset::Hasher& hasher,
                                           const Preset::Validator* validator,
                                           const Preset::Validator* legacyValidator,
                                           bool tryLegacyFormat)
{
    try
    {
        if (tryLegacyFormat)
            return Preset::loadFromFileOfEitherFormat (file, hasher, validator, legacyValidator, true);

        return Preset::loadFromFile (file, hasher, validator, true);
    }
    catch (const std::string&)
    {
    }

    return {};
}

constexpr const char* genericCategoryName = "Generic";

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

    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (juce::int64) (*p - '0'));

    return negative ? -value : value;
}
} // namespace

//==============================================================================
// A parameter change may arrive on the host's audio thread, which must never
// post a message (posting locks and may allocate). The change only sets a
// flag there and wakes the message thread, which posts the message.
class CorvellPresetManager::ParameterChangePoster
{
public:
    explicit ParameterChangePoster (CorvellPresetManager& owner) : wake ([&owner] { owner.postPendingParameterChange(); }) {}

    void ring() noexcept { wake.ring(); }

private:
    WakeSignal wake;
};

// Marks the calling thread as the one applying a state for as long as it
// lives. Nests on one thread; the caller holds the processor's state lock, so
// no other thread applies a state meanwhile.
class CorvellPresetManager::ScopedStateApplication
{
public:
    explicit ScopedStateApplication (CorvellPresetManager& owner_)
        : owner (owner_),
          previous (owner.stateApplyingThread.exchange (juce::Thread::getCurrentThreadId(), std::memory_order_acq_rel))
    {
    }

    ~ScopedStateApplication() { owner.stateApplyingThread.store (previous, std::memory_order_release); }

private:
    CorvellPresetManager& owner;
    const juce::Thread::ThreadID previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedStateApplication)
};

//==============================================================================
CorvellPresetManager::CorvellPresetManager (PresetStoreHost& processor_,
                                            const juce::File& presetRoot_,
                                            std::unique_ptr<Preset::Validator> presetValidator_,
                                            std::unique_ptr<Preset::Validator> legacyPresetValidator_,
                                            std::unique_ptr<Preset::Hasher> presetHasher_)
    : processor (processor_),
      presetRoot (presetRoot_),
      presetValidator (std::move (presetValidator_)),
      legacyPresetValidator (std::move (legacyPresetValidator_)),
      presetHasher (std::move (presetHasher_)),
      slots (std::make_unique<PresetSlots>()),
      navigation (std::make_unique<PresetNavigation>()),
      browseIndex (std::make_unique<PresetBrowseIndex> (presetRoot))
{
    jassert (presetHasher != nullptr);

    if (presetRoot.getFullPathName().isNotEmpty() && ! presetRoot.exists())
        presetRoot.createDirectory();

    scanner = std::make_unique<PresetScanner> (presetRoot, *presetHasher, presetValidator.get(), legacyPresetValidator.get(),
                                               [this] (const char* message) { sendActionMessage (message); },
                                               syncResult, syncResultMutex);

    parameterChangePoster = std::make_unique<ParameterChangePoster> (*this);

    addActionListener (this);
}

CorvellPresetManager::~CorvellPresetManager()
{
    // Messages still queued must not reach a half-destroyed manager, and no
    // parameter callback may arrive once the members start to go.
    removeAllActionListeners();
    processor.removeParameterListener (this);
    parameterChangePoster.reset();

    // The scan thread posts through this broadcaster and writes the sync
    // result: it must be gone before they are.
    scanner.reset();
}

void CorvellPresetManager::initialise()
{
    loadDefaultPresetFromDisk();
    readIndexFilesAndStartScan();
    resetSlots();

    processor.addParameterListener (this);
}

void CorvellPresetManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void CorvellPresetManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void CorvellPresetManager::audioProcessorParameterChanged (juce::AudioProcessor* changedProcessor, int parameterIndex, float)
{
    if (changedProcessor == nullptr)
        return;

    const auto& parameters = changedProcessor->getParameters();

    if ((unsigned int) parameterIndex >= (unsigned int) parameters.size())
        return;

    auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters.getUnchecked (parameterIndex));

    if (withId == nullptr)
        return;

    // Copying the identifier only bumps a reference count: nothing here
    // allocates, so the audio thread may run it.
    if (processor.isGlobalParameter (withId->getParameterID()))
        return;

    if (stateApplyingThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId())
        return;

    // An automation ramp calls this for every step; only the first change
    // after the flags were reset asks for a message.
    if (modified.load (std::memory_order_acquire) && ! slots->areEqual())
        return;

    const bool wasModified = modified.exchange (true, std::memory_order_acq_rel);
    const bool wereEqual = slots->markUnequal();

    if (! wasModified || wereEqual)
    {
        parameterChangePending.store (true, std::memory_order_release);
        parameterChangePoster->ring();
    }
}

void CorvellPresetManager::postPendingParameterChange()
{
    if (parameterChangePending.exchange (false, std::memory_order_acq_rel))
        sendActionMessage (PresetMessages::parameterChanged);
}

void CorvellPresetManager::actionListenerCallback (const juce::String& message)
{
    if (message == PresetMessages::parameterChanged)
    {
        listeners.call ([this] (Listener& l) { l.presetManagerModifiedChanged (*this); });
        listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
    }
    else if (message == PresetMessages::refreshPreset)
    {
        loadPreset (nullptr, false, true);
    }
    else if (message == PresetMessages::resetSlots)
    {
        resetSlots();
    }
    else if (message == PresetScanner::progressMessage)
    {
        listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });
    }
    else if (message == PresetScanner::skippedMessage)
    {
        scanner->finishSkipped();
        listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });
    }
    else if (message == PresetScanner::completedMessage)
    {
        completeScan();
    }
}

juce::CriticalSection& CorvellPresetManager::stateLock() const
{
    return processor.getStateLock();
}

//==============================================================================
void CorvellPresetManager::loadPreset (std::shared_ptr<Preset> preset, bool rememberAuthor, bool keepGlobalParameters)
{
    const juce::ScopedLock lock (stateLock());

    currentPreset = preset;

    if (preset != nullptr)
    {
        {
            const ScopedStateApplication applying (*this);
            preset->apply (processor, keepGlobalParameters);
        }

        if (rememberAuthor)
            processor.getSessionProperties().setValue (lastLoadedPresetAuthorKey, preset->author);
    }

    listeners.call ([this] (Listener& l) { l.presetManagerCurrentPresetChanged (*this); });

    if (modified.exchange (false))
        listeners.call ([this] (Listener& l) { l.presetManagerModifiedChanged (*this); });

    slots->storeInActive (processor.getProcessorState());
    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });

    randomised = false;
}

void CorvellPresetManager::setNavigationList (PresetList& list)
{
    navigation->set (list, { allPresets, filteredPresets, menuAllPresets, menuFavoritePresets, menuFilteredPresets,
                             menuUserPresets, categoryGroups, bankTrees, authorTrees });
    listeners.call ([this] (Listener& l) { l.presetManagerNavigationListChanged (*this); });
}

CorvellPresetManager::PresetList* CorvellPresetManager::getNavigationList()
{
    return navigation->get ({ allPresets, filteredPresets, menuAllPresets, menuFavoritePresets, menuFilteredPresets,
                              menuUserPresets, categoryGroups, bankTrees, authorTrees });
}

void CorvellPresetManager::loadPreviousPreset (PresetList::const_iterator first, PresetList::const_iterator last, bool wrap)
{
    loadNeighbour (first, last, wrap, false);
}

void CorvellPresetManager::loadNextPreset (PresetList::const_iterator first, PresetList::const_iterator last, bool wrap)
{
    loadNeighbour (first, last, wrap, true);
}

void CorvellPresetManager::loadNeighbour (PresetList::const_iterator first, PresetList::const_iterator last, bool wrap, bool forward)
{
    const juce::ScopedLock lock (stateLock());

    if (currentPreset == nullptr || first == last)
    {
        // Walking backwards from nowhere starts at the top too.
        if (menuAllPresets.empty())
            return;

        auto firstOfAll = menuAllPresets.front();
        loadPreset (std::move (firstOfAll), true, true);
        setNavigationList (menuAllPresets);
        return;
    }

    // The target is copied out before loading: the load notifies listeners,
    // and the range must not be touched after that.
    std::shared_ptr<Preset> target;
    auto found = std::find_if (first, last, [this] (const std::shared_ptr<Preset>& entry) { return entry.get() == currentPreset.get(); });

    if (found == last)
        target = *first;
    else if (forward)
    {
        if (std::next (found) != last)
            target = *std::next (found);
        else if (wrap)
            target = *first;
    }
    else
    {
        if (found != first)
            target = *std::prev (found);
        else if (wrap)
            target = *std::prev (last);
    }

    if (target != nullptr)
        loadPreset (std::move (target), true, true);
}

juce::String CorvellPresetManager::getCurrentPresetName()
{
    const juce::ScopedLock lock (stateLock());
    return restoredPresetName.isNotEmpty() ? restoredPresetName : juce::String (noPresetSelected);
}

//==============================================================================
void CorvellPresetManager::loadDefaultPresetFromDisk()
{
    const auto folder = presetRoot.getChildFile (PresetTree::defaultFolderName);
    const auto currentFile = folder.getChildFile (juce::String (defaultFileStem) + PresetTree::currentExtension);

    if (currentFile.existsAsFile())
    {
        if (auto preset = readDefaultPreset (currentFile, *presetHasher, presetValidator.get(), legacyPresetValidator.get(), false))
            defaultPreset = std::move (preset);

        return;
    }

    const auto legacyFile = folder.getChildFile (juce::String (defaultFileStem) + PresetTree::legacyExtension);

    if (legacyFile.existsAsFile())
        if (auto preset = readDefaultPreset (legacyFile, *presetHasher, presetValidator.get(), legacyPresetValidator.get(), true))
            defaultPreset = std::move (preset);
}

bool CorvellPresetManager::saveDefaultPreset (const juce::var& processorState, const juce::var& midiMappings)
{
    const auto folder = presetRoot.getChildFile (PresetTree::defaultFolderName);

    if (! folder.isDirectory())
    {
        // A stray file of that name stands where the folder belongs.
        if (folder.existsAsFile())
            folder.deleteFile();

        folder.createDirectory();
    }

    auto* state = processorState.getDynamicObject();

    if (state == nullptr || ! state->hasProperty (PresetKeys::pluginId))
        return false;

    const auto file = folder.getChildFile (juce::String (defaultFileStem) + PresetTree::currentExtension);
    std::shared_ptr<Preset> preset = Preset::create (file,
                                                     state->getProperty (PresetKeys::pluginId).toString(),
                                                     {}, juce::URL(), {}, {}, {}, {},
                                                     processorState, *presetHasher, true);

    // The new file replaces the old one in one rename; until that has
    // happened the previous default stays on disk and in use.
    if (! preset->save (processorState, midiMappings))
        return false;

    defaultPreset = preset;

    // Whatever else lies in the folder (a legacy default, an older file)
    // would only shadow or confuse the one just written.
    juce::Array<juce::File> leftovers;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile() != preset->file)
            leftovers.add (entry.getFile());

    for (const auto& leftover : leftovers)
        leftover.deleteRecursively();

    return true;
}

//==============================================================================
void CorvellPresetManager::resetSlots()
{
    slots->storeInBoth (processor.getProcessorState());
    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
}

void CorvellPresetManager::selectSlot (int slot)
{
    if (! slots->isOtherSlot (slot))
        return;

    const auto state = slots->switchSlots (processor.getProcessorState());

    if (! state.isVoid())
    {
        // Comparing slots is not editing: the preset's modified mark stays
        // as it was.
        const juce::ScopedLock lock (stateLock());
        const ScopedStateApplication applying (*this);
        processor.setProcessorState (state, true, false);
    }

    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
}

void CorvellPresetManager::copySlot()
{
    slots->storeInBoth (processor.getProcessorState());
    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
}

int CorvellPresetManager::getActiveSlot() const
{
    return slots->getActiveSlot();
}

bool CorvellPresetManager::areSlotsEqual() const
{
    return slots->areEqual();
}

//==============================================================================
// Listener calls of the browsing operations, which a host thread restoring
// the plug-in state may run too.

void CorvellPresetManager::notifyListeners (void (Listener::*callback) (CorvellPresetManager&))
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        listeners.call ([this, callback] (Listener& l) { (l.*callback) (*this); });
        return;
    }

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

    const auto currentPath = currentPreset != nullptr ? currentPreset->file.getFullPathName() : juce::String();

    // Iterate over a copy: re-applying the current preset notifies
    // listeners, which must not be able to pull the list from under us.
    const auto installed = allPresets;

    if (currentPath.isNotEmpty())
        for (const auto& entry : installed)
            if (entry != nullptr && entry->file.getFullPathName().equalsIgnoreCase (currentPath))
                loadPreset (entry, false, true);

    banks = PresetBanks::collect (installed, presetRoot);

    notifyListeners (&Listener::presetManagerBanksChanged);
    notifyListeners (&Listener::presetManagerFavoritesChanged);

    featuredAuthors = PresetFavorites::readFeaturedAuthors (presetRoot);
    notifyListeners (&Listener::presetManagerFeaturedChanged);

    applyFilters();
}

//==============================================================================
// Favourites.

void CorvellPresetManager::toggleFavorite (const juce::String& hash)
{
    const juce::ScopedLock lock (stateLock());

    if (favorites.erase (hash) == 0)
        favorites.insert (hash);

    notifyListeners (&Listener::presetManagerFavoritesChanged);
    rebuildBrowserGroups();
}

void CorvellPresetManager::addFavoriteHash (const juce::String& hash)
{
    if (hash.isEmpty())
        return;

    const juce::ScopedLock lock (stateLock());

    if (favorites.insert (hash).second)
        notifyListeners (&Listener::presetManagerFavoritesChanged);
}

bool CorvellPresetManager::isFavorite (const juce::String& hash) const
{
    if (hash.isEmpty())
        return false;

    const juce::ScopedLock lock (stateLock());
    return favorites.count (hash) > 0;
}

void CorvellPresetManager::readFavorites()
{
    auto read = PresetFavorites::read (presetRoot);

    const juce::ScopedLock lock (stateLock());
    favorites = std::move (read);
}

void CorvellPresetManager::writeFavorites()
{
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

        for (size_t i = 0; i < allPresets.size(); ++i)
        {
            const auto& preset = allPresets[i];
            auto* object = new juce::DynamicObject();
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
        const auto index = leadingInteger (id, size);

        if (index < 0 || index >= size)
            return;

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

    auto result = browseIndex->filter (allPresets, filters, favorites);
    categoryOptions = std::move (result.categoryOptions);
    authorOptions = std::move (result.authorOptions);
    tagOptions = std::move (result.tagOptions);
    filteredPresets = std::move (result.filteredPresets);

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
    processor.getSessionProperties().setValue (PresetKeys::presetFilters, PresetFilterRecord::toText (getFilters()));
}

void CorvellPresetManager::restoreFilters (const juce::String& savedFilters)
{
    auto restored = PresetFilterRecord::fromText (savedFilters);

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

    if (includeGeneric && std::none_of (copy.begin(), copy.end(), [] (const FilterOption& o) { return o.name.equalsIgnoreCase (genericCategoryName); }))
        copy.push_back ({ genericCategoryName, 0, 0 });

    return copy;
}

std::vector<CorvellPresetManager::FilterOption> CorvellPresetManager::getTags() const
{
    const juce::ScopedLock lock (stateLock());
    return tagOptions;
}

std::shared_ptr<CorvellPresetManager::Bank> CorvellPresetManager::getSelectedBank() const
{
    const juce::ScopedLock lock (stateLock());

    const auto slash = filters.prefix.indexOfChar ('/');
    const auto bankName = slash >= 0 ? filters.prefix.substring (0, slash) : filters.prefix;

    for (const auto& bank : banks)
        if (bank != nullptr && bank->name.equalsIgnoreCase (bankName))
            return bank;

    return {};
}

juce::String CorvellPresetManager::getBankName (const juce::File& presetFile) const
{
    return PresetBanks::nameOf (presetFile, presetRoot);
}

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

//==============================================================================
// Start-up, scan and cache.

void CorvellPresetManager::readIndexFilesAndStartScan()
{
    readFavorites();

    PresetList cached;
    const auto cacheLoaded = scanner->readCache (cached);

    if (cacheLoaded)
        setPresets (cached);

    startScan (true, cacheLoaded);
}

bool CorvellPresetManager::startScan (bool startUp, bool cacheLoaded)
{
    PresetList installed;

    {
        const juce::ScopedLock lock (stateLock());
        installed = allPresets;
    }

    return scanner->start (startUp, cacheLoaded, processor.getProductName(), std::move (installed));
}

void CorvellPresetManager::rescan()
{
    if (scanner->isRunning() || ! startScan (false, false))
        return;

    setPresets (PresetList());
    listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });
}

bool CorvellPresetManager::isScanning() const
{
    return scanner->isRunning();
}

int CorvellPresetManager::getNumPresetsFound() const
{
    return scanner->getNumFound();
}

float CorvellPresetManager::getScanProgress() const
{
    return scanner->getProgress();
}

void CorvellPresetManager::completeScan()
{
    auto outcome = scanner->finishCompleted();
    listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });

    // Where the favourites' presets lay: the list from before the scan, and
    // whatever the browser installed while it ran.
    auto previousPresets = std::move (outcome.presetsBeforeScan);

    {
        const juce::ScopedLock lock (stateLock());
        previousPresets.insert (previousPresets.end(), allPresets.begin(), allPresets.end());
    }

    setPresets (outcome.presets);

    {
        const juce::ScopedLock lock (stateLock());
        PresetFavorites::prune (favorites, allPresets, previousPresets, outcome.foldersRead);
    }

    listeners.call ([this] (Listener& l) { l.presetManagerFavoritesChanged (*this); });

    writeCache();
    writeFavorites();
}

void CorvellPresetManager::writeCache()
{
    PresetList installed;

    {
        const juce::ScopedLock lock (stateLock());
        installed = allPresets;
    }

    scanner->writeCache (installed);
}

void CorvellPresetManager::setRootHash (const juce::String& hash)
{
    scanner->setRootHash (hash);
}

juce::String CorvellPresetManager::getRootHash() const
{
    return scanner->getRootHash();
}
