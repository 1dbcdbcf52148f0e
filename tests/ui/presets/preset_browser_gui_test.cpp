#include "BrowserTestSupport.h"

#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "BrowserGuiSupport.h"

#include <gtest/gtest.h>

// The library page's widgets on a real window under Xvfb, with a library of
// 1,000 presets, in each colour scheme at UI scales 1 and 2: the search bar
// with its chips above the filter chips, and the bank tiles. Screenshots go
// into the build folder for a person to look at.

namespace
{
using namespace browsertest;
using browsergui::shareMatching;

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// The page's pixels as the screen shows them.
juce::Image grabPage (juce::Component& page)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    return guitest::grabScreen (displays.logicalToPhysical (page.getScreenBounds()));
}

// Pixels that differ from the page's own background: something was drawn.
int inkedPixels (const juce::Image& image, juce::Colour background)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y) != background)
                ++count;

    return count;
}
} // namespace

TEST (PresetBrowserGui, TheWidgetsInEverySchemeAndScale)
{
    guitest::ignoreXErrors();
    ASSERT_TRUE (screenshotFolder().createDirectory());

    Store store (nullptr);
    store.install (largeLibrary (store.root(), 1000));

    guitest::forEachSchemeAndScale ([&] (int scheme, float scale, const juce::String& stem)
    {
        // Tall enough for the three sections, low enough for the screen at x2.
        PageHarness harness (store, scale, scheme, (int) (767 * scale), (int) (580 * scale));
        auto& page = *harness.page;

        // Filters mode with a bank and a category set: the bar shows its
        // three boxes, the chips show what is selected, the rows what is
        // left, one of them current and one a favourite.
        store.setFilters ([] (CorvellPresetManager::Filters& f)
        {
            f = {};
            f.prefix = "Bank 3";
        });

        // The bank's most used category, so that a few rows are left.
        juce::String category;
        int most = 0;

        for (const auto& option : store.store().getCategories (false))
        {
            if (option.matchingCount > most)
            {
                most = option.matchingCount;
                category = option.name;
            }
        }

        store.setFilters ([&category] (CorvellPresetManager::Filters& f) { f.category = category; });

        {
            auto& manager = store.store();
            ASSERT_GE (manager.filteredPresets.size(), 2u);
            manager.loadPreset (manager.filteredPresets[0], false, true);

            if (! manager.isFavorite (manager.filteredPresets[1]->hash))
                manager.toggleFavorite (manager.filteredPresets[1]->hash);
        }

        page.setTopLeftPosition (20, 20);
        page.addToDesktop (0);
        page.setVisible (true);
        ASSERT_TRUE (guitest::waitFor ([&] { return page.isShowing() && page.getPeer() != nullptr; }));
        page.toFront (false);

        const auto background = page.findColour (CorvellLookAndFeel::backgroundColourId);
        const auto painted = harness.snapshot();
        EXPECT_GT (inkedPixels (painted, background), 1000);

        const auto filtered = browsergui::screenOnceDrawn ([&page] { return grabPage (page); }, [&painted] { return painted; }).first;
        EXPECT_GT (shareMatching (filtered, painted), 0.999);
        EXPECT_TRUE (guitest::savePng (filtered, screenshotFolder().getChildFile ("browser-filters-" + stem + ".png")));

        // The bank tiles, all banks, with the whole library in the rows.
        store.setFilters ([] (CorvellPresetManager::Filters& f) { f = {}; });
        harness.filters().setVisible (false);
        harness.banks().setVisible (true);

        const auto paintedTiles = harness.snapshot();
        EXPECT_GT (inkedPixels (paintedTiles, background), 1000);

        const auto tiles = browsergui::screenOnceDrawn ([&page] { return grabPage (page); }, [&paintedTiles] { return paintedTiles; }).first;
        EXPECT_GT (shareMatching (tiles, paintedTiles), 0.999);
        EXPECT_TRUE (guitest::savePng (tiles, screenshotFolder().getChildFile ("browser-banks-" + stem + ".png")));

        page.removeFromDesktop();
    });
}
