#pragma once

// What the save page's tests and benchmark share: a processor over the
// browser's fixture tree whose state can lose its plug-in id, the page built
// on it with the editor's look-and-feel, a replaced save dialog and a
// replaced full-name lookup. No GoogleTest here: the benchmark uses it too.

#include "BrowserTestSupport.h"

#include "platform/UserFullName.h"
#include "processor/CorvellAudioProcessor.h"
#include "ui/presets/PresetSavePage.h"

#include <functional>
#include <memory>

namespace savetest
{
using browsertest::pump;
using browsertest::pumpUntil;

// The fixture's processor; `dropPluginId` makes its state one that no
// preset can be made from.
class SaveProcessor : public presettest::StoreProcessor
{
public:
    using StoreProcessor::StoreProcessor;

    juce::var getProcessorState() override
    {
        auto state = StoreProcessor::getProcessorState();

        if (dropPluginId)
            if (auto* object = state.getDynamicObject())
                object->removeProperty ("plugin_id");

        return state;
    }

    bool dropPluginId = false;
};

// A processor over a preset folder of its own, its start-up scan over, and
// no author remembered from an earlier save.
class SaveStore : public browsertest::StoreOf<SaveProcessor>
{
public:
    explicit SaveStore (const std::function<void (const juce::File&)>& fill = browsertest::writeFixtureTree)
        : StoreOf (fill)
    {
        processor->settings.removeValue (PresetSavePage::lastAuthorKey);
    }

    std::shared_ptr<Preset> current()
    {
        const juce::ScopedLock lock (processor->getStateLock());
        return store().currentPreset;
    }

    CorvellPresetManager::PresetList all()
    {
        const juce::ScopedLock lock (processor->getStateLock());
        return store().allPresets;
    }

    // The installed records whose file is `file`.
    int countListed (const juce::File& file)
    {
        int count = 0;

        for (const auto& preset : all())
            count += preset->file == file ? 1 : 0;

        return count;
    }
};

// The full-name lookup answers `name` while it lives.
class FixedFullName
{
public:
    explicit FixedFullName (const juce::String& name)
    {
        previous = UserFullName::setSource ([name] { return name; });
    }

    ~FixedFullName() { UserFullName::setSource (previous); }

private:
    UserFullName::Source previous;
};

// The save page on a store, sized and drawn with the editor's
// look-and-feel in a colour scheme. The dialog is replaced: it records
// where it was asked to start and keeps its answer for the test to give.
class SaveHarness : public browsertest::LookedPage<PresetSavePage>
{
public:
    explicit SaveHarness (SaveStore& storeToUse, int scheme = 0, int width = 767, int height = 920,
                          std::unique_ptr<juce::Component> preview = {})
        : LookedPage (storeToUse.processor->uiScaleParameter, scheme),
          store (storeToUse)
    {
        auto built = std::make_unique<PresetSavePage> (*store.processor, std::move (preview), nullptr, nullptr);
        built->chooseSaveFile = [this] (const juce::File& initialFile, std::function<void (const juce::File&)> done)
        {
            dialogStart = initialFile;
            dialogAnswer = std::move (done);
        };
        show (std::move (built), width, height);
    }

    PresetSavePage::SaveAsSection& saveAs() { return page->saveAsSection; }
    PresetSavePage::DetailsSection& details() { return page->detailsSection; }
    PresetSavePage::PreviewSection& preview() { return page->previewSection; }

    // Types into a field and tells its section at once (a field posts its
    // change message, which a test would otherwise have to wait for).
    void type (juce::TextEditor& field, const juce::String& text)
    {
        field.setText (text, false);

        if (&field == &saveAs().nameField)
            saveAs().textEditorTextChanged (field);
        else
            details().textEditorTextChanged (field);
    }

    void setName (const juce::String& text) { type (saveAs().nameField, text); }

    void click (juce::Button& button)
    {
        if (&button == &saveAs().favouriteMark)
            saveAs().buttonClicked (&button);
        else
            page->buttonClicked (&button);
    }

    juce::StringArray chipNames (TagBag& bag)
    {
        juce::StringArray names;

        for (auto& chip : bag.tagComponents)
            names.add (chip->name);

        return names;
    }

    SaveStore& store;
    FixedFullName fullName { "Test User" };
    juce::File dialogStart;
    std::function<void (const juce::File&)> dialogAnswer;
};
} // namespace savetest
