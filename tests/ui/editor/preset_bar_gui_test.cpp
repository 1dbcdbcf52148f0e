// The preset bar in the real editor on the private X server, driven by real
// pointer events: Library, Save and Settings and each page's exit, and a
// preset chosen from the menu. Screenshots of the four pages and the open
// menu in the three colour schemes at scale 1 (scale 2 painted without a
// window) go into the build folder for a person to look at. The editor is
// also opened and closed again and again with the library shown while the
// store rescans.

#include "EditorGuiSupport.h"

#include "tests/ui/presets/BrowserGuiSupport.h"
#include "tests/ui/presets/BrowserTestSupport.h"
#include "ui/editor/ZestrelSettingsPage.h"
#include "ui/presets/CorvellPresetList.h"

#include <gtest/gtest.h>

namespace
{
using namespace editortest;
using namespace editorgui;

const char* const schemeNames[] = { "corvell", "modern", "tandem-glow" };

void fillLibrary (ZestrelProcessor& processor, int count)
{
    auto& store = *processor.presetManager;
    const char* banks[] = { "Factory", "User", "Mix Bus" };
    const char* categories[] = { "Drums", "Bass", "Master" };

    for (int i = 0; i < count; ++i)
        browsertest::writePreset (store.presetRoot,
                                  juce::String (banks[i % 3]) + "/Preset " + juce::String (i).paddedLeft ('0', 3) + ".crv",
                                  (float) (i % 72) * 0.5f, "Ana", categories[i % 3]);

    store.rescan();
    ASSERT_TRUE (pumpUntil ([&store] { return ! store.isScanning(); }, 30000));
    processortest::pump();
}

// Every component of `root`'s tree that is a T, depth first.
template <typename T>
std::vector<T*> findAll (juce::Component& root)
{
    std::vector<T*> found;

    if (auto* t = dynamic_cast<T*> (&root))
        found.push_back (t);

    for (auto* child : root.getChildren())
        for (auto* t : findAll<T> (*child))
            found.push_back (t);

    return found;
}

// The desktop's windows that are neither the editor nor a tooltip: the
// open menus, oldest first.
std::vector<juce::Component*> menuWindows (juce::Component& editor)
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window != &editor && dynamic_cast<juce::TooltipWindow*> (window) == nullptr && window->isShowing())
            windows.push_back (window);
    }

    return windows;
}

class PresetBarGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        guitest::ignoreXErrors();
        input = std::make_unique<guitest::XTestInput>();
        ASSERT_TRUE (input->isAvailable());
        ASSERT_TRUE (screenshotFolder().createDirectory());
    }

    // A real click in the middle of a component on screen.
    void click (juce::Component& component)
    {
        input->moveTo (component, component.getLocalBounds().getCentre().toFloat());
        input->press (guitest::XTestInput::left);
        input->release (guitest::XTestInput::left);
    }

    // Waits until the screen shows the whole painted editor and keeps it.
    void shoot (ZestrelEditor& editor, const juce::String& name)
    {
        const auto [screen, painted] = browsergui::screenOnceDrawn (
            [&editor] { return grabEditor (editor); },
            [&editor] { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); });

        EXPECT_GT (browsergui::shareMatching (screen, painted), 0.999) << name;
        EXPECT_TRUE (guitest::savePng (screen, screenshotFolder().getChildFile ("presetbar-" + name + ".png")));
    }

    // Made once the private server runs: it connects to $DISPLAY.
    std::unique_ptr<guitest::XTestInput> input;
};
} // namespace

