#pragma once

#include "presets/FactorySyncResult.h"
#include "presets/PresetLists.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

// The preset store's scan thread and its ".cache": reads the preset folder
// off the message thread and tells the store how far it got through short
// messages, which the store answers on the message thread.
//
// One scan thread at a time. It never touches a list the browser reads, nor
// the tree hash of the installed list, which belongs to the message thread:
// it publishes what it found every 10 files under its own mutex and ends
// with `completedMessage` (results and tree hash handed over under that
// mutex) or `skippedMessage`. The message thread then calls finishCompleted
// or finishSkipped, which join the thread. The mutex is never held together
// with the processor's state lock.
//
// At start-up the scan first runs this process's factory-content sync (once
// per process), then reads the folder unless the cache is known to be
// current; a rescan always reads the folder.
class PresetScanner
{
public:
    static constexpr const char* progressMessage = "scan_progress";
    static constexpr const char* skippedMessage = "scan_skipped";
    static constexpr const char* completedMessage = "scan_completed";

    // Posts one of the messages above to the store; called on the scan thread.
    using Poster = std::function<void (const char* message)>;

    // The sync result and its mutex are the store's: the editor copies the
    // result under the mutex.
    PresetScanner (const juce::File& presetRoot,
                   const Preset::Hasher& hasher,
                   const Preset::Validator* validator,
                   const Preset::Validator* legacyValidator,
                   Poster post,
                   FactorySyncResult& syncResult,
                   std::mutex& syncResultMutex);

    // Asks a running scan to stop and waits for its thread.
    ~PresetScanner();

    // ".cache" in the preset root: false, changing nothing, when there is no
    // usable cache; otherwise its list goes into `presets` and its tree hash
    // becomes the installed list's.
    bool readCache (PresetList& presets);

    // Writes ".cache" from `presets` (the installed list) and its tree hash,
    // in one piece through a temporary file beside it. Failures are ignored.
    void writeCache (const PresetList& presets);

    // The tree hash of the installed list (message thread).
    void setRootHash (const juce::String& hash) { rootHash = hash; }
    juce::String getRootHash() const { return rootHash; }

    // Starts the start-up scan (which may find the cache current) or a full
    // rescan. `installed` is the installed list as it stands, kept so that
    // pruning the favourites knows where their presets lay even after a
    // rescan emptied the list. False, starting nothing, when no thread can be
    // started (out of threads: the store works on with the list it has).
    bool start (bool startUp, bool cacheLoaded, const juce::String& productName, PresetList installed);

    // A scan thread exists: from start until finishCompleted or finishSkipped.
    bool isRunning() const { return thread != nullptr; }

    // The presets the running scan found by its last publication. Any thread.
    int getNumFound() const { return foundCount.load(); }

    // How far the running scan has read: the files read over the files its
    // walk listed, 0 until reading starts. Any thread.
    float getProgress() const { return scanProgress.load(); }

    // The answer to `skippedMessage`: the thread is gone, and later start-up
    // scans in this process trust their caches.
    void finishSkipped();

    // The answer to `completedMessage`: the thread is gone, its tree hash is
    // now the installed list's, and what it found is handed over.
    struct Outcome
    {
        PresetList presets;
        // Full paths of the folders the scan listed.
        std::unordered_set<juce::String> foldersRead;
        // The installed list when the scan started.
        PresetList presetsBeforeScan;
    };

    Outcome finishCompleted();

private:
    // Scan thread bodies.
    void runStartupScan (bool cacheLoaded, const juce::String& productName);
    void scanFolder();
    bool runStartupFactorySync (const juce::String& productName);
    std::shared_ptr<Preset> readFile (const juce::File& file) const;

    void join();

    const juce::File presetRoot;
    const Preset::Hasher& hasher;
    const Preset::Validator* const validator;
    const Preset::Validator* const legacyValidator;
    const Poster post;
    FactorySyncResult& syncResult;
    std::mutex& syncResultMutex;

    std::unique_ptr<std::thread> thread;
    std::atomic<bool> stopRequested { false };
    std::atomic<int> foundCount { 0 };
    std::atomic<float> scanProgress { 0.0f };

    // Under `scanMutex`: what the scan published, and, once it completed,
    // the folders it listed and the tree hash it found.
    std::mutex scanMutex;
    PresetList scanResults;
    std::unordered_set<juce::String> scanFoldersRead;
    juce::String scannedRootHash;

    // Message thread: the tree hash the installed list corresponds to, the
    // same as it stood when the running scan started (which the scan thread
    // compares with), and the installed list at that time.
    juce::String rootHash;
    juce::String rootHashAtScanStart;
    PresetList presetsBeforeScan;

    JUCE_DECLARE_NON_COPYABLE (PresetScanner)
};
