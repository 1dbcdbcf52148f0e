#include "presets/CorvellPresetManager.h"

#include "presets/FactorySync.h"
#include "presets/PresetCache.h"
#include "presets/PresetTree.h"
#include "processor/CorvellAudioProcessor.h"

#include "presets/ListenerListWarning.h"

#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace
{
constexpr const char* scanProgressMessage = "scan_progress";
constexpr const char* scanSkippedMessage = "scan_skipped";
constexpr const char* scanCompletedMessage = "scan_completed";

// Partial results go out every this many files examined.
constexpr int publicationInterval = 10;

// Current format first whatever the extension says; a file neither reader
// accepts gives null.
std::shared_ptr<Preset> readScannedFile (const CorvellPresetManager& manager, const juce::File& file)
{
    try
    {
        return Preset::loadFromFileOfEitherFormat (file, *manager.presetHasher, manager.presetValidator.get(),
                                                   manager.legacyPresetValidator.get(), false);
    }
    catch (const std::string&)
    {
    }
    catch (const std::exception&)
    {
        // Out of memory or the like for this one file: the scan goes on.
    }

    return {};
}

// The factory content sync that runs before the start-up scan; true when it
// changed files, so the cached list can no longer be trusted.
bool runStartupFactorySync (CorvellPresetManager& manager)
{
    auto context = FactorySyncContext::forProduct (manager.presetRoot, manager.processor.productName);
    const auto result = runFactorySync (context, manager.stopScan);

    {
        const std::lock_guard<std::mutex> lock (manager.syncResultMutex);
        manager.syncResult = result;
    }

    if (result.state == FactorySyncResult::upToDate || result.state == FactorySyncResult::synced)
        factorySyncDone = true;

    return result.changed;
}
} // namespace

//==============================================================================
void CorvellPresetManager::readIndexFilesAndStartScan()
{
    readFavorites();
    const auto cacheLoaded = readCache();
    startScanThread (true, cacheLoaded);
}

bool CorvellPresetManager::readCache()
{
    PresetCache::Contents cache;

    if (! PresetCache::read (presetRoot.getChildFile (PresetCache::fileName), presetRoot, cache))
        return false;

    setPresets (cache.presets);
    rootHash = cache.rootHash;
    return true;
}

void CorvellPresetManager::startScanThread (bool startUp, bool cacheLoaded)
{
    jassert (scanThread == nullptr);

    stopScan = false;
    scanFoundCount = 0;
    rootHashAtScanStart = rootHash;

    {
        const juce::ScopedLock lock (processor.stateLock);
        presetsBeforeScan = allPresets;
    }

    try
    {
        if (startUp)
            scanThread = std::make_unique<std::thread> (startupScan, std::ref (*this), cacheLoaded);
        else
            scanThread = std::make_unique<std::thread> (scanPresetFolder, std::ref (*this));
    }
    catch (const std::system_error&)
    {
        // Out of threads: the store works on with the list it has (the cached
        // one, or none) rather than taking the host down. A later rescan
        // may succeed.
        scanThread.reset();
        presetsBeforeScan.clear();
    }
}

void CorvellPresetManager::joinScanThread()
{
    if (scanThread == nullptr)
        return;

    if (scanThread->joinable())
        scanThread->join();

    scanThread.reset();
}

void CorvellPresetManager::rescan()
{
    if (scanThread != nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (scanMutex);
        scanResults.clear();
    }

    startScanThread (false, false);

    if (scanThread == nullptr)
        return;

    setPresets (PresetList());
    listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });
}

//==============================================================================
void CorvellPresetManager::startupScan (CorvellPresetManager& manager, bool cacheLoaded)
{
    bool changed = false;

    if (! factorySyncDone)
        changed = runStartupFactorySync (manager);

    if (manager.stopScan)
        return;

    if (changed || ! cacheLoaded)
    {
        scanPresetFolder (manager);
        return;
    }

    if (presetTreeVerified)
    {
        manager.sendActionMessage (scanSkippedMessage);
        return;
    }

    const auto hash = PresetTree::hash (manager.presetRoot, &manager.stopScan);

    if (manager.stopScan)
        return;

    if (hash != manager.rootHashAtScanStart)
        scanPresetFolder (manager);
    else
        manager.sendActionMessage (scanSkippedMessage);
}