TEST_F (PresetBarGui, RealClicksReachEveryPageAndChooseFromTheMenu)
{
    auto processor = makeProcessor();
    fillLibrary (*processor, 12);
    auto editor = showStillEditor (*processor);
    ASSERT_NE (editor, nullptr);

    auto& bar = editor->navBar->presetBar;
    auto& library = bar.getLibraryPage();
    auto& save = bar.savePage;
    auto* settings = bar.settingsPage.get();
    auto* main = editor->mainPage.get();
    const auto current = [&] { return editor->currentPage; };

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        SCOPED_TRACE (schemeNames[scheme]);
        switchScheme (*processor, *editor, scheme);
        const juce::String suffix = juce::String ("-") + schemeNames[scheme] + "-x1";
        shoot (*editor, "main" + suffix);

        click (bar.libraryButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == &library; }));
        EXPECT_TRUE (bar.libraryButton.active);
        shoot (*editor, "library" + suffix);

        // Library again goes back; then the library's own exit.
        click (bar.libraryButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == main; }));
        click (bar.libraryButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == &library; }));
        click (library.navComponent.exitButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == main; }));

        click (bar.saveButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == &save; }));
        EXPECT_FALSE (bar.isVisible());
        shoot (*editor, "save" + suffix);
        click (save.navComponent.exitButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == main; }));

        click (bar.settingsButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == settings; }));
        EXPECT_FALSE (bar.isVisible());
        shoot (*editor, "settings" + suffix);
        auto* settingsNav = dynamic_cast<ZestrelSettingsPage::NavComponent*> (settings->getNavigationComponent());
        ASSERT_NE (settingsNav, nullptr);
        click (settingsNav->exitButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return current() == main; }));
        EXPECT_TRUE (bar.isVisible());

        // The menu: a press on the name opens it; hovering All opens its
        // submenu; a click on a preset there loads it.
        click (bar.presetList);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return ! menuWindows (*editor).empty(); }));
        auto* menu = menuWindows (*editor).front();

        juce::Image menuScreen;
        ASSERT_TRUE (guitest::waitForInput (*editor, [&]
        {
            const auto painted = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
            const auto& displays = juce::Desktop::getInstance().getDisplays();
            menuScreen = guitest::grabScreen (displays.logicalToPhysical (menu->getScreenBounds()));
            return browsergui::shareMatching (menuScreen, painted) > 0.999;
        }));

        // The editor with the menu over it, as the user sees both.
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto both = editor->getScreenBounds().getUnion (menu->getScreenBounds());
        EXPECT_TRUE (guitest::savePng (guitest::grabScreen (displays.logicalToPhysical (both)),
                                       screenshotFolder().getChildFile ("presetbar-menu" + suffix + ".png")));

        CorvellPresetList::SubmenuItem* allRow = nullptr;

        for (auto* row : findAll<CorvellPresetList::SubmenuItem> (*menu))
            if (row->name == "All")
                allRow = row;

        ASSERT_NE (allRow, nullptr);
        input->moveTo (*allRow, allRow->getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return menuWindows (*editor).size() >= 2; }));

        const auto submenuShownAt = juce::Time::getMillisecondCounter();
        auto* submenu = menuWindows (*editor).back();
        auto items = findAll<CorvellPresetList::Item> (*submenu);
        ASSERT_GE (items.size(), (size_t) 3);
        // A different preset in each scheme, so each choice changes the name.
        auto* item = items[(size_t) scheme + 1];
        const auto chosen = item->name;

        // A menu takes a release as a choice only once it has seen the
        // button down over the highlighted row, and not in the first 250 ms
        // after it opened (so the release of the press that opened it does
        // not choose anything).
        input->moveTo (*item, item->getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE (guitest::waitForInput (*editor, [&]
        {
            return item->isItemHighlighted() && juce::Time::getMillisecondCounter() > submenuShownAt + 300;
        }));
        input->press (guitest::XTestInput::left);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }));
        input->release (guitest::XTestInput::left);

        ASSERT_TRUE (guitest::waitForInput (*editor, [&]
        {
            return menuWindows (*editor).empty() && bar.presetList.getText() == chosen;
        })) << "name shows \"" << bar.presetList.getText() << "\", expected \"" << chosen << "\"; menus open: "
             << menuWindows (*editor).size();

        const juce::ScopedLock lock (processor->getStateLock());
        EXPECT_EQ (processor->presetManager->getNavigationList(), &processor->presetManager->menuAllPresets);
    }

    editor.reset();
}

