#include "presets/CorvellPresetManager.h"

#include "presets/PresetKeys.h"
#include "presets/PresetTree.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/ProcessorIdentifiers.h"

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
// lives. Nests on one thread; the caller holds the processor's stateLock, so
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
CorvellPresetManager::CorvellPresetManager (CorvellAudioProcessor& processor_,
                                            const juce::File& presetRoot_,
                                            std::unique_ptr<Preset::Validator> presetValidator_,
                                            std::unique_ptr<Preset::Validator> legacyPresetValidator_,
                                            std::unique_ptr<Preset::Hasher> presetHasher_)
    : processor (processor_),
      presetRoot (presetRoot_),
      presetValidator (std::move (presetValidator_)),
      legacyPresetValidator (std::move (legacyPresetValidator_)),
      presetHasher (std::move (presetHasher_))
{
    jassert (presetHasher != nullptr);

    if (presetRoot.getFullPathName().isNotEmpty() && ! presetRoot.exists())
        presetRoot.createDirectory();

    parameterChangePoster = std::make_unique<ParameterChangePoster> (*this);

    addActionListener (this);
}

CorvellPresetManager::~CorvellPresetManager()
{
    // Messages still queued must not reach a half-destroyed manager, and no
    // parameter callback may arrive once the members start to go.
    removeAllActionListeners();
    processor.removeListener (this);
    parameterChangePoster.reset();

    if (scanThread != nullptr)
    {
        stopScan = true;

        if (scanThread->joinable())
            scanThread->join();

        scanThread.reset();
    }
}

void CorvellPresetManager::initialise()
{
    loadDefaultPresetFromDisk();
    readIndexFilesAndStartScan();
    resetSlots();

    processor.addListener (this);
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
    const auto& parameters = processor.getParameters();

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
    if (modified.load (std::memory_order_acquire) && ! slotsEqual.load (std::memory_order_acquire))
        return;

    const bool wasModified = modified.exchange (true, std::memory_order_acq_rel);
    const bool wereEqual = slotsEqual.exchange (false, std::memory_order_acq_rel);

    if (! wasModified || wereEqual)
        parameterChangePending.store (true, std::memory_order_release);
}

void CorvellPresetManager::postPendingParameterChange()
{
    if (parameterChangePending.exchange (false, std::memory_order_acq_rel))
        sendActionMessage (ProcessorMessages::parameterChanged);
}

void CorvellPresetManager::actionListenerCallback (const juce::String& message)
{
    if (message == ProcessorMessages::parameterChanged)
    {
        listeners.call ([this] (Listener& l) { l.presetManagerModifiedChanged (*this); });
        listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
    }
    else if (message == ProcessorMessages::refreshPreset)
    {
        loadPreset (nullptr, false, true);
    }
    else if (message == ProcessorMessages::resetSlots)
    {
        resetSlots();
    }
    else
    {
        handleScanMessage (message);
    }
}

//==============================================================================
void CorvellPresetManager::loadPreset (std::shared_ptr<Preset> preset, bool rememberAuthor, bool keepGlobalParameters)
{
    const juce::ScopedLock lock (processor.stateLock);

    currentPreset = preset;

    if (preset != nullptr)
    {
        {
            const ScopedStateApplication applying (*this);
            preset->apply (processor, keepGlobalParameters);
        }

        if (rememberAuthor)
            processor.sessionProperties.setValue (lastLoadedPresetAuthorKey, preset->author);
    }

    listeners.call ([this] (Listener& l) { l.presetManagerCurrentPresetChanged (*this); });

    if (modified.exchange (false))
        listeners.call ([this] (Listener& l) { l.presetManagerModifiedChanged (*this); });

    slotStates[activeSlot] = processor.getProcessorState();
    slotsEqual = false;
    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });

    randomised = false;
}

