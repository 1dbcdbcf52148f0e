#pragma once

#include "presets/FactorySyncResult.h"

#include <juce_core/juce_core.h>

#include <atomic>

// Copies the product's factory content (presets, user guide) from the
// system-wide staging folder into the user's folders once per payload
// version, as "payload.json" in the staging folder describes it.
//
// Every folder the sync touches is a field of the context, so the start-up
// scan fills in the real ones and tests use temporary folders.
struct FactorySyncContext
{
    juce::File presetRoot;
    juce::File docsFolder;
    juce::String productName;
    juce::File stagingFolder;
    juce::var payload;
    juce::String payloadVersion;
    FactorySyncResult result;
    juce::StringArray log;

    // Where the per-user lock file lives ("CV_FactorySync_" + product name).
    juce::File lockFolder;
    // Where the report goes when the preset root cannot take "sync.log".
    juce::File reportFallbackFolder;
    // How long to wait for another process that is syncing the same product.
    int lockTimeoutMs = 10000;

    // The context the start-up scan uses: the given preset root, the docs
    // folder and factory content folder of the product, the user's lock
    // folder and the user's own data folder for a fallback report.
    static FactorySyncContext forProduct (const juce::File& presetRoot, const juce::String& productName);
};

// Runs one sync on the calling thread (the start-up scan thread) and returns
// its outcome. `stop` is the store's stop request: it ends a wait for the
// lock at once and is read before each file of a folder copy, so destroying
// the store never waits for a whole sync. Never throws.
FactorySyncResult runFactorySync (FactorySyncContext& context, const std::atomic<bool>& stop);

// ".factory_synced-" + product name in the preset root: holds the version of
// the last payload applied.
juce::File getSyncStampFile (const FactorySyncContext& context);

// Shared by every preset store in this process for as long as the plug-in
// stays loaded. They only ever go from false to true (tests put them back).
//
// factorySyncDone: a sync ended "up to date" or "synced"; later start-up
// scans do not sync again.
// presetTreeVerified: a start-up scan found its cache current; later
// start-up scans that find a cache trust it without hashing the tree.
extern std::atomic<bool> factorySyncDone;
extern std::atomic<bool> presetTreeVerified;
