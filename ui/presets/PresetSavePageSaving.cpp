#include "ui/presets/PresetSavePage.h"

#include "platform/UserFullName.h"
#include "presets/PresetTree.h"
#include "processor/CorvellAudioProcessor.h"
#include "ui/presets/ClaimedFile.h"

namespace
{
bool isIllegalInFileName (juce::juce_wchar c)
{
    return c == '/' || c == '\\' || c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// The longest start of `text` that takes at most `maxBytes` of UTF-8, cut
// between characters.
juce::String firstBytesOf (const juce::String& text, int maxBytes)
{
    if ((int) text.getNumBytesAsUTF8() <= maxBytes)
        return text;

    juce::String result;
    int bytes = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const int size = (int) juce::CharPointer_UTF8::getBytesRequiredFor (c);

        if (bytes + size > maxBytes)
            break;

        bytes += size;
        result += c;
    }

    return result;
}

// A legacy file beside a newly written preset goes into "Unused Presets",
// so that the library does not list the sound twice. Returns the legacy
// file when it was moved; a failure leaves it where it is.
juce::File setLegacyFileAside (const juce::File& written, const juce::File& presetRoot)
{
    if (written.getFileExtension() != PresetTree::currentExtension)
        return {};

    const auto legacy = written.withFileExtension (PresetTree::legacyExtension);

    if (! legacy.existsAsFile())
        return {};

    const auto unused = presetRoot.getChildFile ("Unused Presets");

    if (! unused.isDirectory() && ! unused.createDirectory().wasOk())
        return {};

    // A file set aside earlier keeps its name; this one takes the next.
    const auto target = claimNumberedFile (unused, legacy);

    if (target == juce::File())
        return {};

    if (! legacy.moveFileTo (target))
    {
        target.deleteFile();
        return {};
    }

    return legacy;
}

// The store lists what its scan would find: files below the root, apart
// from its own folders.
bool isListedByStore (const juce::File& file, const juce::File& presetRoot)
{
    return file.isAChildOf (presetRoot) && ! PresetTree::isExcludedPath (PresetTree::relativePath (file, presetRoot));
}
} // namespace

//==============================================================================
juce::String PresetSavePage::getNameStem() const
{
    return saveAsSection.nameField.getText().upToLastOccurrenceOf (".", false, false);
}

juce::String PresetSavePage::targetFileNameFor (const juce::String& fieldText)
{
    const auto cut = fieldText.contains (PresetTree::currentExtension)
                         ? fieldText.upToLastOccurrenceOf (PresetTree::currentExtension, false, false)
                         : fieldText;

    // A separator would write outside the User folder ("../x", "/x"), and
    // the writer's temporary name must still fit the file system's limit.
    juce::String legal;

    for (auto p = cut.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isIllegalInFileName (*p))
            legal += *p;

    legal = firstBytesOf (legal, maxNameBytes);

    if (legal.isEmpty() || legal == "." || legal == "..")
        return {};

    return legal + PresetTree::currentExtension;
}

bool PresetSavePage::canSave() const
{
    return getNameStem().isNotEmpty() && targetFileNameFor (saveAsSection.nameField.getText()).isNotEmpty()
           && detailsSection.chosenCategory.isNotEmpty();
}

void PresetSavePage::updateSaveButtons()
{
    const bool possible = canSave();
    saveAsSection.saveToUserButton.setEnabled (possible);
    saveAsSection.saveAsButton.setEnabled (possible);
}

void PresetSavePage::trySaveToUser()
{
    // The alert and the warning box each wait for an answer first.
    if (canSave() && ! overwriteAlert.isVisible() && ! warningBox.isShown())
        saveToUser();
}

void PresetSavePage::saveToUser()
{
    const auto name = targetFileNameFor (saveAsSection.nameField.getText());

    if (name.isEmpty())
        return;

    if (! userFolder.exists())
        userFolder.createDirectory();

    if (! userFolder.isDirectory())
    {
        showFailure ("Save failed", "\"" + name + "\" was not saved: the User folder "
                                        + (userFolder.exists() ? "is a file." : "could not be created."));
        return;
    }

    saveUnlessTaken (userFolder.getChildFile (name));
}

