#include "presets/PresetScanner.h"

#include "presets/FactorySync.h"
#include "presets/PresetCache.h"
#include "presets/PresetTree.h"

#include <string>
#include <system_error>
#include <vector>

namespace
{
// Partial results go out every this many files examined.
constexpr int publicationInterval = 10;
} // namespace

PresetScanner::PresetScanner (const juce::File& presetRoot_,
                              const Preset::Hasher& hasher_,
                              const Preset::Validator* validator_,
                              const Preset::Validator* legacyValidator_,
                              Poster post_,
                              FactorySyncResult& syncResult_,
                              std::mutex& syncResultMutex_)
    : presetRoot (presetRoot_),
      hasher (hasher_),
      validator (validator_),
      legacyValidator (legacyValidator_),
      post (std::move (post_)),
      syncResult (syncResult_),
      syncResultMutex (syncResultMutex_)
{
}

PresetScanner::~PresetScanner()
{
    stopRequested = true;
    join();
}

//==============================================================================
bool PresetScanner::readCache (PresetList& presets)
{
    PresetCache::Contents cache;

    if (! PresetCache::read (presetRoot.getChildFile (PresetCache::fileName), presetRoot, cache))
        return false;

    presets = std::move (cache.presets);
    rootHash = cache.rootHash;
    return true;
}

void PresetScanner::writeCache (const PresetList& presets)
{
    // replaceWithData writes a temporary file beside the cache and moves it
    // over the old one, so a reader never sees half a cache.
    const auto text = PresetCache::toText (rootHash, presets, presetRoot);
    presetRoot.getChildFile (PresetCache::fileName).replaceWithData (text.data(), text.size());
}

//==============================================================================
bool PresetScanner::start (bool startUp, bool cacheLoaded, const juce::String& productName, PresetList installed)
{
    jassert (thread == nullptr);

    {
        const std::lock_guard<std::mutex> lock (scanMutex);
        scanResults.clear();
    }

    stopRequested = false;
    foundCount = 0;
    scanProgress = 0.0f;
    rootHashAtScanStart = rootHash;

    // Everything the answer to the scan's messages reads is in place before
    // the thread can post one.
    presetsBeforeScan = std::move (installed);

    try
    {
        if (startUp)
            thread = std::make_unique<std::thread> ([this, cacheLoaded, productName] { runStartupScan (cacheLoaded, productName); });
        else
            thread = std::make_unique<std::thread> ([this] { scanFolder(); });
    }
    catch (const std::system_error&)
    {
        thread.reset();
        presetsBeforeScan.clear();
        return false;
    }

    return true;
}

void PresetScanner::join()
{
    if (thread == nullptr)
        return;

    if (thread->joinable())
        thread->join();

    thread.reset();
}

void PresetScanner::finishSkipped()
{
    presetTreeVerified = true;
    join();
    presetsBeforeScan.clear();
}

PresetScanner::Outcome PresetScanner::finishCompleted()
{
    join();

    Outcome outcome;

    {
        const std::lock_guard<std::mutex> lock (scanMutex);
        outcome.presets = scanResults;
        outcome.foldersRead = scanFoldersRead;
        rootHash = scannedRootHash;
    }

    outcome.presetsBeforeScan = std::move (presetsBeforeScan);
    presetsBeforeScan.clear();
    return outcome;
}

//==============================================================================
// Current format first whatever the extension says; a file neither reader
// accepts gives null.
std::shared_ptr<Preset> PresetScanner::readFile (const juce::File& file) const
{
    try
    {
        return Preset::loadFromFileOfEitherFormat (file, hasher, validator, legacyValidator, false);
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

// True when the sync changed files, so the cached list can no longer be
// trusted.
bool PresetScanner::runStartupFactorySync (const juce::String& productName)
{
    auto context = FactorySyncContext::forProduct (presetRoot, productName);
    const auto result = runFactorySync (context, stopRequested);

    {
        const std::lock_guard<std::mutex> lock (syncResultMutex);
        syncResult = result;
    }

    if (result.state == FactorySyncResult::upToDate || result.state == FactorySyncResult::synced)
        factorySyncDone = true;

    return result.changed;
}

void PresetScanner::runStartupScan (bool cacheLoaded, const juce::String& productName)
{
    bool changed = false;

    if (! factorySyncDone)
        changed = runStartupFactorySync (productName);

    if (stopRequested)
        return;

    if (changed || ! cacheLoaded)
    {
        scanFolder();
        return;
    }

    if (presetTreeVerified)
    {
        post (skippedMessage);
        return;
    }

    const auto hash = PresetTree::hash (presetRoot, &stopRequested);

    if (stopRequested)
        return;

    if (hash != rootHashAtScanStart)
        scanFolder();
    else
        post (skippedMessage);
}

void PresetScanner::scanFolder()
{
    PresetList found;
    std::unordered_set<juce::String> foldersRead;
    std::vector<juce::String> hashedPaths;
    std::vector<juce::File> toRead;

    // One walk lists the files (and gives the tree hash); reading follows,
    // so that the progress is the share of a known total.
    auto onFile = [&] (const juce::File& file, const juce::String& relativePath)
    {
        // Files of the excluded folders are not read: they would be dropped
        // anyway.
        if (! PresetTree::isExcludedPath (relativePath))
        {
            hashedPaths.push_back (relativePath);
            toRead.push_back (file);
        }
    };

    if (! PresetTree::walk (presetRoot, &stopRequested, onFile, &foldersRead))
        return;

    const auto total = toRead.size();

    for (size_t i = 0; i < total; ++i)
    {
        if (stopRequested)
            return;

        if (auto preset = readFile (toRead[i]))
            found.push_back (std::move (preset));

        scanProgress = (float) (i + 1) / (float) total;

        if ((i + 1) % (size_t) publicationInterval == 0)
        {
            {
                const std::lock_guard<std::mutex> lock (scanMutex);
                scanResults = found;
                foundCount = (int) found.size();
            }

            post (progressMessage);
        }
    }

    const auto hash = PresetTree::hashOfPaths (std::move (hashedPaths));

    // Results, hash and message go out as one step, so the message thread
    // never sees the message without the results it announces.
    const std::lock_guard<std::mutex> lock (scanMutex);
    scanResults = std::move (found);
    scanFoldersRead = std::move (foldersRead);
    scannedRootHash = hash;
    post (completedMessage);
}
