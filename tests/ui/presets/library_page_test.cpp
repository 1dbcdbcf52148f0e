/*
 * Drives a PresetLibraryPage by calling its handlers directly (buttonClicked, keyPressed,
 * tableHeaderIconClicked, pageShown, pageHidden) and then reads its child components and the
 * preset store behind it. The fixture owns a Store and, over it, a PageHarness that holds the
 * page; some tests build a second harness on the same store. The store's lists and its current
 * preset are read under the processor's state lock. Effects that arrive through the message loop,
 * such as a scan's end or the modified mark, are waited for with pumpUntil or pump. ImportTest
 * puts callbacks of its own in place of the page's file dialog and failure message, so an import
 * runs without a window.
 */
#include "BrowserTestSupport.h"

#include "platform/LinkLauncher.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "tests/ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

// The library page as a whole over a real preset tree: what it shows after
// construction, its layout, the upper panel's modes and the connectors,
// the arrow keys, the scan status and cover, the preview of the current
// preset, the import of preset files and what it writes when hidden.

namespace
{
using namespace browsertest;
using controltest::mouseEvent;
using Mode = PresetLibraryPage::Mode;
using Rect = juce::Rectangle<int>;

// JUCE keeps a component's alpha in eight bits, so 0.5 does not read back exactly: 0.5 x 255 =
// 127.5 is stored as 128, and 128 / 255 is 0.50196. The tolerance of 0.003 used with it is below
// one step (0.0039), so a neighbouring value still fails.
constexpr float half = 128.0f / 255.0f;

class LibraryPageTest : public ::testing::Test
{
protected:
    void SetUp() override { harness = std::make_unique<PageHarness> (store); }

    PresetLibraryPage& page() { return *harness->page; }
    CorvellPresetManager& manager() { return store.store(); }

    // Returns a shared pointer copied under the state lock, so the preset stays alive after the
    // lock is released even if the store moves on to another one.
    std::shared_ptr<Preset> current()
    {
        const juce::ScopedLock lock (store.processor->getStateLock());
        return manager().currentPreset;
    }

    // Calls the page's handler directly, so the effect is complete on return. Button::triggerClick
    // would post a message and need the message loop to run first.
    void click (juce::Button& button) { page().buttonClicked (&button); }

    // Declared before the harness and therefore destroyed after it: the page is a listener of this
    // store and must go first.
    Store store;
    // Held by pointer so that a test can destroy the page early with reset() and check what its
    // destruction does while the store is still there.
    std::unique_ptr<PageHarness> harness;
};

bool italic (juce::Label& label)
{
    return label.getFont().isItalic();
}
} // namespace

//==============================================================================
TEST_F (LibraryPageTest, AfterConstructionTheFiltersPanelShowsAndTheStripOffersImportAndRescan)
{
    auto& p = page();
    EXPECT_EQ (p.mode, Mode::filters);
    EXPECT_TRUE (p.filtersSection.isVisible());
    EXPECT_FALSE (p.previewSection.isVisible());
    EXPECT_FALSE (p.banksSection.isVisible());
    EXPECT_TRUE (p.searchSection.isVisible());
    EXPECT_TRUE (p.resultsSection.isVisible());
    EXPECT_FALSE (p.scanMessage.isVisible());

    // The buttons and the search bar keep flags of their own beside the page's mode, so each is
    // compared with it separately.
    EXPECT_TRUE (p.searchSection.filtersButton.active);
    EXPECT_FALSE (p.searchSection.banksButton.active);
    EXPECT_TRUE (p.searchSection.searchBar.filtersOpen);
    EXPECT_FALSE (p.searchSection.searchBar.banksOpen);

    auto& nav = p.navComponent;
    EXPECT_TRUE (nav.importButton.isVisible());
    EXPECT_TRUE (nav.rescanButton.isVisible());
    EXPECT_FALSE (nav.scanningLabel.isVisible());
    // This harness was given no "active" parameter, and without one the toggle is not created.
    EXPECT_EQ (nav.activeButton, nullptr);
    EXPECT_EQ (nav.getParentComponent(), nullptr) << "the navigation bar shows it";
    // The folder the first import dialog opens in; choosing a file moves it to that file's folder.
    EXPECT_EQ (p.lastImportFolder, store.root());
    EXPECT_TRUE (p.getWantsKeyboardFocus());
}

