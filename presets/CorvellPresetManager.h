#pragma once

#include "presets/FactorySyncResult.h"
#include "presets/Preset.h"
#include "presets/PresetLists.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class PresetBrowseIndex;
class PresetNavigation;
class PresetScanner;
class PresetSlots;
class PresetStoreHost;

// The preset store of one processor instance: every list the preset browser
// shows, the current and default presets, the favourites, the modified and
// randomised flags, the A/B compare slots and the list that previous/next
// walk. It learns about parameter changes from the processor, talks to
// itself through short text messages handled on the message thread, and
// tells its listeners about every change.
//
// It knows its processor only as a PresetStoreHost, and hands its work to
// parts of its own: the scan thread and the cache (PresetScanner), the
// filters, the library order and the menu's groups (PresetBrowseIndex), the
// saved filter record (PresetFilterRecord), the favourites files
// (PresetFavorites), the banks and their artwork (PresetBanks), the A/B slots
// (PresetSlots) and the navigation list (PresetNavigation). What is public
// here is what the browser, the processor and the editor read and write.
//
// Threads. Everything runs on the message thread except:
// - audioProcessorParameterChanged, which the host may call on its audio
//   thread: it only flips atomic flags, and a message-thread timer turns
//   them into the "parameter_changed" message;
// - the host's state save and restore, which read `currentPreset` and write
//   `restoredPresetName` under the processor's state lock.
// The processor's state lock guards `currentPreset`, `restoredPresetName`,
// `allPresets`, `banks`, `featuredAuthors` and `favorites`. The slots and
// the navigation list belong to the message thread and take no lock.
class CorvellPresetManager : public juce::AudioProcessorListener,
                             public juce::ActionBroadcaster,
                             public juce::ActionListener
{
public:
    using PresetList = ::PresetList;
    using Bank = PresetBank;
    using CategoryGroup = PresetCategoryGroup;
    using CategoryTree = PresetCategoryTree;
    using SortKey = PresetSortKey;
    using Filters = PresetFilters;
    using FilterOption = PresetFilterOption;

    // Called on the message thread. Every callback has an empty default, so
    // a listener implements only what it shows.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void presetManagerFilteredPresetsChanged (CorvellPresetManager&) {}
        virtual void presetManagerFavoritesChanged (CorvellPresetManager&) {}
        virtual void presetManagerFeaturedChanged (CorvellPresetManager&) {}
        virtual void presetManagerCurrentPresetChanged (CorvellPresetManager&) {}
        virtual void presetManagerNavigationListChanged (CorvellPresetManager&) {}
        virtual void presetManagerModifiedChanged (CorvellPresetManager&) {}
        virtual void presetManagerSlotsChanged (CorvellPresetManager&) {}
        virtual void presetManagerBanksChanged (CorvellPresetManager&) {}
        virtual void presetManagerScanStateChanged (CorvellPresetManager&) {}
    };

    // Keeps the processor without calling it (it is still being built) and
    // creates the preset root when it is missing. Reads no preset file.
    CorvellPresetManager (PresetStoreHost& processor,
                          const juce::File& presetRoot,
                          std::unique_ptr<Preset::Validator> presetValidator,
                          std::unique_ptr<Preset::Validator> legacyPresetValidator,
                          std::unique_ptr<Preset::Hasher> presetHasher);

    ~CorvellPresetManager() override;

    // Start-up, once the processor's members exist (message thread): reads
    // the default preset, the favourites and the cached list, starts the
    // start-up scan, resets the A/B slots and starts listening to the
    // processor's parameters.
    void initialise();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // juce::AudioProcessorListener. Any thread, the audio thread included:
    // never locks, allocates or posts.
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // juce::ActionListener: the manager's own messages, on the message thread.
    void actionListenerCallback (const juce::String& message) override;

    //==============================================================================
    // Loading and navigation (message thread).

    // Makes `preset` (possibly null) current, applies it, and captures the
    // result in the active A/B slot. Holds the processor's state lock
    // throughout, listener calls included.
    void loadPreset (std::shared_ptr<Preset> preset, bool rememberAuthor, bool keepGlobalParameters);

    // `list` must be one of the manager's own lists: a list of the menu, one
    // of its category groups, `allPresets` or `filteredPresets`. Any other
    // list is not remembered; the All menu list is used instead.
    void setNavigationList (PresetList& list);

    // The list that previous/next walk, or null when none was set. A group
    // list is looked up again on every call, so the result is never a list
    // that a rebuild of the groups has freed: a group that no longer exists
    // gives the All menu list. Read it under the processor's state lock.
    PresetList* getNavigationList();

    // Load the neighbour of the current preset within [first, last), a range
    // of one of the manager's lists. Callers hold the processor's state lock
    // from taking the iterators until the call returns.
    void loadPreviousPreset (PresetList::const_iterator first, PresetList::const_iterator last, bool wrap);
    void loadNextPreset (PresetList::const_iterator first, PresetList::const_iterator last, bool wrap);

    // `restoredPresetName`, or "no preset selected". Any thread.
    juce::String getCurrentPresetName();

    //==============================================================================
    // Default preset (message thread).

    // Writes the state as ".default"/"default.crv" under the preset root and
    // makes it the default preset. The previous default stays on disk and
    // stays the default until the new file is safely written. Returns false,
    // changing nothing, when the state has no "plugin_id" or the file could
    // not be written.
    bool saveDefaultPreset (const juce::var& processorState, const juce::var& midiMappings);

    //==============================================================================
    // A/B slots (message thread).

    // Keeps the live state in the active slot, switches to `slot` and, unless
    // the slots are equal, applies what that slot holds (global parameters
    // kept). Selecting the active slot does nothing.
    void selectSlot (int slot);

    // Both slots take the live state and become equal.
    void copySlot();
    void resetSlots();

    // The slot that mirrors the live parameters: 0 = A, 1 = B.
    int getActiveSlot() const;

    // Both slots hold the same state. Any thread.
    bool areSlotsEqual() const;

    //==============================================================================
    // Browsing: the installed list, banks, favourites, featured authors,
    // filters, sorting and the menu's groups.

    // Installs a new list of every preset (passing `allPresets` itself
    // re-derives everything from it): bank counts and artwork, the current
    // preset's new record re-applied, ".featured" read, filters applied.
    // Holds the processor's state lock throughout, listener calls included.
    void setPresets (const PresetList& presets);

    // Adds or removes one preset hash from `favorites` under the state lock
    // and rebuilds the menu's groups. Does not write ".favorites".
    void toggleFavorite (const juce::String& hash);

    // Puts one preset hash into `favorites` under the state lock, leaving a
    // hash that is there already where it is, and tells listeners when it
    // was new. Does not write ".favorites" nor rebuild the menu's groups
    // (installing a list does both).
    void addFavoriteHash (const juce::String& hash);

    // Whether the favourites hold the hash, under the state lock. An empty
    // hash (a preset without identity) is never a favourite.
    bool isFavorite (const juce::String& hash) const;

    // ".favorites" in the preset root: one hash per line, CR LF. Reading
    // replaces `favorites` (under the state lock); a missing, oversized or
    // unreadable file leaves the set empty. Writing ignores failures.
    void readFavorites();
    void writeFavorites();

    // The assistant's view of `allPresets`: a JSON array of objects with
    // "id" (the index, as a string), "name", "author", "category", "tags".
    // Any thread.
    juce::String getPresetListJson();

    // Loads the entry of `allPresets` whose index `id` spells (leading
    // spaces, a sign and digits, like atoi; no digits read as 0). Out of
    // range does nothing. Any thread: called off the message thread, the
    // entry is chosen at once and loaded on the message thread, where the
    // browser's listeners live.
    void loadPresetById (const juce::String& id);

    // Rebuilds `filteredPresets`, the option lists and the menu's groups from
    // `filters` and `allPresets`, sorts, and tells listeners. Holds the
    // state lock throughout; a host thread restoring the plug-in state may
    // call it, and its listener calls then reach the message thread later.
    void applyFilters();

    // Writes `filters` into the processor's session properties under
    // "preset_filters" as one line of JSON.
    void saveFilters();

    // The state reader's side of saveFilters: under the state lock, reads the
    // text into `filters` (missing keys, or a text that is no JSON object,
    // give the defaults), drops a prefix whose bank no longer exists and
    // applies the filters. Any thread.
    void restoreFilters (const juce::String& savedFilters);

    // Back to defaults apart from the prefix and the phrase; saves and
    // applies.
    void clearFilters();

    // Copies taken under the state lock.
    Filters getFilters() const;
    std::vector<FilterOption> getCategories (bool includeGeneric) const;
    std::vector<FilterOption> getTags() const;

    // The bank the prefix's first folder names (ignoring case), or null.
    std::shared_ptr<Bank> getSelectedBank() const;

    // First folder of the file's path below the preset root; empty for a
    // file lying in the root itself.
    juce::String getBankName (const juce::File& presetFile) const;

    // Puts `filteredPresets` in library order and tells listeners. Takes the
    // state lock (recursive), so a restore on a host thread cannot overlap.
    void sortPresets();

    // Rebuilds the seven menu lists and groups. Takes the state lock.
    void rebuildBrowserGroups();

    // The two orders as plain less-than relations on one key text and the
    // favourite mark of each side (see PresetBrowseIndex).
    static bool isBeforeInLibraryOrder (const juce::String& keyA, bool favoriteA,
                                        const juce::String& keyB, bool favoriteB,
                                        bool favoritesFirst, bool descending);
    static bool isBeforeInMenuOrder (const juce::String& nameA, bool favoriteA,
                                     const juce::String& nameB, bool favoriteB);

    // Filter state, written by the library page (message thread) and by a
    // state restore (host thread): both hold the state lock while they do.
    Filters filters;

    // Sort state. The library page sets it without a lock, and a restore on
    // a host thread may be sorting meanwhile, so each is an atomic that the
    // sort reads once.
    std::atomic<SortKey> sortKey { SortKey::byName };
    std::atomic<bool> favoritesFirst { true };
    std::atomic<bool> sortDescending { false };
    std::vector<FilterOption> categoryOptions;
    std::vector<FilterOption> authorOptions;
    std::vector<FilterOption> tagOptions;

    //==============================================================================
    // Scan and cache (message thread).
    //
    // At start-up the cached list is installed at once and a scan thread
    // checks the folder (syncing this process's factory content first); a
    // rescan reads the whole folder. A completed scan installs what it found,
    // prunes the favourites whose presets are gone and writes ".cache" and
    // ".favorites".

    // The user's full rescan. Shows an empty list until the scan completes.
    // Does nothing while a scan is running, or when no thread can be started
    // (the list then stays as it is).
    void rescan();

    // A scan thread exists: from the start of a scan until its completion or
    // skip has been handled here.
    bool isScanning() const;

    // The presets the running scan found so far. Any thread.
    int getNumPresetsFound() const;

    // How far the running scan has read, 0 to 1: files read over the files
    // it listed; 0 until it starts reading. Any thread.
    float getScanProgress() const;

    // Writes ".cache" in the preset root from `allPresets` and the tree hash
    // it corresponds to. Failures are ignored.
    void writeCache();

    // The tree hash the installed list corresponds to. Whoever changes the
    // folder and the list together (a save) sets the new tree's hash
    // (computePresetTreeHash), so the cache written next stays valid.
    void setRootHash (const juce::String& hash);
    juce::String getRootHash() const;

    //==============================================================================
    // The owning processor and the preset folder's strategies.
    PresetStoreHost& processor;
    const juce::File presetRoot;
    const std::unique_ptr<Preset::Validator> presetValidator;
    const std::unique_ptr<Preset::Validator> legacyPresetValidator;
    const std::unique_ptr<Preset::Hasher> presetHasher;

    // The installed list in scan order, the banks and the Filtered list in
    // library order; written under the processor's state lock.
    PresetList allPresets;
    std::vector<std::shared_ptr<Bank>> banks;
    PresetList filteredPresets;

    // Current and default preset, under the processor's state lock.
    std::shared_ptr<Preset> defaultPreset;
    std::shared_ptr<Preset> currentPreset;
    juce::String restoredPresetName;

    // A non-global parameter changed since the current state was loaded.
    std::atomic<bool> modified { false };

    // The parameters were randomised while a preset was current; the save
    // page then does not prefill the details from `currentPreset`.
    std::atomic<bool> randomised { false };

    // Hashes of the favourite presets; lower-cased featured author names.
    std::unordered_set<juce::String> favorites;
    std::unordered_set<juce::String> featuredAuthors;

    // The preset list menu's lists and groups.
    PresetList menuAllPresets;
    PresetList menuFavoritePresets;
    PresetList menuFilteredPresets;
    PresetList menuUserPresets;
    std::vector<CategoryGroup> categoryGroups;
    std::vector<CategoryTree> bankTrees;
    std::vector<CategoryTree> authorTrees;

    // This instance's factory-content sync, run by its start-up scan; the
    // editor copies it under `syncResultMutex` on its timer. The process-wide
    // flags that decide whether a sync or a tree check runs at all are in
    // FactorySync.h.
    FactorySyncResult syncResult;
    std::mutex syncResultMutex;

