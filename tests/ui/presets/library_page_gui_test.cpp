#include "BrowserGuiSupport.h"
#include "BrowserTestSupport.h"

#include "tests/ui/editor/EditorGuiSupport.h"
#include "ui/controls/CorvellLookAndFeel.h"

#include <gtest/gtest.h>

// The library page inside the real editor on the private X server: shown
// with setCurrentPage, in its three panels and under the scan cover, in the
// three colour schemes; at scale 2 the editor is painted without a window
// (it would not fit the screen). Screenshots go into the build folder for a
// person to look at.

namespace
{
using namespace editortest;
using namespace editorgui;
using browsergui::shareMatching;

const char* const schemeNames[] = { "corvell", "modern", "tandem-glow" };

// A small library in the processor's own preset folder, scanned.
void fillLibrary (ZestrelProcessor& processor)
{
    auto& store = *processor.presetManager;
    const auto root = store.presetRoot;
    const char* banks[] = { "Factory", "User", "Mix Bus", "Drums" };
    const char* categories[] = { "Drums", "Bass", "Master", "Vocals", "Keys" };
    const char* authors[] = { "Ana Lima", "Bo Chen", "Cy Park" };
    const char* tags[] = { "Warm", "Punchy", "Glue", "Wide", "Dark", "Bright", "Vintage" };

    for (int i = 0; i < 40; ++i)
    {
        browsertest::writePreset (root, juce::String (banks[i % 4]) + "/Preset " + juce::String (i).paddedLeft ('0', 2) + ".crv",
                                  (float) i * 0.5f, authors[i % 3], categories[i % 5],
                                  { tags[i % 7], tags[(i + 3) % 7], tags[(i + 5) % 7] },
                                  i == 0 ? "A gentle glue for the whole mix: slow attack, auto release and a touch of warmth."
                                         : "",
                                  i == 0 ? "https://example.com/ana" : "");
    }

    store.rescan();
    ASSERT_TRUE (pumpUntil ([&store] { return ! store.isScanning(); }, 20000));
    processortest::pump();
}

// The page as built by the preset bar: the editor's main page without
// OpenGL as its preview, the "active" parameter, the editor's timers.
std::unique_ptr<PresetLibraryPage> makePage (ZestrelProcessor& processor, ZestrelEditor& editor)
{
    return std::make_unique<PresetLibraryPage> (processor, editor.createMainPage (false), processor.activeParameter,
                                                processor.uiScaleParameter, &editor);
}

// The four pictures of a scheme: the filters, the banks, the preview of a
// loaded preset and the scan cover.
template <typename Shoot>
void forEachPicture (ZestrelProcessor& processor, PresetLibraryPage& page, Shoot&& shoot)
{
    auto& store = *processor.presetManager;

    page.setMode (PresetLibraryPage::Mode::filters);
    shoot ("filters");

    page.setMode (PresetLibraryPage::Mode::banks);
    shoot ("banks");

    {
        std::shared_ptr<Preset> first;
        {
            const juce::ScopedLock lock (processor.getStateLock());
            if (! store.filteredPresets.empty())
                first = store.filteredPresets.front();
        }
        if (first != nullptr)
            store.loadPreset (first, false, true);
    }
    page.setMode (PresetLibraryPage::Mode::preview);
    shoot ("preview");

    // The cover as a scan shows it.
    page.scanMessage.setText ("Preset scan in progress\n120 presets found so far", juce::dontSendNotification);
    page.scanMessage.setVisible (true);
    page.scanMessage.toFront (false);
    shoot ("cover");
    page.updateScanMessage();
}
} // namespace

TEST (LibraryPageGui, ThePageInTheEditorInEveryModeAndScheme)
{
    guitest::ignoreXErrors();
    ASSERT_TRUE (screenshotFolder().createDirectory());

    auto processor = makeProcessor();
    fillLibrary (*processor);
    auto editor = showStillEditor (*processor);
    ASSERT_NE (editor, nullptr);

    auto page = makePage (*processor, *editor);
    editor->setCurrentPage (page.get());
    ASSERT_TRUE (page->isShowing());

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        switchScheme (*processor, *editor, scheme);

        forEachPicture (*processor, *page, [&] (const char* what)
        {
            SCOPED_TRACE (what);
            const auto [screen, painted] = browsergui::screenOnceDrawn (
                [&editor] { return grabEditor (*editor); },
                [&editor] { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); });

            EXPECT_GT (shareMatching (screen, painted), 0.999);
            EXPECT_TRUE (guitest::savePng (screen, screenshotFolder().getChildFile (
                juce::String ("library-") + what + "-" + schemeNames[scheme] + "-x1.png")));
        });
    }

    editor->showMainPage();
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

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        switchScheme (*processor, *large, scheme);

        forEachPicture (*processor, *largePage, [&] (const char* what)
        {
            const auto painted = large->createComponentSnapshot (large->getLocalBounds(), true, 1.0f);
            EXPECT_TRUE (guitest::savePng (painted, screenshotFolder().getChildFile (
                juce::String ("library-") + what + "-" + schemeNames[scheme] + "-x2.png")));
        });
    }

    large->showMainPage();
    largePage.reset();
    large.reset();
}
