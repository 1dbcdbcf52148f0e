#pragma once

#include "presets/FactorySyncResult.h"
#include "presets/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

class CorvellAudioProcessor;

// The preset store of one processor instance: every list the preset browser
// shows, the current and default presets, the favourites, the modified and
// randomised flags, the A/B compare slots and the list that previous/next
// walk. It learns about parameter changes from the processor, talks to
// itself through short text messages handled on the message thread, and
// tells its listeners about every change.
//
// Threads. Everything runs on the message thread except:
// - audioProcessorParameterChanged, which the host may call on its audio
//   thread: it only flips atomic flags, and a message-thread timer turns
//   them into the "parameter_changed" message;
// - the host's state save and restore, which read `currentPreset` and write
//   `restoredPresetName` under the processor's stateLock.
// The processor's stateLock guards `currentPreset`, `restoredPresetName`,
// `allPresets`, `banks`, `featuredAuthors` and `favorites`. The slots and
// the navigation list belong to the message thread and take no lock.
class CorvellPresetManager : public juce::AudioProcessorListener,
                             public juce::ActionBroadcaster,
                             public juce::ActionListener
{
public:
    using PresetList = std::vector<std::shared_ptr<Preset>>;

    // The presets of one first-level folder of the preset root.
    struct Bank
    {
        juce::String name;    // folder name, or "no bank" for presets in the root
        juce::Image artwork;  // null for "Factory", "User" and folders without one
        int presetCount = 0;
    };

    // Presets of one category, and categories of one bank or author, as the
    // preset list's menu shows them.
    struct CategoryGroup
    {
        juce::String name;
        PresetList presets;
    };

    struct CategoryTree
    {
        juce::String name;
        std::vector<CategoryGroup> groups;
    };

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
    CorvellPresetManager (CorvellAudioProcessor& processor,
                          const juce::File& presetRoot,
                          std::unique_ptr<Preset::Validator> presetValidator,
                          std::unique_ptr<Preset::Validator> legacyPresetValidator,
                          std::unique_ptr<Preset::Hasher> presetHasher);

    ~CorvellPresetManager() override;

    // Start-up, once the processor's members exist (message thread): reads
    // the default preset, resets the A/B slots and starts listening to the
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
    // result in the active A/B slot. Holds the processor's stateLock
    // throughout, listener calls included.
    void loadPreset (std::shared_ptr<Preset> preset, bool rememberAuthor, bool keepGlobalParameters);

    // `list` must be one of the manager's own lists: a list of the menu, one
    // of its category groups, `allPresets` or `filteredPresets`. Any other
    // list is not remembered; the All menu list is used instead.
    void setNavigationList (PresetList& list);

    // The list that previous/next walk, or null when none was set. A group
    // list is looked up again on every call, so the result is never a list
    // that a rebuild of the groups has freed: a group that no longer exists
    // gives the All menu list. Read it under the processor's stateLock.
    PresetList* getNavigationList();

    // Load the neighbour of the current preset within [first, last), a range
    // of one of the manager's lists. Callers hold the processor's stateLock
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

    //==============================================================================
    // Browsing: the installed list, banks, favourites, featured authors,
    // filters, sorting and the menu's groups (CorvellPresetManagerBrowse.cpp).

    // Key of the library order: the preset name (file name without
    // extension), its category, its author, or its bank folder.
    enum class SortKey : juce::int32
    {
        byName = 0,
        byCategory = 1,
        byAuthor = 2,
        byBank = 3
    };

    // What the library page narrows the presets by. Saved with the plug-in
    // state as one line of JSON under "preset_filters".
    struct Filters
    {
        juce::String prefix;            // bank folder relative to the root; empty: every bank
        bool includeSubfolders = true;  // the prefix also admits folders below it
        juce::String phrase;            // search text, one substring
        juce::String category;          // empty: any
        juce::String author;            // empty: any
        juce::StringArray tags;         // a preset must carry all of them
        bool favoritesOnly = false;
    };

    // One chip of the library page: how many presets carry the value, and
    // how many of those pass the other filters.
    struct FilterOption
    {
        juce::String name;
        int totalCount = 0;
        int matchingCount = 0;
    };

    // Installs a new list of every preset (passing `allPresets` itself
    // re-derives everything from it): bank counts and artwork, the current
    // preset's new record re-applied, ".featured" read, filters applied.
    // Holds the processor's stateLock throughout, listener calls included.
    void setPresets (const PresetList& presets);

    // Adds or removes one preset hash from `favorites` under the stateLock
    // and rebuilds the menu's groups. Does not write ".favorites".
    void toggleFavorite (const juce::String& hash);

    // ".favorites" in the preset root: one hash per line, CR LF. Reading
    // replaces `favorites` (under the stateLock); a missing, oversized or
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
    // stateLock throughout; a host thread restoring the plug-in state may
    // call it, and its listener calls then reach the message thread later.
    void applyFilters();

    // Writes `filters` into the processor's session properties under
    // "preset_filters" as one line of JSON.
    void saveFilters();

    // The state reader's side of saveFilters: under the stateLock, reads the
    // text into `filters` (missing keys, or a text that is no JSON object,
    // give the defaults), drops a prefix whose bank no longer exists and
    // applies the filters. Any thread.
    void restoreFilters (const juce::String& savedFilters);

    // Back to defaults apart from the prefix and the phrase; saves and
    // applies.
    void clearFilters();

    // Copies taken under the stateLock.
    Filters getFilters() const;
    std::vector<FilterOption> getCategories (bool includeGeneric) const;
    std::vector<FilterOption> getTags() const;

    // The bank the prefix's first folder names (ignoring case), or null.
    std::shared_ptr<Bank> getSelectedBank() const;

    // First folder of the file's path below the preset root; empty for a
    // file lying in the root itself.
    juce::String getBankName (const juce::File& presetFile) const;

    // Puts `filteredPresets` in library order and tells listeners. Takes the
    // stateLock (recursive), so a restore on a host thread cannot overlap.
    void sortPresets();

    // Rebuilds the seven menu lists and groups. Callers hold the stateLock.
    void rebuildBrowserGroups();

    // The two orders as plain less-than relations on one key text and the
    // favourite mark of each side. Both are strict weak orderings.
    // Library order: favourites first when asked, an empty key last
    // (ascending) or first (descending), then natural order ignoring case.
    static bool isBeforeInLibraryOrder (const juce::String& keyA, bool favoriteA,
                                        const juce::String& keyB, bool favoriteB,
                                        bool favoritesFirst, bool descending);
    // Menu order: favourites first, then names in natural order ignoring case.
    static bool isBeforeInMenuOrder (const juce::String& nameA, bool favoriteA,
                                     const juce::String& nameB, bool favoriteB);

    // Filter state, written by the library page (message thread) and by a
    // state restore (host thread): both hold the stateLock while they do.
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

private:
    // Per-preset texts, natural-order ranks and value ids of `allPresets`,
    // rebuilt whenever that list (or a preset's file) changes, so that
    // filtering, sorting and grouping need no string work per call. Only
    // touched under the stateLock.
    struct BrowseIndex;
    std::shared_ptr<BrowseIndex> browseIndex;
    BrowseIndex& getBrowseIndex();

    // Listener calls of the browsing operations. On another thread (a host
    // restoring the state) they are handed to the message thread, which
    // listeners are promised; `browseLifetime` lets a handed-over call that
    // arrives after the manager has gone do nothing.
    void notifyListeners (void (Listener::*callback) (CorvellPresetManager&));
    const std::shared_ptr<char> browseLifetime = std::make_shared<char> (0);

public:

    //==============================================================================
    // The owning processor and the preset folder's strategies.
    CorvellAudioProcessor& processor;
    const juce::File presetRoot;
    const std::unique_ptr<Preset::Validator> presetValidator;
    const std::unique_ptr<Preset::Validator> legacyPresetValidator;
    const std::unique_ptr<Preset::Hasher> presetHasher;

    // Lists. `scanResults` is guarded by `scanMutex`; the others by the
    // processor's stateLock where they are written off the message thread.
    PresetList scanResults;
    PresetList allPresets;
    std::vector<std::shared_ptr<Bank>> banks;
    PresetList filteredPresets;

    // Current and default preset, under the processor's stateLock.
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

    // A/B slots: 0 = A, 1 = B. The active slot mirrors the live parameters;
    // a slot is void until a state was stored in it.
    int activeSlot = 0;
    juce::var slotStates[2];
    std::atomic<bool> slotsEqual { true };

    // The preset list menu's lists and groups.
    PresetList menuAllPresets;
    PresetList menuFavoritePresets;
    PresetList menuFilteredPresets;
    PresetList menuUserPresets;
    std::vector<CategoryGroup> categoryGroups;
    std::vector<CategoryTree> bankTrees;
    std::vector<CategoryTree> authorTrees;

private:
    // Which list previous/next walk, by identity rather than address: the
    // group lists are replaced whenever the groups are rebuilt, and an
    // address into them would then point at freed memory.
    enum class NavigationKind
    {
        none,
        allPresets,
        filteredPresets,
        menuAllPresets,
        menuFavoritePresets,
        menuFilteredPresets,
        menuUserPresets,
        categoryGroup,
        bankTreeGroup,
        authorTreeGroup
    };

    struct NavigationTarget
    {
        NavigationKind kind = NavigationKind::none;
        juce::String treeName;  // bank or author of a tree group
        juce::String groupName; // category of a group
    };

    class ParameterChangePoster;

    NavigationTarget identifyList (const PresetList& list) const;
    void loadNeighbour (PresetList::const_iterator first, PresetList::const_iterator last, bool wrap, bool forward);
    void loadDefaultPresetFromDisk();
    void postPendingParameterChange();

    NavigationTarget navigationList;
    juce::ListenerList<Listener> listeners;

public:
    // Scan state: the running scan thread, and the lock under which it
    // publishes `scanResults`. `rootHash`, the tree hash the installed list
    // corresponds to, belongs to the message thread (see below).
    std::unique_ptr<std::thread> scanThread;
    std::mutex scanMutex;
    std::atomic<bool> stopScan { false };
    std::atomic<int> scanFoundCount { 0 };
    juce::String rootHash;

    //==============================================================================
    // Start-up, scan and cache (CorvellPresetManagerScan.cpp).
    //
    // One scan thread at a time reads the preset folder; it never touches a
    // list the browser reads, nor `rootHash`, which belongs to the message
    // thread. It publishes `scanResults` every 10 files under `scanMutex`
    // and ends with "scan_completed" (its list and tree hash handed over
    // under `scanMutex`) or "scan_skipped", which the message thread answers
    // by joining it. `scanMutex` is never held together with the processor's
    // stateLock.

    // The user's full rescan (message thread). Shows an empty list until the
    // scan completes. Does nothing while a scan is running, or when no
    // thread can be started (the list then stays as it is).
    void rescan();

    // Writes ".cache" in the preset root from `allPresets` and `rootHash`,
    // in one piece through a temporary file beside it. Message thread;
    // failures are ignored.
    void writeCache();

    // This instance's factory-content sync, run by its start-up scan; the
    // editor copies it under `syncResultMutex` on its timer. The process-wide
    // flags that decide whether a sync or a tree check runs at all are in
    // FactorySync.h.
    FactorySyncResult syncResult;
    std::mutex syncResultMutex;

private:
    // Scan thread bodies.
    static void startupScan (CorvellPresetManager& manager, bool cacheLoaded);
    static void scanPresetFolder (CorvellPresetManager& manager);

    // The start-up steps after the default preset: favourites, the cached
    // list, the start-up scan thread.
    void readIndexFilesAndStartScan();
    bool readCache();
    void startScanThread (bool startUp, bool cacheLoaded);
    void joinScanThread();

    // "scan_progress", "scan_skipped", "scan_completed"; false for any other
    // message.
    bool handleScanMessage (const juce::String& message);
    void completeScan();
    void pruneFavorites (const PresetList& previousPresets, const std::unordered_set<juce::String>& foldersRead);

    // Full paths of the folders the last completed scan listed, stored with
    // its results under `scanMutex`. A favourite is dropped only when its
    // preset lay in one of them: a folder that was missing (an unmounted
    // drive, a moved bank) says nothing about its presets.
    std::unordered_set<juce::String> scanFoldersRead;

    // The tree hash a completed scan found, under `scanMutex` until the
    // message thread makes it `rootHash`; and `rootHash` as it stood when
    // the running scan started, which the scan thread compares with.
    juce::String scannedRootHash;
    juce::String rootHashAtScanStart;

    // The installed list when the running scan started (message thread), so
    // that pruning knows where the favourites' presets lay even after a
    // rescan emptied the list.
    PresetList presetsBeforeScan;

private:
    // The thread that is pushing a preset or slot state into the processor,
    // or null. The parameter changes it causes are the load itself, not an
    // edit of what was loaded, so they do not mark the preset modified.
    std::atomic<juce::Thread::ThreadID> stateApplyingThread { nullptr };
    class ScopedStateApplication;

    // Set by audioProcessorParameterChanged, turned into "parameter_changed"
    // on the message thread by `parameterChangePoster`.
    std::atomic<bool> parameterChangePending { false };
    std::unique_ptr<ParameterChangePoster> parameterChangePoster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellPresetManager)
};