TEST_F (PresetBarGui, PagesAndMenuPaintedAtScaleTwo)
{
    auto processor = makeProcessor();
    fillLibrary (*processor, 12);

    // The editor is taller than the screen at scale 2, which a pretend
    // display allows; it is painted, not shown.
    FixedDisplays displays (4000, 3000);
    setScale (*processor, 2.0f);
    auto editor = openBuiltEditor (*processor);
    ASSERT_EQ (editor->getWidth(), 767 * 2);
    auto& bar = editor->navBar->presetBar;

    struct Page
    {
        const char* name;
        CorvellPage* page;
    };

    const Page pages[] = { { "main", editor->mainPage.get() },
                           { "library", &bar.getLibraryPage() },
                           { "save", &bar.savePage },
                           { "settings", bar.settingsPage.get() } };

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        switchScheme (*processor, *editor, scheme);

        for (const auto& p : pages)
        {
            editor->setCurrentPage (p.page);
            const auto painted = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            EXPECT_TRUE (guitest::savePng (painted, screenshotFolder().getChildFile (
                juce::String ("presetbar-") + p.name + "-" + schemeNames[scheme] + "-x2.png")));
        }

        // The menu's top level, its rows stacked at their own sizes as the
        // popup lays them out.
        editor->showMainPage();
        std::vector<CorvellPresetList::MenuEntry> entries;
        auto menu = bar.presetList.buildPresetMenu (entries);
        std::vector<juce::PopupMenu::CustomComponent*> rows;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (auto* row = it.getItem().customComponent.get())
                rows.push_back (row);

        int width = 0, height = 0;

        for (auto* row : rows)
        {
            int w = 0, h = 0;
            row->getIdealSize (w, h);
            width = std::max (width, w);
            height += h;
        }

        ASSERT_GT (height, 0);
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            int y = 0;

            for (auto* row : rows)
            {
                int w = 0, h = 0;
                row->getIdealSize (w, h);
                row->setLookAndFeel (editor->lookAndFeel.get());
                row->setSize (width, h);
                g.drawImageAt (row->createComponentSnapshot (row->getLocalBounds(), true, 1.0f), 0, y);
                row->setLookAndFeel (nullptr);
                y += h;
            }
        }

        EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile (
            juce::String ("presetbar-menu-") + schemeNames[scheme] + "-x2.png")));
    }

    editor.reset();
}

TEST_F (PresetBarGui, OpenedAndClosedTwentyTimesWithTheLibraryShownDuringARescan)
{
    auto processor = makeProcessor();
    fillLibrary (*processor, 3000);

    // As the plug-in's entry point does.
    ZestrelProcessor::setEditorFactory (&createZestrelEditor);
    auto& store = *processor->presetManager;
    int shownWhileScanning = 0;

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        store.rescan();

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto* zestrel = dynamic_cast<ZestrelEditor*> (editor.get());
        ASSERT_NE (zestrel, nullptr);
        ASSERT_TRUE (showOnDesktop (*editor, { 20 + round, 20 }));
        ASSERT_TRUE (waitForPages (*zestrel));

        // A scan that ended while the editor was being built starts again,
        // so the page is shown and the editor closed with a scan under way.
        store.rescan();
        auto& bar = zestrel->navBar->presetBar;
        click (bar.libraryButton);
        ASSERT_TRUE (guitest::waitForInput (*editor, [&] { return zestrel->currentPage == &bar.getLibraryPage(); }));
        processortest::pump (60);

        // Whatever the earlier scans did meanwhile, the editor closes with
        // one under way: a scan counts as running until the message loop
        // has handled its end, and the loop does not run before the close.
        store.rescan();
        shownWhileScanning += store.isScanning() ? 1 : 0;
        editor.reset();
    }

    EXPECT_EQ (shownWhileScanning, 20);
    EXPECT_TRUE (pumpUntil ([&] { return ! store.isScanning(); }, 30000));
    ZestrelProcessor::setEditorFactory (nullptr);
}
