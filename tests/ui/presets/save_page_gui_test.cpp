#include "BrowserGuiSupport.h"
#include "BrowserTestSupport.h"

#include "platform/UserFullName.h"
#include "processor/ZestrelProcessorParametersDefault.h"
#include "tests/ui/editor/EditorGuiSupport.h"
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
using browsergui::shareMatching;

const char* const schemeNames[] = { "corvell", "modern", "tandem-glow" };

// A few presets in the processor's own folder, scanned, the first loaded.
void fillAndLoad (ZestrelProcessor& processor)
{
    auto& store = *processor.presetManager;
    const auto root = store.presetRoot;
    const char* categories[] = { "Drums", "Bass", "Master", "Vocals" };
    const char* tags[] = { "Warm", "Punchy", "Glue", "Wide", "Dark", "Bright", "Vintage" };

    for (int i = 0; i < 8; ++i)
        browsertest::writePreset (root, "User/Bus " + juce::String (i) + ".crv", (float) i * 0.5f, "Ana Lima",
                                  categories[i % 4], { tags[i % 7], tags[(i + 3) % 7], tags[(i + 5) % 7] },
                                  i == 0 ? "A gentle glue for the whole mix: slow attack, auto release and a touch of warmth."
                                         : "",
                                  i == 0 ? "https://example.com/ana" : "");

    // In the way of a save: writing "Blocked.crv" fails.
    root.getChildFile ("User/Blocked.crv").createDirectory();

    store.rescan();
    ASSERT_TRUE (pumpUntil ([&store] { return ! store.isScanning(); }, 20000));
    processortest::pump();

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

void setScheme (ZestrelProcessor& processor, ZestrelEditor& editor, int scheme)
{
    setReal (processor, "colorscheme", (float) scheme);
    editor.actionListenerCallback ("color_scheme_changed");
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
    setReal (*processor, "useOGL", 0.0f);
    setScale (*processor, 1.0f);

    auto editor = std::make_unique<ZestrelEditor> (*processor);

    // Main pages without the control page: its meters move on every tick,
    // so the screen would never match one painted picture of the preview.
    crv::Zestrel::ProcessorParametersDefault<2, false>::setPageBuilders (nullptr, nullptr);
    ASSERT_TRUE (showOnDesktop (*editor));
    ASSERT_TRUE (waitForPages (*editor));

    auto page = makePage (*processor, *editor);
    editor->setCurrentPage (page.get());
    ASSERT_TRUE (page->isShowing());
    EXPECT_EQ (page->saveAsSection.nameField.getText(), "Bus 0");
    EXPECT_EQ (page->getWidth(), 767);

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        setScheme (*processor, *editor, scheme);

        forEachPicture (*page, [&] (const char* what)
        {
            SCOPED_TRACE (what);
            const auto [screen, painted] = browsergui::screenOnceDrawn (
                [&editor] { return grabEditor (*editor); },
                [&editor] { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); });

            EXPECT_GT (shareMatching (screen, painted), 0.999);
            EXPECT_TRUE (guitest::savePng (screen, screenshotFolder().getChildFile (
                juce::String ("save-") + what + "-" + schemeNames[scheme] + "-x1.png")));
        });
    }

    // EXIT goes back to the main page.
    page->buttonClicked (&page->navComponent.exitButton);
    EXPECT_FALSE (page->isShowing());

    page.reset();
    editor.reset();

    // Scale 2, painted: the editor is taller than the screen, which a
    // pretend display allows.
    FixedDisplays displays (4000, 3000);
    setScale (*processor, 2.0f);
    auto large = openBuiltEditor (*processor);
    ASSERT_NE (large->mainPage, nullptr);
    auto largePage = makePage (*processor, *large);
    large->setCurrentPage (largePage.get());
    EXPECT_EQ (large->getWidth(), 767 * 2);
    setScheme (*processor, *large, 0);

    forEachPicture (*largePage, [&] (const char* what)
    {
        const auto painted = large->createComponentSnapshot (large->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (guitest::savePng (painted, screenshotFolder().getChildFile (
            juce::String ("save-") + what + "-" + schemeNames[0] + "-x2.png")));
    });

    large->showMainPage();
    largePage.reset();
    large.reset();
    UserFullName::setSource (previousName);
}