TEST_F (LibraryPageTest, ThePreviewCopyNeverTakesClicks)
{
    auto copy = std::make_unique<juce::Component>();
    // Taken before the move below: the harness passes ownership to the page, and this pointer is
    // what remains for looking at the component. It is valid as long as withCopy lives.
    auto* shown = copy.get();
    PageHarness withCopy (store, 1.0f, 0, 767, 900, std::move (copy));

    EXPECT_EQ (withCopy.page->previewSection.preview.get(), shown);
    EXPECT_EQ (shown->getParentComponent(), &withCopy.page->previewSection);
    // Both start as true, so the checks fail unless the component itself reports false.
    bool self = true, children = true;
    shown->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (LibraryPageTest, LayoutAtScaleOne)
{
    auto& p = page();
    EXPECT_EQ (p.searchSection.getBounds(), Rect (0, 0, 767, 76));
    // The three panels share one rectangle, since a mode shows one of them at a time. The strip's
    // 76 and the panel's 374 add up to 450, half of the page's 900, and the results take the other
    // half.
    EXPECT_EQ (p.filtersSection.getBounds(), Rect (0, 76, 767, 374));
    EXPECT_EQ (p.previewSection.getBounds(), Rect (0, 76, 767, 374));
    EXPECT_EQ (p.banksSection.getBounds(), Rect (0, 76, 767, 374));
    EXPECT_EQ (p.resultsSection.getBounds(), Rect (0, 450, 767, 450));
    EXPECT_EQ (p.scanMessage.getBounds(), Rect (0, 0, 767, 900));

    auto& strip = p.searchSection;
    EXPECT_EQ (strip.banksButton.getBounds(), Rect (49, 40, 50, 28));
    EXPECT_EQ (strip.searchBar.getBounds(), Rect (133, 40, 500, 28));
    EXPECT_EQ (strip.filtersButton.getBounds(), Rect (667, 40, 50, 28));
    // The lines bridge the gaps between the buttons and the search bar, at half height: 40 + 28 /
    // 2 = 54. On the left 49 + 50 = 99 and 99 + 34 = 133, where the bar begins. On the right the
    // bar ends at 633 and the line runs from 634 to the button at 667.
    EXPECT_EQ (strip.banksConnector.getBounds(), Rect (99, 54, 34, 1));
    EXPECT_EQ (strip.filtersConnector.getBounds(), Rect (634, 54, 33, 1));

    // The navigation component with and without the ACTIVE toggle.
    CorvellParameterBool active ({ "active", 1 }, "Active", true);
    // `active` is declared before this harness, so it outlives the toggle that is attached to it.
    PageHarness withActive (store, 1.0f, 0, 767, 900, {}, &active);
    auto& nav = withActive.page->navComponent;
    ASSERT_NE (nav.activeButton, nullptr);
    EXPECT_EQ (nav.activeButton->getName(), "Active");
    EXPECT_EQ (nav.activeButton->getButtonText(), "ACTIVE");
    EXPECT_EQ (nav.activeButton->getTooltip(), "Bypasses All Plug-in Processing");
    EXPECT_EQ (nav.getPreferredWidth(), 240);

    nav.setSize (240, 32);
    // Laid out from the right: the exit button ends 4 before the edge (218 + 18 = 236), and gaps
    // of 8 separate the buttons, so 218 - 8 - 50 = 160, 160 - 8 - 50 = 102 and 102 - 8 - 50 = 44.
    // Vertically (32 - 18) / 2 = 7.
    EXPECT_EQ (nav.importButton.getBounds(), Rect (44, 7, 50, 18));
    EXPECT_EQ (nav.rescanButton.getBounds(), Rect (102, 7, 50, 18));
    EXPECT_EQ (nav.activeButton->getBounds(), Rect (160, 7, 50, 18));
    EXPECT_EQ (nav.exitButton.getBounds(), Rect (218, 7, 18, 18));
    // Ends at 152, the right edge of the rescan button: the label takes the place of the import
    // and rescan buttons during a scan and leaves the toggle and the exit button uncovered.
    EXPECT_EQ (nav.scanningLabel.getBounds(), Rect (0, 7, 152, 18));

    // Without the toggle its slot closes up: rescan and import each move 50 + 8 = 58 to the right,
    // from 102 to 160 and from 44 to 102, while the exit button stays.
    auto& bare = p.navComponent;
    bare.setSize (240, 32);
    EXPECT_EQ (bare.exitButton.getBounds(), Rect (218, 7, 18, 18));
    EXPECT_EQ (bare.rescanButton.getBounds(), Rect (160, 7, 50, 18));
    EXPECT_EQ (bare.importButton.getBounds(), Rect (102, 7, 50, 18));
}

//==============================================================================
TEST_F (LibraryPageTest, ThePanelFollowsTheButtonsTheChipsTheHeaderAndEveryLoad)
{
    // The steps run in order on one page, each from the mode the one before left, so rows cannot
    // be moved or dropped on their own. A button or chip opens its panel, or goes back to the
    // preview when that panel is already open. Header icon 4 opens the banks and icon 2 the
    // filters; icon 1 leaves the mode alone. The arrow key ends in the preview because it loads a
    // preset.
    auto& p = page();
    auto& strip = p.searchSection;
    auto& header = p.resultsSection.header;

    // Each step, then the mode it leaves.
    const std::pair<std::function<void()>, Mode> steps[] = {
        { [&] { click (strip.banksButton); }, Mode::banks },
        { [&] { click (strip.banksButton); }, Mode::preview },
        { [&] { click (strip.banksButton); }, Mode::banks },
        { [&] { click (strip.filtersButton); }, Mode::filters },
        { [&] { click (strip.filtersButton); }, Mode::preview },
        { [&] { p.searchBarFiltersClicked (strip.searchBar); }, Mode::filters },
        { [&] { p.searchBarBanksClicked (strip.searchBar); }, Mode::banks },
        { [&] { p.searchBarBanksClicked (strip.searchBar); }, Mode::preview },
        { [&] { p.tableHeaderIconClicked (header, 4); }, Mode::banks },
        { [&] { p.tableHeaderIconClicked (header, 1); }, Mode::banks },
        { [&] { p.tableHeaderIconClicked (header, 2); }, Mode::filters },
        { [&] { manager().loadPreset (store.find ("Squash"), false, true); }, Mode::preview },
        { [&] { p.pageShown (nullptr); }, Mode::filters },
        { [&] { p.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &p); }, Mode::preview },
    };

    int n = 0;

    for (const auto& [step, mode] : steps)
    {
        step();
        const auto where = "step " + std::to_string (n++);
        // Stops at the first wrong mode, as the later steps would start from the wrong place and
        // fail for no reason of their own.
        ASSERT_EQ (p.mode, mode) << where;
        EXPECT_EQ (p.previewSection.isVisible(), mode == Mode::preview) << where;
        EXPECT_EQ (p.banksSection.isVisible(), mode == Mode::banks) << where;
        EXPECT_EQ (p.filtersSection.isVisible(), mode == Mode::filters) << where;
        EXPECT_EQ (strip.banksButton.active, mode == Mode::banks) << where;
        EXPECT_EQ (strip.filtersButton.active, mode == Mode::filters) << where;
        EXPECT_EQ (strip.searchBar.banksOpen, mode == Mode::banks) << where;
        EXPECT_EQ (strip.searchBar.filtersOpen, mode == Mode::filters) << where;
    }
}