void PresetSavePage::saveUnlessTaken (const juce::File& target)
{
    if (! target.exists())
    {
        savePresetFile (target);
        return;
    }

    pendingOverwrite = target;
    overwriteAlert.setVisible (true);
    overwriteAlert.toFront (false);
}

void PresetSavePage::confirmOverwrite()
{
    overwriteAlert.setVisible (false);

    // The file the alert asked about, whatever the name field says now.
    const auto target = pendingOverwrite;
    pendingOverwrite = juce::File();

    if (target != juce::File())
        savePresetFile (target);
}

void PresetSavePage::saveAs()
{
    const auto name = targetFileNameFor (saveAsSection.nameField.getText());

    if (name.isEmpty())
        return;

    // The dialog may answer after the page has gone (the host closed the
    // editor meanwhile).
    juce::Component::SafePointer<PresetSavePage> page (this);

    chooseSaveFile (savingFolder.getChildFile (name), [page] (const juce::File& chosen)
    {
        if (page != nullptr)
            page->saveChosenFile (chosen);
    });
}

void PresetSavePage::saveChosenFile (const juce::File& chosen)
{
    // Cancelled.
    if (chosen == juce::File())
        return;

    savingFolder = chosen.getParentDirectory();

    if (chosen.hasFileExtension (PresetTree::currentExtension))
    {
        savePresetFile (chosen);
        return;
    }

    // The writer gives every preset the ".crv" extension, so the file it
    // would replace is not the one the dialog asked about.
    saveUnlessTaken (juce::File (chosen.getFullPathName() + PresetTree::currentExtension));
}

void PresetSavePage::setAsDefault()
{
    const auto state = processor.getProcessorState();

    if (! state.hasProperty ("plugin_id"))
    {
        showFailure ("Set as default failed", "The default preset was not saved: the plug-in state could not be read.");
        return;
    }

    if (! getPresetManager().saveDefaultPreset (state, processor.getMidiMappings()))
    {
        showFailure ("Set as default failed", "\"default.crv\" could not be written in the preset folder.");
        return;
    }

    saveAsSection.setAsDefaultButton.setEnabled (false);
}

bool PresetSavePage::savePresetFile (const juce::File& file)
{
    auto& store = getPresetManager();
    auto& details = detailsSection;

    const auto author = details.authorField.getText();
    const juce::URL website (details.websiteField.getText().trim());
    const auto description = details.descriptionField.getText();
    const auto category = details.chosenCategory;
    const auto tags = details.chosenTags;
    const bool favourite = saveAsSection.favouriteMark.highlighted;

    const auto state = processor.getProcessorState();

    if (! state.hasProperty ("plugin_id"))
    {
        showFailure ("Save failed", "\"" + file.getFileName() + "\" was not saved: the plug-in state could not be read.");
        return false;
    }

    std::shared_ptr<Preset> preset = Preset::create (file, state["plugin_id"].toString(), author, website, category, {},
                                                     tags, description, state, *store.presetHasher, false);

    // A file that was there before would pass a look at the disk, so the
    // writer's own answer decides.
    if (! preset->save (state, processor.getMidiMappings()) || ! preset->file.existsAsFile())
    {
        showFailure ("Save failed", "\"" + preset->file.getFileName() + "\" could not be written"
                                        + (preset->file.isDirectory() ? ": a folder of that name is in the way." : "."));
        return false;
    }

    const auto& saved = preset->file;

    // Set aside before the tree is hashed, so that the cache written below
    // describes the folder as it is left.
    const auto setAside = setLegacyFileAside (saved, presetRoot);

    const bool listed = isListedByStore (saved, presetRoot);
    CorvellPresetManager::PresetList presets;

    if (listed)
    {
        store.setRootHash (computePresetTreeHash (presetRoot));

        const juce::ScopedLock lock (processor.getStateLock());
        presets = store.allPresets;

        const auto removeFirst = [&presets] (const juce::String& path)
        {
            for (auto it = presets.begin(); it != presets.end(); ++it)
            {
                if (*it != nullptr && (*it)->file.getFullPathName() == path)
                {
                    presets.erase (it);
                    return;
                }
            }
        };

        removeFirst (saved.getFullPathName());

        if (setAside != juce::File())
            removeFirst (setAside.getFullPathName());
    }

    if (favourite)
        store.addFavoriteHash (preset->hash);

    processor.settings.setValue (lastAuthorKey, preset->author);
    store.randomised = false;

    if (listed)
    {
        presets.push_back (preset);
        store.setPresets (presets);
    }
    else if (favourite)
    {
        // The new hash may be an installed preset's too.
        store.rebuildBrowserGroups();
    }

    // Clears the modified flag and tells the listeners.
    store.loadPreset (preset, false, true);

    if (listed)
    {
        {
            const juce::ScopedLock lock (processor.getStateLock());
            store.setNavigationList (store.menuUserPresets);
        }

        store.writeCache();
    }

    returnToMainPage();
    return true;
}

