#include "presets/CorvellPresetManager.h"

#include "presets/PresetBrowseIndex.h"
#include "presets/PresetFavorites.h"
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
constexpr int parameterChangePollMs = 20;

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
} // namespace

//==============================================================================
// A parameter change may arrive on the host's audio thread, which must never
// post a message (posting locks and may allocate). The change only sets a
// flag there; this timer, on the message thread, posts the message.
class CorvellPresetManager::ParameterChangePoster : public juce::Timer
{
public:
    explicit ParameterChangePoster (CorvellPresetManager& owner_) : owner (owner_) {}
    ~ParameterChangePoster() override { stopTimer(); }

    void timerCallback() override { owner.postPendingParameterChange(); }

private:
    CorvellPresetManager& owner;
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
    parameterChangePoster->startTimer (parameterChangePollMs);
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
void CorvellPresetManager::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    // Nothing here locks or allocates, so the audio thread may run it.
    const auto parameterID = processor.getParameterIdentifier (parameterIndex);

    if (parameterID.isEmpty() || processor.isGlobalParameter (parameterID))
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
        parameterChangePending.store (true, std::memory_order_release);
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