TEST_F (LibraryPageTest, AuthorAndCategoryLinksScrollTheirTitleBelowTheTop)
{
    // A page low enough for the groups to scroll.
    harness->page->setSize (767, 400);
    auto& p = page();
    auto& filters = p.filtersSection;
    // Content that fits its viewport cannot scroll: the position would stay at 0 and the author
    // link would have nothing to show.
    ASSERT_GT (filters.content.getHeight(), filters.viewport.getViewHeight());

    // Icon 3 is the author column. The title is left 10 pixels below the top of the view rather
    // than flush with it.
    p.tableHeaderIconClicked (p.resultsSection.header, 3);
    EXPECT_EQ (filters.viewport.getViewPositionY(), filters.authorLabel.getY() - 10);

    // Comes after the author link so that the view really has to scroll back. The category title
    // is at y 0, so the wanted position is 0 - 10 = -10, which the viewport limits to 0.
    p.tableHeaderIconClicked (p.resultsSection.header, 2);
    EXPECT_EQ (filters.viewport.getViewPositionY(), 0) << "CATEGORY is at the top: clamped";
}

TEST_F (LibraryPageTest, ConnectorsShowWhatIsFilteredDimmedWhileTheOtherPanelIsOpen)
{
    auto& p = page();
    auto& strip = p.searchSection;

    // `bank` and `filter` are the alphas expected of the two connectors: 0 when nothing of that
    // kind is filtered, 1 when something is, and `half` when something is but the other kind's
    // panel is the open one. The preview dims neither.
    struct Case
    {
        const char* what;
        // Each function starts with f = {}, since the cases share one store and a filter left over
        // from the case before would light a connector.
        std::function<void (CorvellPresetManager::Filters&)> filters;
        Mode mode;
        float bank, filter;
    };

    // In the last case the prefix is empty, yet the bank connector is fully lit: switching off
    // includeSubfolders narrows the list to the root's own presets, and that counts as a choice of
    // bank.
    const Case cases[] = {
        { "nothing filtered", [] (auto& f) { f = {}; }, Mode::filters, 0.0f, 0.0f },
        { "a bank, filters open", [] (auto& f) { f = {}; f.prefix = "User"; }, Mode::filters, half, 0.0f },
        { "a bank, banks open", [] (auto& f) { f = {}; f.prefix = "User"; }, Mode::banks, 1.0f, 0.0f },
        { "a tag, banks open", [] (auto& f) { f = {}; f.tags.add ("Warm"); }, Mode::banks, 0.0f, half },
        { "an author, preview", [] (auto& f) { f = {}; f.author = "Bo"; }, Mode::preview, 0.0f, 1.0f },
        { "the root's own presets", [] (auto& f) { f = {}; f.includeSubfolders = false; f.category = "Bass"; }, Mode::preview, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // The alphas depend on both the filters and the mode, so both are set before either
        // connector is read.
        store.setFilters (c.filters);
        p.setMode (c.mode);
        EXPECT_NEAR (strip.banksConnector.getAlpha(), c.bank, 0.003f) << c.what;
        EXPECT_NEAR (strip.filtersConnector.getAlpha(), c.filter, 0.003f) << c.what;
    }
}

//==============================================================================
TEST_F (LibraryPageTest, TheArrowsWalkTheFilteredListAndOtherKeysGoOnToTheHost)
{
    auto& p = page();
    // Returns what keyPressed returns: true when the page has used the key, false when JUCE should
    // offer it to the parent components.
    const auto key = [&p] (int code) { return p.keyPressed (juce::KeyPress (code), &p); };

    // With nothing loaded the first preset of All comes first.
    ASSERT_EQ (current(), nullptr);
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    ASSERT_NE (current(), nullptr);
    {
        // The lock guards the read of allPresets. current() takes it a second time, which works
        // because a juce::CriticalSection can be entered again by the thread that holds it.
        const juce::ScopedLock lock (store.processor->getStateLock());
        EXPECT_EQ (current(), manager().allPresets.front());
    }

    store.setFilters ([] (auto& f) { f = {}; f.prefix = "Factory"; });
    // A copy of the list, made under the lock and holding shared pointers, so the comparisons
    // below need no lock and are not affected by later changes to the store's list.
    CorvellPresetManager::PresetList factory;
    {
        const juce::ScopedLock lock (store.processor->getStateLock());
        factory = manager().filteredPresets;
    }
    // The walk below relies on exactly two entries, with factory[0] as the top of the list and
    // factory[1] as its end.
    ASSERT_EQ (factory.size(), 2u);

    manager().loadPreset (factory[0], false, true);
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (current(), factory[1]);
    // At either end the key still returns true although nothing is loaded: the page keeps the
    // arrows to itself instead of letting them reach the host.
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (current(), factory[1]) << "the end of the list: nothing further";
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (current(), factory[0]);
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (current(), factory[0]);

    for (const int other : { (int) juce::KeyPress::spaceKey, (int) 'a', (int) juce::KeyPress::leftKey, (int) juce::KeyPress::returnKey })
        EXPECT_FALSE (key (other)) << other;

    EXPECT_EQ (current(), factory[0]);

    // The results viewport passes the arrows on.
    EXPECT_FALSE (p.resultsSection.viewport.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
}

//==============================================================================
TEST_F (LibraryPageTest, ARescanCoversThePageAndShowsItsProgressUntilItEnds)
{
    // Enough files that the scan reports on its way.
    for (int i = 0; i < 60; ++i)
        writePreset (store.root(), "User/Many " + juce::String (i) + ".crv", 10.0f + (float) i);

    // Records what the page shows at each scan notification. Every call adds one entry to each of
    // the three arrays, so an index means the same moment in all of them; a hidden label is
    // recorded as an empty string.
    struct Seen : public CorvellPresetManager::Listener
    {
        explicit Seen (PresetLibraryPage& p) : page (p) {}

        void presetManagerScanStateChanged (CorvellPresetManager&) override
        {
            covered.add (page.scanMessage.isVisible() ? page.scanMessage.getText() : juce::String());
            status.add (page.navComponent.scanningLabel.isVisible() ? page.navComponent.scanningLabel.getText() : juce::String());
            buttons.add (page.navComponent.importButton.isVisible() && page.navComponent.rescanButton.isVisible());
        }

        PresetLibraryPage& page;
        juce::StringArray covered, status;
        juce::Array<bool> buttons;
    } seen (page());

    // The store calls the last listener added first: the page goes after
    // `seen`, so `seen` finds each notification handled.
    manager().removeListener (&page());
    manager().addListener (&seen);
    manager().addListener (&page());
    page().buttonClicked (&page().navComponent.rescanButton);
    // The scan has to count as running as soon as the click returns, otherwise the wait below
    // would end at once and nothing would have been recorded.
    ASSERT_TRUE (manager().isScanning());
    ASSERT_TRUE (pumpUntil ([this] { return ! manager().isScanning(); }, 20000));
    // Lets notifications that are still queued arrive while `seen` is listening.
    pump();
    // `seen` is a local and dies before the fixture's store, which must not keep a pointer to it.
    manager().removeListener (&seen);

    // The first notification comes once the scan thread runs, which may
    // have read a few files by then on a busy machine: its figures are
    // small, not necessarily zero.
    ASSERT_GE (seen.covered.size(), 2);
    EXPECT_TRUE (seen.covered[0].matchesWildcard ("Preset scan in progress\n* presets found so far", false)) << seen.covered[0];
    // getIntValue reads the digits at the start of the second line, so "12 presets found so far"
    // gives 12. The tree holds the 60 files written above and more, so a figure below 60 shows
    // that the scan was still under way.
    EXPECT_LT (seen.covered[0].fromFirstOccurrenceOf ("\n", false, false).getIntValue(), 60);
    EXPECT_TRUE (seen.status[0].matchesWildcard ("scanning *%", false)) << seen.status[0];
    EXPECT_FALSE (seen.buttons[0]);

    // On its way: counts and percentages only grow.
    int lastPercent = 0;

    // Leaves out the last entry, which was recorded at the end of the scan, when the label is
    // hidden and its text therefore empty. At least two entries were asserted above, so the loop
    // runs at least once.
    for (int i = 0; i < seen.status.size() - 1; ++i)
    {
        ASSERT_TRUE (seen.status[i].startsWith ("scanning ") && seen.status[i].endsWith ("%")) << seen.status[i];
        // "scanning 42%" becomes "42%" after the first space, and getIntValue stops at the percent
        // sign and gives 42.
        const int percent = seen.status[i].fromFirstOccurrenceOf (" ", false, false).getIntValue();
        EXPECT_GE (percent, lastPercent);
        EXPECT_LE (percent, 100);
        lastPercent = percent;
        EXPECT_TRUE (seen.covered[i].startsWith ("Preset scan in progress\n")) << seen.covered[i];
    }

    // At the end the cover is gone and the buttons are back.
    EXPECT_TRUE (seen.covered.getReference (seen.covered.size() - 1).isEmpty());
    EXPECT_TRUE (seen.buttons.getLast());
    EXPECT_FALSE (page().scanMessage.isVisible());
    EXPECT_TRUE (page().navComponent.importButton.isVisible());
    EXPECT_FALSE (page().navComponent.scanningLabel.isVisible());
}

TEST (PresetScanProgress, GrowsFromZeroToOneOverTheFilesListed)
{
    // The callback writes the 120 files before the start-up scan reads the folder, so the store
    // starts with a complete scan and a progress of 1.
    Store store ([] (const juce::File& root)
    {
        for (int i = 0; i < 120; ++i)
            writePreset (root, "Bank/P " + juce::String (i) + ".crv", (float) i);
    });

    auto& manager = store.store();
    EXPECT_EQ (manager.getScanProgress(), 1.0f) << "the start-up scan read everything";

    manager.rescan();
    std::vector<float> seen;

    // The limit on the samples keeps a scan that never ends from hanging the test: after 200000
    // turns of about a millisecond, more than three minutes, the loop gives up and the assertion
    // after it fails.
    while (manager.isScanning() && seen.size() < 200000)
    {
        seen.push_back (manager.getScanProgress());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    ASSERT_FALSE (manager.isScanning());
    // Empty if rescan() returned before isScanning() had become true, because the loop would then
    // never have been entered.
    ASSERT_FALSE (seen.empty());
    // Equal neighbours count as sorted, so a progress that stands still between two samples passes
    // and one that falls back does not.
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_GE (seen.front(), 0.0f);
    // The last sample need not be 1, because the scan can end after it was taken. The value after
    // the end is checked on its own below.
    EXPECT_LE (seen.back(), 1.0f);
    EXPECT_EQ (manager.getScanProgress(), 1.0f);
}

//==============================================================================
TEST_F (LibraryPageTest, ThePreviewShowsTheCurrentPresetAndMarksWhatIsMissing)
{
    auto& p = page();
    auto& preview = p.previewSection;

    // Nothing loaded: the store's name, in italics at half alpha, alone.
    EXPECT_EQ (preview.nameLabel.getText(), "no preset selected");
    EXPECT_TRUE (italic (preview.nameLabel));
    EXPECT_NEAR (preview.nameLabel.getAlpha(), half, 0.003f);
    EXPECT_FALSE (preview.categoryLabel.isVisible());
    EXPECT_FALSE (preview.descriptionEditor.isVisible());

    // The load switches the panel and fills the fields before it returns, so the checks that
    // follow need no pumping.
    manager().loadPreset (store.find ("Warm Glue"), false, true);
    EXPECT_EQ (p.mode, Mode::preview);
    EXPECT_EQ (preview.nameLabel.getText(), "Warm Glue");
    EXPECT_FALSE (italic (preview.nameLabel));
    EXPECT_EQ (preview.nameLabel.getAlpha(), 1.0f);
    EXPECT_EQ (preview.categoryLabel.getText(), "Drums");
    EXPECT_EQ (preview.authorLabel.getText(), "Ana");
    EXPECT_EQ (preview.bankLabel.getText(), "Factory");
    EXPECT_EQ (preview.tags, (juce::StringArray { "Punchy", "Warm" }));
    EXPECT_EQ (preview.tagsLabel.getText(), "Punchy, Warm");
    EXPECT_EQ (preview.tagsLabel.getTooltip(), "Punchy, Warm");
    EXPECT_TRUE (preview.categoryLabel.isVisible());

    // Modified: the name gets its mark, in italics.
    store.processor->setReal ("gainDB", 20.0f);
    // Unlike a load, a parameter change reaches the label later, through the message loop, hence
    // the wait.
    ASSERT_TRUE (pumpUntil ([&] { return preview.nameLabel.getText() == "Warm Glue*"; }));
    EXPECT_TRUE (italic (preview.nameLabel));

    manager().loadPreset (store.find ("Warm Glue"), false, true);
    // Gives any update still queued from the gain change the chance to run: the mark must not come
    // back after the preset has been loaded afresh.
    pump();
    EXPECT_EQ (preview.nameLabel.getText(), "Warm Glue");
    EXPECT_FALSE (italic (preview.nameLabel));

    // Without fields: "empty" in italics at half alpha, also for the bank
    // of a preset in the root.
    manager().loadPreset (store.find ("My Preset"), false, true);
    for (auto* label : { &preview.categoryLabel, &preview.authorLabel })
    {
        EXPECT_EQ (label->getText(), "empty");
        EXPECT_TRUE (italic (*label));
        EXPECT_NEAR (label->getAlpha(), half, 0.003f);
    }
    EXPECT_EQ (preview.tagsLabel.getText(), "empty");
    EXPECT_EQ (preview.bankLabel.getText(), "User");

    manager().loadPreset (store.find ("Root One"), false, true);
    EXPECT_EQ (preview.bankLabel.getText(), "empty");
    EXPECT_TRUE (italic (preview.bankLabel));
    EXPECT_EQ (preview.categoryLabel.getText(), "Bass");
    // For the preset before, this label said "empty" in italics at half alpha. A field that is
    // filled again has to take back both the font and the alpha.
    EXPECT_FALSE (italic (preview.categoryLabel));
    EXPECT_EQ (preview.categoryLabel.getAlpha(), 1.0f);
}

TEST_F (LibraryPageTest, TheTagsLineShowsWhatFitsAndCountsTheRest)
{
    auto& preview = page().previewSection;
    // The third tag is long, so that two tags and "+ 1 more" are shorter
    // than all three.
    preview.tags = { "Bass", "Dark", "Widest Stereo Image" };
    const juce::String all ("Bass, Dark, Widest Stereo Image");

    auto& label = preview.tagsLabel;
    label.setSize (1000, 24);
    // The label's own font, taken at the height of 24 that the cases below use as well, so the
    // widths measured here are the ones the label works with.
    const auto font = label.getLookAndFeel().getLabelFont (label);
    // Rounded up because a label's width is in whole pixels: the result is the narrowest width the
    // text fits, and one pixel less is too narrow.
    const auto widthOf = [&font] (const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); };
    // Otherwise no width would exist at which the full list is too wide and the shortened one
    // fits, and the second case could not hold.
    ASSERT_LT (widthOf ("Bass, Dark + 1 more"), widthOf (all));

    // Each form is tried at the edge where it gives way to the next. One pixel less than the full
    // list needs drops a tag and counts it, one less than that form needs drops another, and when
    // not even one tag with its count fits the line is left blank.
    const std::pair<int, juce::String> cases[] = {
        { widthOf (all), all },
        { widthOf (all) - 1, "Bass, Dark + 1 more" },
        { widthOf ("Bass, Dark + 1 more"), "Bass, Dark + 1 more" },
        { widthOf ("Bass, Dark + 1 more") - 1, "Bass + 2 more" },
        { widthOf ("Bass + 2 more") - 1, "" },
    };

    for (const auto& [width, text] : cases)
    {
        // The width has to be set before updateTagsLine, which fits the text to the label as it is
        // at that moment.
        label.setSize (width, 24);
        preview.updateTagsLine();
        EXPECT_EQ (label.getText(), text) << width;
        // The tooltip carries the full list at every width, also when the line itself is blank.
        EXPECT_EQ (label.getTooltip(), all);
    }

    // None: "empty" in italics at half alpha, no tooltip.
    preview.tags.clear();
    preview.updateTagsLine();
    EXPECT_EQ (label.getText(), "empty");
    EXPECT_TRUE (italic (label));
    EXPECT_NEAR (label.getAlpha(), half, 0.003f);
    EXPECT_TRUE (label.getTooltip().isEmpty());
}

TEST_F (LibraryPageTest, TheMainPageCopyIsScaledIntoTheLeftHalfKeepingItsShape)
{
    auto copy = std::make_unique<juce::Component>();
    auto* shown = copy.get();
    PageHarness withCopy (store, 1.0f, 0, 767, 900, std::move (copy));

    // 374 high: a = 374 - 16 - 32 = 326; hw = (767 - 64) / 2 = 351.
    const float k = std::min (326.0f / 900.0f, 351.0f / 767.0f);
    // The height decides: 326 / 900 = 0.362 is less than 351 / 767 = 0.458. The copy is then 277.8
    // wide, and the 73.2 left of the 351 are split between its two sides. Its right edge comes to
    // 32 + 36.6 + 277.8 = 346.4, cut to 346, and the text column begins 32 further on, at 378.
    EXPECT_NEAR (k, 0.362f, 0.001f);
    // The copy keeps the full size of the page and is made smaller by a transform, so its own
    // layout is that of the real page. getBoundsInParent below includes the transform; getBounds
    // would not.
    EXPECT_EQ (shown->getWidth(), 767);
    EXPECT_EQ (shown->getHeight(), 900);

    const auto placed = shown->getBoundsInParent().toFloat();
    // Whole pixels around the scaled copy.
    EXPECT_NEAR (placed.getWidth(), 767.0f * k, 2.0f);
    EXPECT_NEAR (placed.getHeight(), 326.0f, 2.0f);
    EXPECT_NEAR (placed.getY(), 16.0f, 1.0f);
    EXPECT_NEAR (placed.getCentreX(), 32.0f + 351.0f / 2.0f, 1.0f);

    // The column starts right of it.
    EXPECT_EQ (withCopy.page->previewSection.viewport.getX(), (int) (767.0f * k + (351.0f - 767.0f * k) * 0.5f + 32.0f) + 32);
}

TEST_F (LibraryPageTest, TheAuthorLinkOpensExactlyThePresetsWebLink)
{
    juce::StringArray launched;
    // Records the command line in place of starting a browser. The launcher it replaces is kept,
    // to be put back below.
    const auto previous = LinkLauncher::setLauncher ([&launched] (const juce::StringArray& arguments)
    {
        launched.add (arguments.joinIntoString (" "));
        return true;
    });

    // Makes a preset in memory only. Its path lies in the User bank, but no file is written there.
    const auto withLink = [this] (const juce::String& link)
    {
        auto file = store.root().getChildFile ("User/Linked.crv");
        return std::make_shared<Preset> (file, "zstl", "Ana", juce::URL (link), "Drums", juce::String(),
                                         juce::StringArray(), juce::String(), "hash-linked", false, false);
    };

    auto& link = page().previewSection.authorLink;

    manager().loadPreset (withLink ("https://example.com/ana?x=1&y=2"), false, true);
    ASSERT_TRUE (link.isVisible());
    link.mouseDown (mouseEvent (link, { 2.0f, 2.0f }));

    // The handler is called directly, so the refusal of a file address is tested in the link
    // itself and not just in its being hidden.
    manager().loadPreset (withLink ("file:///etc/passwd"), false, true);
    link.mouseDown (mouseEvent (link, { 2.0f, 2.0f }));

    // The recorder refers to `launched`, a local of this test, so it must not stay installed after
    // the test.
    LinkLauncher::setLauncher (previous);
    ASSERT_EQ (launched.size(), 1) << launched.joinIntoString ("\n");
    // The space in front shows that the address begins an argument of its own, and the exact
    // ending that it is passed on whole, with its query and "&" neither cut off nor escaped.
    EXPECT_TRUE (launched[0].endsWith (" https://example.com/ana?x=1&y=2")) << launched[0];
}

// An address without a host (what a preset file with no author address
// reads back as: "http://") shows no link, and the preset keeps the value;
// one that names a host does, under the author.
TEST_F (LibraryPageTest, TheAuthorLinkShowsOnlyForAnAddressWithAHost)
{
    const auto withLink = [this] (const juce::URL& link)
    {
        auto file = store.root().getChildFile ("User/Linked.crv");
        return std::make_shared<Preset> (file, "zstl", "Ana", link, "Drums", juce::String(),
                                         juce::StringArray(), juce::String(), "hash-linked", false, false);
    };

    auto& preview = page().previewSection;
    const struct { const char* address; bool shown; } cases[] = {
        { "http://", false }, { "", false }, { "https://", false }, { "file:///etc/passwd", false },
        { "http://example.com", true }, { "https://example.com/ana?x=1", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // Kept in a variable so that the preset's own address can be compared after the load:
        // hiding the link must not alter the value.
        const auto preset = withLink (juce::URL (c.address));
        manager().loadPreset (preset, false, true);
        EXPECT_EQ (preview.authorLink.isVisible(), c.shown);
        EXPECT_TRUE (preview.authorLabel.isVisible());
        // toString (false) leaves out the query on both sides, so this compares the addresses up
        // to the "?".
        EXPECT_EQ (preset->authorUrl.toString (false), juce::URL (c.address).toString (false));

        if (c.shown)
            EXPECT_GT (preview.authorLink.getY(), preview.authorLabel.getY());
    }
}

//==============================================================================
// Importing.

class ImportTest : public LibraryPageTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it creates the harness, and page() dereferences it.
        LibraryPageTest::SetUp();
        // Takes the place of the file dialog. It notes the folder the dialog would open in and
        // keeps the callback, so a test decides when, and whether, the answer comes.
        page().chooseImportFile = [this] (const juce::File& folder, std::function<void (const juce::File&)> done)
        {
            dialogFolders.add (folder.getFullPathName());
            pendingAnswer = std::move (done);
        };
        page().showImportFailure = [this] (const juce::String&, const juce::String& message) { failures.add (message); };
    }

    // IMPORT clicked and `file` chosen in the dialog.
    void import (const juce::File& file)
    {
        page().buttonClicked (&page().navComponent.importButton);
        ASSERT_TRUE (pendingAnswer != nullptr);
        auto answer = std::move (pendingAnswer);
        // A moved-from std::function may still hold something, so it is cleared explicitly. The
        // check at the next import then passes only if that click has asked for a file again.
        pendingAnswer = nullptr;
        answer (file);
    }

    // The files directly in the User folder, without those in subfolders; a missing folder gives
    // an empty list. They are sorted because the order in which a directory lists its files is not
    // fixed. The sort is by character, so "Warm Bus-1.crv" comes before "Warm Bus.crv", "-" being
    // lower than ".".
    juce::StringArray userFiles()
    {
        juce::StringArray names;

        for (const auto& file : store.root().getChildFile ("User").findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }

    testsupport::TempFolder outside { "corvell-import" };
    juce::StringArray dialogFolders;
    juce::StringArray failures;
    std::function<void (const juce::File&)> pendingAnswer;
};

TEST_F (ImportTest, ACopyUnderAFreeNameIsLoadedWalkedAndCached)
{
    writePreset (outside.get(), "Warm Bus.crv", 42.0f, "Dee", "Keys");
    // These two go straight to disk with no rescan after them, so the import has to look for a
    // free name in the folder and not in the store's list. "Warm Bus" and "Warm Bus-1" are taken,
    // which leaves "Warm Bus-2".
    writePreset (store.root(), "User/Warm Bus.crv", 43.0f);
    writePreset (store.root(), "User/Warm Bus-1.crv", 44.0f);

    import (outside.get().getChildFile ("Warm Bus.crv"));
    pump();

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    EXPECT_EQ (userFiles(), (juce::StringArray { "My Preset.crv", "Warm Bus-1.crv", "Warm Bus-2.crv", "Warm Bus.crv" }));

    const auto imported = current();
    ASSERT_NE (imported, nullptr);
    EXPECT_EQ (imported->file, store.root().getChildFile ("User/Warm Bus-2.crv"));
    // The author given to the file outside, which shows that the loaded preset was read from the
    // copy and not from one of its namesakes.
    EXPECT_EQ (imported->author, "Dee");

    // Previous and next walk the User list, the rows show it, the cache on
    // disk holds it.
    {
        // Held for as long as `navigation` is used, since that points to a list of the store's and
        // is not a copy.
        const juce::ScopedLock lock (store.processor->getStateLock());
        auto* navigation = manager().getNavigationList();
        ASSERT_NE (navigation, nullptr);
        EXPECT_EQ (*navigation, manager().menuUserPresets);
        EXPECT_NE (std::find (navigation->begin(), navigation->end(), imported), navigation->end());
    }

    bool rowShown = false;
    for (auto& row : harness->results().rows)
        rowShown = rowShown || row->preset == imported;
    EXPECT_TRUE (rowShown);

    const auto cache = store.root().getChildFile (".cache").loadFileAsString();
    EXPECT_TRUE (cache.contains ("Warm Bus-2")) << cache.substring (0, 300);

    // The second dialog opens where the first file was chosen.
    import ({});
    // The import just above is answered with an empty file, which stands for a cancelled dialog.
    // It still counts here, because the folder is noted when the dialog opens.
    ASSERT_EQ (dialogFolders.size(), 2);
    EXPECT_EQ (dialogFolders[0], store.root().getFullPathName());
    EXPECT_EQ (dialogFolders[1], outside.get().getFullPathName());
}

TEST_F (ImportTest, ALegacyFileKeepsItsExtensionAndAMissingUserFolderIsMade)
{
    // Takes "My Preset.crv" along with the folder, so the imported file is the only one the
    // listing below can show.
    store.root().getChildFile ("User").deleteRecursively();
    outside.get().getChildFile ("Old Bus.wick").replaceWithText (R"({"pluginID": "zstl", "gainDB": 9})");

    import (outside.get().getChildFile ("Old Bus.wick"));

    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    EXPECT_EQ (userFiles(), juce::StringArray ("Old Bus.wick"));
    ASSERT_NE (current(), nullptr);
    EXPECT_EQ (current()->file.getFileName(), "Old Bus.wick");
    EXPECT_TRUE (current()->isLegacy);
}

TEST_F (ImportTest, FailuresLeaveTheUserBankAsItWasAndAreReported)
{
    const auto before = userFiles();
    // Nothing is loaded yet, so this is null. It is compared at the end and never dereferenced.
    auto* const presetBefore = current().get();

    outside.get().getChildFile ("Junk.crv").replaceWithText ("{ not a preset");
    import (outside.get().getChildFile ("Junk.crv"));
    // The import copies first and reads the copy afterwards, so a file that turns out to be
    // invalid has to be deleted from the User folder again.
    EXPECT_EQ (userFiles(), before) << "the broken copy is removed";
    ASSERT_EQ (failures.size(), 1);
    EXPECT_TRUE (failures[0].contains ("Junk.crv")) << failures[0];
    EXPECT_TRUE (failures[0].contains ("not a valid preset file")) << failures[0];

    import (outside.get().getChildFile ("Nowhere.crv"));
    ASSERT_EQ (failures.size(), 2);
    EXPECT_TRUE (failures[1].contains ("Nowhere.crv"));

    import (outside.get());
    EXPECT_EQ (failures.size(), 3) << "a folder";

    // A "User" that is a file.
    store.root().getChildFile ("User").deleteRecursively();
    // With a plain file of that name in the way the folder cannot be created. The import has to
    // fail and leave the file where it is.
    store.root().getChildFile ("User").replaceWithText ("x");
    writePreset (outside.get(), "Fine.crv", 3.0f);
    import (outside.get().getChildFile ("Fine.crv"));
    EXPECT_EQ (failures.size(), 4);
    EXPECT_TRUE (store.root().getChildFile ("User").existsAsFile());

    // Cancelled: nothing at all.
    import ({});
    EXPECT_EQ (failures.size(), 4);
    EXPECT_EQ (current().get(), presetBefore);
    // A load would have switched the panel to the preview, so this too shows that none of the
    // attempts loaded anything.
    EXPECT_EQ (page().mode, Mode::filters);
}

TEST_F (ImportTest, AnAnswerAfterThePageHasGoneDoesNothing)
{
    writePreset (outside.get(), "Late.crv", 5.0f);
    page().buttonClicked (&page().navComponent.importButton);
    ASSERT_TRUE (pendingAnswer != nullptr);

    // The callback is kept by the fixture and so outlives the page, as when a dialog is still open
    // while the page is closed. When it is called it has to find out that the page is gone before
    // using it.
    harness.reset();
    pendingAnswer (outside.get().getChildFile ("Late.crv"));
    EXPECT_FALSE (store.root().getChildFile ("User/Late.crv").exists());
}

//==============================================================================
TEST_F (LibraryPageTest, HidingAndDestroyingWriteTheFavouritesAndTheWidths)
{
    const auto favourites = store.root().getChildFile (".favorites");
    // Removed first, so that whatever the file contains later was written by pageHidden.
    favourites.deleteFile();

    const auto hash = store.find ("Squash")->hash;
    manager().toggleFavorite (hash);
    // Tells the page that the column widths have changed; the session property is looked for after
    // pageHidden.
    page().tableHeaderWidthsChanged (page().resultsSection.header);

    page().pageHidden (nullptr);
    EXPECT_TRUE (favourites.loadFileAsString().contains (hash));
    EXPECT_TRUE (store.processor->getSessionProperties().containsKey (PresetLibraryPage::columnWidthsKey));

    // The second toggle takes the favourite away again, so the file must lose the hash. This time
    // no pageHidden call comes in between, and the page's destruction has to do the writing.
    manager().toggleFavorite (hash);
    harness.reset();
    EXPECT_FALSE (favourites.loadFileAsString().contains (hash));
}