void PresetSavePage::showFailure (const juce::String& title, const juce::String& message)
{
    warningBox.show (*this, title, message);
}

//==============================================================================
void PresetSavePage::pageShown (CorvellPageHost* editorShowingThePage)
{
    CorvellPage::pageShown (editorShowingThePage);

    auto& store = getPresetManager();
    auto& details = detailsSection;

    // What was asked or reported on an earlier visit no longer applies.
    overwriteAlert.setVisible (false);
    pendingOverwrite = juce::File();
    warningBox.dismiss();

    std::shared_ptr<Preset> current;

    {
        const juce::ScopedLock lock (processor.getStateLock());
        current = store.currentPreset;
    }

    saveAsSection.favouriteMark.setHighlighted (current != nullptr && store.isFavorite (current->hash));
    saveAsSection.setAsDefaultButton.setEnabled (true);

    if (current == nullptr || store.randomised.load())
    {
        details.chosenCategory = "Generic";
        details.chosenTags.clear();
        saveAsSection.nameField.setText ({}, false);
        resetAuthorAndEntries();
        details.websiteField.setText ({}, false);
        details.descriptionField.setText ({}, false);
    }
    else
    {
        details.chosenCategory = current->category.isNotEmpty() ? current->category : juce::String ("Generic");
        details.chosenTags = current->tags;
        saveAsSection.nameField.setText (current->file.getFileNameWithoutExtension(), false);
        details.authorField.setText (current->author, false);
        details.websiteField.setText (current->authorUrl.toString (false), false);
        details.descriptionField.setText (current->description, false);
    }

    details.updateClearTagsVisibility();
    updateSaveButtons();
    updatePreview();
    updateOptions();
}

void PresetSavePage::pageHidden (CorvellPageHost* editorShowingThePage)
{
    CorvellPage::pageHidden (editorShowingThePage);
    processor.getSessionProperties().setValue (savingFolderKey, savingFolder.getFullPathName());
}

void PresetSavePage::resetAuthorAndEntries()
{
    auto& details = detailsSection;
    details.categoryEntryOpen = false;
    details.tagEntryOpen = false;
    details.updateCategoryEntry();
    details.updateTagEntry();

    auto author = processor.settings.getValue (lastAuthorKey, {});

    if (author.isEmpty())
        author = UserFullName::get();

    if (author.isNotEmpty())
        details.authorField.setText (author, false);
}

void PresetSavePage::updateOptions()
{
    auto& store = getPresetManager();
    detailsSection.knownCategories = store.getCategories (true);
    detailsSection.rebuildCategoryBag();
    detailsSection.knownTags = store.getTags();
    detailsSection.rebuildTagBag();
}