CorvellPresetManager::NavigationTarget CorvellPresetManager::identifyList (const PresetList& list) const
{
    const std::pair<const PresetList*, NavigationKind> ownLists[] = {
        { &allPresets, NavigationKind::allPresets },
        { &filteredPresets, NavigationKind::filteredPresets },
        { &menuAllPresets, NavigationKind::menuAllPresets },
        { &menuFavoritePresets, NavigationKind::menuFavoritePresets },
        { &menuFilteredPresets, NavigationKind::menuFilteredPresets },
        { &menuUserPresets, NavigationKind::menuUserPresets },
    };

    for (const auto& [address, kind] : ownLists)
        if (address == &list)
            return { kind, {}, {} };

    for (const auto& group : categoryGroups)
        if (&group.presets == &list)
            return { NavigationKind::categoryGroup, {}, group.name };

    for (const auto& tree : bankTrees)
        for (const auto& group : tree.groups)
            if (&group.presets == &list)
                return { NavigationKind::bankTreeGroup, tree.name, group.name };

    for (const auto& tree : authorTrees)
        for (const auto& group : tree.groups)
            if (&group.presets == &list)
                return { NavigationKind::authorTreeGroup, tree.name, group.name };

    // Not one of ours (a copy, a list that has gone already): remembering its
    // address would leave previous/next walking whatever lives there later.
    jassertfalse;
    return { NavigationKind::menuAllPresets, {}, {} };
}

void CorvellPresetManager::setNavigationList (PresetList& list)
{
    navigationList = identifyList (list);
    listeners.call ([this] (Listener& l) { l.presetManagerNavigationListChanged (*this); });
}

CorvellPresetManager::PresetList* CorvellPresetManager::getNavigationList()
{
    // Groups and trees are matched ignoring case, as the rebuild merges them.
    auto findGroup = [] (std::vector<CategoryGroup>& groups, const juce::String& name) -> PresetList*
    {
        for (auto& group : groups)
            if (group.name.equalsIgnoreCase (name))
                return &group.presets;

        return nullptr;
    };

    auto findTreeGroup = [&findGroup] (std::vector<CategoryTree>& trees, const juce::String& treeName, const juce::String& groupName) -> PresetList*
    {
        for (auto& tree : trees)
            if (tree.name.equalsIgnoreCase (treeName))
                return findGroup (tree.groups, groupName);

        return nullptr;
    };

    PresetList* found = nullptr;

    switch (navigationList.kind)
    {
        case NavigationKind::none:                return nullptr;
        case NavigationKind::allPresets:          return &allPresets;
        case NavigationKind::filteredPresets:     return &filteredPresets;
        case NavigationKind::menuAllPresets:      return &menuAllPresets;
        case NavigationKind::menuFavoritePresets: return &menuFavoritePresets;
        case NavigationKind::menuFilteredPresets: return &menuFilteredPresets;
        case NavigationKind::menuUserPresets:     return &menuUserPresets;
        case NavigationKind::categoryGroup:       found = findGroup (categoryGroups, navigationList.groupName); break;
        case NavigationKind::bankTreeGroup:       found = findTreeGroup (bankTrees, navigationList.treeName, navigationList.groupName); break;
        case NavigationKind::authorTreeGroup:     found = findTreeGroup (authorTrees, navigationList.treeName, navigationList.groupName); break;
    }

    return found != nullptr ? found : &menuAllPresets;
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
    const juce::ScopedLock lock (processor.stateLock);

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
    const juce::ScopedLock lock (processor.stateLock);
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
    slotStates[0] = processor.getProcessorState();
    slotStates[1] = slotStates[0];
    slotsEqual = true;
    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
}

void CorvellPresetManager::selectSlot (int slot)
{
    if (slot == activeSlot || (slot != 0 && slot != 1))
        return;

    slotStates[activeSlot] = processor.getProcessorState();
    activeSlot = 1 - activeSlot;

    const auto& state = slotStates[activeSlot];

    if (! state.isVoid() && ! slotsEqual)
    {
        // Comparing slots is not editing: the preset's modified mark stays
        // as it was.
        const juce::ScopedLock lock (processor.stateLock);
        const ScopedStateApplication applying (*this);
        processor.setProcessorState (state, true, false);
    }

    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
}

void CorvellPresetManager::copySlot()
{
    slotStates[activeSlot] = processor.getProcessorState();
    slotStates[1 - activeSlot] = slotStates[activeSlot];
    slotsEqual = true;
    listeners.call ([this] (Listener& l) { l.presetManagerSlotsChanged (*this); });
}
