/*
 * Brings a preset file picked by the user into the User bank. The pick is copied to a claimed
 * file, loaded from that copy, and only when this yields a preset is it added to the preset list,
 * made current and written to the cache. Earlier failures go through the fail lambda with a reason
 * and leave the preset lists as they were. The state lock is taken only around reads of the
 * store's lists, not while files are copied or loaded.
 */
#include "ui/presets/PresetLibraryPage.h"

#include "presets/Preset.h"
#include "processor/CorvellAudioProcessor.h"
#include "ui/presets/ClaimedFile.h"

namespace
{
bool copyInto (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream in (source);
    // The stream appends to a file that already has content, so the size comparison below holds
    // only for a target that starts out empty.
    juce::FileOutputStream out (target);

    if (! in.openedOk() || ! out.openedOk())
        return false;

    out.writeFromInputStream (in, -1);
    // Flushed first, so that the status and the size on disk cover the buffered bytes too.
    out.flush();
    return out.getStatus().wasOk() && target.getSize() == source.getSize();
}
} // namespace

void PresetLibraryPage::importPreset()
{
    // The dialog's answer may come after the page has gone (the host closed
    // the editor meanwhile).
    juce::Component::SafePointer<PresetLibraryPage> page (this);

    chooseImportFile (lastImportFolder, [page] (const juce::File& chosen)
    {
        if (page != nullptr)
            page->importChosenFile (chosen);
    });
}

void PresetLibraryPage::importChosenFile (const juce::File& chosen)
{
    // Cancelled.
    if (chosen == juce::File())
        return;

    lastImportFolder = chosen.getParentDirectory();

    auto& store = getPresetManager();
    const auto name = chosen.getFileName();

    const auto fail = [this, &name] (const juce::String& reason)
    {
        if (showImportFailure)
            showImportFailure ("Import failed", "\"" + name + "\" could not be imported: " + reason);
    };

    if (! chosen.existsAsFile())
    {
        fail (chosen.isDirectory() ? "it is a folder" : "the file does not exist");
        return;
    }

    const auto userFolder = store.presetRoot.getChildFile ("User");

    // A plain file named User also exists, so no folder is created over it; the check below
    // catches that case and a failed creation alike.
    if (! userFolder.exists())
        userFolder.createDirectory();

    if (! userFolder.isDirectory())
    {
        fail ("the User bank is not a folder");
        return;
    }

    const auto target = claimNumberedFile (userFolder, chosen);

    if (target == juce::File())
    {
        fail ("the User bank cannot be written");
        return;
    }

    std::shared_ptr<Preset> preset;
    juce::String reason;

    if (copyInto (chosen, target))
    {
        try
        {
            preset = Preset::loadFromFileOfEitherFormat (target, *store.presetHasher, store.presetValidator.get(),
                                                         store.legacyPresetValidator.get(), false);
        }
        catch (const std::string& message)
        {
            reason = message;
        }
    }
    else
    {
        reason = "the file could not be copied";
    }

    if (preset == nullptr)
    {
        // Nothing of a failed import stays behind in the bank.
        target.deleteFile();
        // A message thrown by the loader wins over the general text, which covers a null result
        // without an exception.
        fail (reason.isNotEmpty() ? reason : juce::String ("not a valid preset file"));
        return;
    }

    CorvellPresetManager::PresetList presets;

    {
        const juce::ScopedLock lock (processor.getStateLock());
        presets = store.allPresets;
    }

    presets.push_back (preset);
    store.setPresets (presets);
    store.loadPreset (preset, false, true);

    {
        const juce::ScopedLock lock (processor.getStateLock());
        store.setNavigationList (store.menuUserPresets);
    }

    store.writeCache();
    returnToMainPage();
}