private:
    class ParameterChangePoster;
    class ScopedStateApplication;

    // Listener calls of the browsing operations. On another thread (a host
    // restoring the state) they are handed to the message thread, which
    // listeners are promised; `lifetime` lets a handed-over call that
    // arrives after the manager has gone do nothing.
    void notifyListeners (void (Listener::*callback) (CorvellPresetManager&));

    void loadNeighbour (PresetList::const_iterator first, PresetList::const_iterator last, bool wrap, bool forward);
    void loadDefaultPresetFromDisk();
    void postPendingParameterChange();

    // Start-up, scan and cache.
    void readIndexFilesAndStartScan();
    bool startScan (bool startUp, bool cacheLoaded);
    void completeScan();

    juce::CriticalSection& stateLock() const;

    juce::ListenerList<Listener> listeners;
    const std::shared_ptr<char> lifetime = std::make_shared<char> (0);

    std::unique_ptr<PresetSlots> slots;
    std::unique_ptr<PresetNavigation> navigation;
    std::unique_ptr<PresetBrowseIndex> browseIndex;
    std::unique_ptr<PresetScanner> scanner;

    // The thread that is pushing a preset or slot state into the processor,
    // or null. The parameter changes it causes are the load itself, not an
    // edit of what was loaded, so they do not mark the preset modified.
    std::atomic<juce::Thread::ThreadID> stateApplyingThread { nullptr };

    // Set by audioProcessorParameterChanged, turned into "parameter_changed"
    // on the message thread woken by `parameterChangePoster`.
    std::atomic<bool> parameterChangePending { false };
    std::unique_ptr<ParameterChangePoster> parameterChangePoster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellPresetManager)
};