void CorvellPresetManager::scanPresetFolder (CorvellPresetManager& manager)
{
    PresetList found;
    int examined = 0;
    std::unordered_set<juce::String> foldersRead;
    std::vector<juce::String> hashedPaths;

    auto onFile = [&] (const juce::File& file, const juce::String& relativePath)
    {
        // Files of the excluded folders are counted but not read: they would
        // be dropped anyway. The tree hash is taken from this same walk.
        if (! PresetTree::isExcludedPath (relativePath))
        {
            hashedPaths.push_back (relativePath);

            if (auto preset = readScannedFile (manager, file))
                found.push_back (std::move (preset));
        }

        if (++examined % publicationInterval == 0)
        {
            {
                const std::lock_guard<std::mutex> lock (manager.scanMutex);
                manager.scanResults = found;
                manager.scanFoundCount = (int) found.size();
            }

            manager.sendActionMessage (scanProgressMessage);
        }
    };

    if (! PresetTree::walk (manager.presetRoot, &manager.stopScan, onFile, &foldersRead))
        return;

    const auto hash = PresetTree::hashOfPaths (std::move (hashedPaths));

    // Results, hash and message go out as one step, so the message thread
    // never sees the message without the results it announces.
    const std::lock_guard<std::mutex> lock (manager.scanMutex);
    manager.scanResults = std::move (found);
    manager.scanFoldersRead = std::move (foldersRead);
    manager.scannedRootHash = hash;
    manager.sendActionMessage (scanCompletedMessage);
}

//==============================================================================
bool CorvellPresetManager::handleScanMessage (const juce::String& message)
{
    if (message == scanProgressMessage)
    {
        listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });
        return true;
    }

    if (message == scanSkippedMessage)
    {
        presetTreeVerified = true;
        joinScanThread();
        presetsBeforeScan.clear();
        listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });
        return true;
    }

    if (message == scanCompletedMessage)
    {
        completeScan();
        return true;
    }

    return false;
}

void CorvellPresetManager::completeScan()
{
    joinScanThread();
    listeners.call ([this] (Listener& l) { l.presetManagerScanStateChanged (*this); });

    PresetList results;
    std::unordered_set<juce::String> foldersRead;

    {
        const std::lock_guard<std::mutex> lock (scanMutex);
        results = scanResults;
        foldersRead = scanFoldersRead;
        rootHash = scannedRootHash;
    }

    // Where the favourites' presets lay: the list from before the scan, and
    // whatever the browser installed while it ran.
    auto previousPresets = std::move (presetsBeforeScan);
    presetsBeforeScan.clear();

    {
        const juce::ScopedLock lock (processor.stateLock);
        previousPresets.insert (previousPresets.end(), allPresets.begin(), allPresets.end());
    }

    setPresets (results);
    pruneFavorites (previousPresets, foldersRead);
    listeners.call ([this] (Listener& l) { l.presetManagerFavoritesChanged (*this); });

    writeCache();
    writeFavorites();
}

void CorvellPresetManager::pruneFavorites (const PresetList& previousPresets, const std::unordered_set<juce::String>& foldersRead)
{
    const juce::ScopedLock lock (processor.stateLock);

    std::unordered_set<juce::String> installedHashes;

    for (const auto& preset : allPresets)
        installedHashes.insert (preset->hash);

    // For each hash that is no longer installed: did every preset it named
    // lie in a folder this scan listed? Only then is it known to be gone.
    std::unordered_map<juce::String, bool> goneFromReadFolders;

    for (const auto& preset : previousPresets)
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

//==============================================================================
void CorvellPresetManager::writeCache()
{
    juce::String text;

    {
        const juce::ScopedLock lock (processor.stateLock);
        text = PresetCache::toText (rootHash, allPresets, presetRoot);
    }

    // replaceWithText writes a temporary file beside the cache and moves it
    // over the old one, so a reader never sees half a cache.
    presetRoot.getChildFile (PresetCache::fileName).replaceWithText (text, false, false, nullptr);
}
