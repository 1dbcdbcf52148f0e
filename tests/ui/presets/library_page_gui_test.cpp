#include "PageGuiSupport.h"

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
using pagegui::schemeNames;

// A small library in the processor's own preset folder, scanned.
void fillLibrary (ZestrelProcessor& processor)
{
    auto& store = *processor.presetManager;
    const char* banks[] = { "Factory", "User", "Mix Bus", "Drums" };
    const char* authors[] = { "Ana Lima", "Bo Chen", "Cy Park" };

    pagegui::writeLibrary (
        store.presetRoot, 40,
        [&banks] (int i) { return juce::String (banks[i % 4]) + "/Preset " + juce::String (i).paddedLeft ('0', 2) + ".crv"; },
        [&authors] (int i) { return juce::String (authors[i % 3]); },
        { "Drums", "Bass", "Master", "Vocals", "Keys" });
    ASSERT_TRUE (pagegui::rescan (store));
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
            pagegui::expectShownAndSave (*editor, juce::String ("library-") + what + "-" + schemeNames[scheme]);
        });
    }

    editor->showMainPage();
    page.reset();
    editor.reset();

    pagegui::atScaleTwo (*processor, makePage, [&] (ZestrelEditor& large, PresetLibraryPage& largePage)
    {
        for (int scheme = 0; scheme < 3; ++scheme)
        {
            switchScheme (*processor, large, scheme);

            forEachPicture (*processor, largePage, [&] (const char* what)
            {
                pagegui::savePainted (large, juce::String ("library-") + what + "-" + schemeNames[scheme]);
            });
        }
    });
}
