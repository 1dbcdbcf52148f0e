#include "PageGuiSupport.h"

#include "platform/UserFullName.h"
#include "ui/presets/PresetSavePage.h"

#include <gtest/gtest.h>

// The save page inside the real editor on the private X server: shown with
// setCurrentPage on a loaded preset, filled in with both entry rows open,
// then with the overwrite alert, then with a failed save's message, in the
// three colour schemes; at scale 2 the editor is painted without a window
// (it would not fit the screen). Screenshots go into the build folder for a
// person to look at.

namespace
{
using namespace editortest;
using namespace editorgui;
using pagegui::schemeNames;

// A few presets in the processor's own folder, scanned, the first loaded.
void fillAndLoad (ZestrelProcessor& processor)
{
    auto& store = *processor.presetManager;
    const auto root = store.presetRoot;

    pagegui::writeLibrary (
        root, 8, [] (int i) { return "User/Bus " + juce::String (i) + ".crv"; }, [] (int) { return juce::String ("Ana Lima"); },
        { "Drums", "Bass", "Master", "Vocals" });

    // In the way of a save: writing "Blocked.crv" fails.
    root.getChildFile ("User/Blocked.crv").createDirectory();

    ASSERT_TRUE (pagegui::rescan (store));

    std::shared_ptr<Preset> first;
    {
        const juce::ScopedLock lock (processor.getStateLock());
        for (const auto& preset : store.allPresets)
            if (preset->file.getFileName() == "Bus 0.crv")
                first = preset;
    }
    ASSERT_NE (first, nullptr);
    store.loadPreset (first, false, true);
}

// The page as the preset bar builds it: a main page preview, the editor's
// timers, the "active" parameter.
std::unique_ptr<PresetSavePage> makePage (ZestrelProcessor& processor, ZestrelEditor& editor)
{
    return std::make_unique<PresetSavePage> (processor, editor.createMainPagePreview(), &editor, processor.activeParameter);
}

// The three pictures of a scheme: the filled page with both entry rows
// open, the overwrite alert, and the message of a failed save.
template <typename Shoot>
void forEachPicture (PresetSavePage& page, Shoot&& shoot)
{
    auto& details = page.detailsSection;
    page.saveAsSection.favouriteMark.setHighlighted (true);

    if (! details.chosenTags.contains ("Glue"))
        details.tagBagTagClicked (details.tagBag, "Glue");

    details.tagBagAddClicked (details.categoryBag);
    details.newCategoryField.setText ("Hip Hop", false);
    details.textEditorTextChanged (details.newCategoryField);
    details.tagBagAddClicked (details.tagBag);
    details.newTagField.setText ("tape", false);
    details.textEditorTextChanged (details.newTagField);
    shoot ("filled");

    details.textEditorEscapeKeyPressed (details.newCategoryField);
    details.textEditorEscapeKeyPressed (details.newTagField);

    // "Bus 0" is there already.
    page.saveToUser();
    EXPECT_TRUE (page.overwriteAlert.isVisible());
    shoot ("alert");
    page.buttonClicked (&page.overwriteAlert.cancelButton);

    page.saveAsSection.nameField.setText ("Blocked", false);
    page.saveAsSection.textEditorTextChanged (page.saveAsSection.nameField);
    page.saveToUser();
    page.confirmOverwrite();
    EXPECT_TRUE (page.warningBox.isShown());
    shoot ("failure");
    page.warningBox.dismiss();
    page.saveAsSection.nameField.setText ("Bus 0", false);
    page.saveAsSection.textEditorTextChanged (page.saveAsSection.nameField);
}
} // namespace

TEST (SavePageGui, ThePageInTheEditorFilledAskingAndFailingInEveryScheme)
{
    guitest::ignoreXErrors();
    ASSERT_TRUE (screenshotFolder().createDirectory());
    const auto previousName = UserFullName::setSource ([] { return juce::String ("Test User"); });

    auto processor = makeProcessor();
    fillAndLoad (*processor);
    auto editor = showStillEditor (*processor);
    ASSERT_NE (editor, nullptr);

    auto page = makePage (*processor, *editor);
    editor->setCurrentPage (page.get());
    ASSERT_TRUE (page->isShowing());
    EXPECT_EQ (page->saveAsSection.nameField.getText(), "Bus 0");
    EXPECT_EQ (page->getWidth(), 767);

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        switchScheme (*processor, *editor, scheme);

        forEachPicture (*page, [&] (const char* what)
        {
            SCOPED_TRACE (what);
            pagegui::expectShownAndSave (*editor, juce::String ("save-") + what + "-" + schemeNames[scheme]);
        });
    }

    // EXIT goes back to the main page.
    page->buttonClicked (&page->navComponent.exitButton);
    EXPECT_FALSE (page->isShowing());

    page.reset();
    editor.reset();

    pagegui::atScaleTwo (*processor, makePage, [&] (ZestrelEditor& large, PresetSavePage& largePage)
    {
        switchScheme (*processor, large, 0);

        forEachPicture (largePage, [&] (const char* what)
        {
            pagegui::savePainted (large, juce::String ("save-") + what + "-" + schemeNames[0]);
        });
    });

    UserFullName::setSource (previousName);
}
