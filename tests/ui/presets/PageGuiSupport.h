#pragma once

// What the library page's and the save page's gui tests share: a library of
// presets written into the processor's own folder, the editor's picture
// checked against the screen and saved, and the editor at scale 2 painted
// without a window.

#include "BrowserGuiSupport.h"
#include "BrowserTestSupport.h"

#include "tests/ui/editor/EditorGuiSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace pagegui
{
inline const char* const schemeNames[] = { "corvell", "modern", "tandem-glow" };

// `count` presets in `root`: the i-th at `pathOf (i)` by `authorOf (i)`, in
// the categories in turn, with three of seven tags; only the first has a
// description and an author link.
inline void writeLibrary (const juce::File& root, int count, const std::function<juce::String (int)>& pathOf,
                          const std::function<juce::String (int)>& authorOf, std::initializer_list<const char*> categories)
{
    const char* tags[] = { "Warm", "Punchy", "Glue", "Wide", "Dark", "Bright", "Vintage" };
    const auto* category = categories.begin();
    const int categoryCount = (int) categories.size();

    for (int i = 0; i < count; ++i)
        browsertest::writePreset (root, pathOf (i), (float) i * 0.5f, authorOf (i), category[i % categoryCount],
                                  { tags[i % 7], tags[(i + 3) % 7], tags[(i + 5) % 7] },
                                  i == 0 ? "A gentle glue for the whole mix: slow attack, auto release and a touch of warmth."
                                         : "",
                                  i == 0 ? "https://example.com/ana" : "");
}

// Scans the store's folder again and waits until the scan has ended; false
// when it never did.
inline bool rescan (CorvellPresetManager& store)
{
    store.rescan();

    if (! browsertest::pumpUntil ([&store] { return ! store.isScanning(); }, 20000))
        return false;

    processortest::pump();
    return true;
}

// Waits until the screen shows all of what the editor paints, expects it
// to, and saves the screen as "<name>-x1.png" among the screenshots.
inline void expectShownAndSave (juce::Component& editor, const juce::String& name)
{
    const auto [screen, painted] = browsergui::screenOnceDrawn (
        [&editor] { return editorgui::grabEditor (editor); },
        [&editor] { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); });

    EXPECT_GT (browsergui::shareMatching (screen, painted), 0.999);
    EXPECT_TRUE (guitest::savePng (screen, editorgui::screenshotFolder().getChildFile (name + "-x1.png")));
}

// Saves what the editor paints as "<name>-x2.png" among the screenshots.
inline void savePainted (juce::Component& editor, const juce::String& name)
{
    const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (guitest::savePng (painted, editorgui::screenshotFolder().getChildFile (name + "-x2.png")));
}

// The editor at scale 2 with the page `makePage (processor, editor)` makes
// current, handed to `use (editor, page)`, then closed. It is painted, not
// shown: taller than the screen, which a pretend display allows.
template <typename MakePage, typename Use>
void atScaleTwo (ZestrelProcessor& processor, MakePage&& makePage, Use&& use)
{
    editortest::FixedDisplays displays (4000, 3000);
    editortest::setScale (processor, 2.0f);
    auto large = editortest::openBuiltEditor (processor);
    ASSERT_NE (large->mainPage, nullptr);
    auto page = makePage (processor, *large);
    large->setCurrentPage (page.get());
    EXPECT_EQ (large->getWidth(), 767 * 2);

    use (*large, *page);

    large->showMainPage();
    page.reset();
    large.reset();
}
} // namespace pagegui
