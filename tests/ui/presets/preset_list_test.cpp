// The preset bar's name field and its menu on a real store over a preset
// folder: the menu's rows and marks, a choice loading and setting the list
// previous/next walk, and a choice that arrives after the store replaced
// its lists.

#include "BrowserTestSupport.h"

#include "ui/presets/CorvellPresetList.h"

#include <gtest/gtest.h>

using namespace browsertest;

namespace
{
// The fixture tree and a few presets for the name field and the groups.
void writeListTree (const juce::File& root)
{
    writeFixtureTree (root);
    // The name is wider than the 200 pixel field in NameFieldShowsNameAndMarks, and the capitals
    // in "No Category" go with the check that placeholder groups are recognised in any letter
    // case.
    writePreset (root, "User/A Preset With A Name Far Too Long For The Bar.crv", 8.0f, "Di", "No Category");
}

// One row of the menu as the tests look at it.
struct Row
{
    juce::String name;
    int itemId = 0;
    // The pointers below are borrowed: the menu owns the components and submenus, so a Row is good
    // only while the menu it was read from lives.
    CorvellPresetList::Item* item = nullptr;
    CorvellPresetList::SubmenuItem* submenuItem = nullptr;
    CorvellPresetList::SeparatorItem* separator = nullptr;
    const juce::PopupMenu* submenu = nullptr;
};

std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;

    // The iterator stays on one level, so a submenu's own rows need another rowsOf on row.submenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        Row row;
        row.itemId = item.itemID;
        row.submenu = item.subMenu.get();
        auto* component = item.customComponent.get();
        // dynamic_cast gives null for a null component or another type, so the pointer that is set
        // tells what kind of row this is. A separator has neither item nor submenuItem and ends up
        // with an empty name.
        row.item = dynamic_cast<CorvellPresetList::Item*> (component);
        row.submenuItem = dynamic_cast<CorvellPresetList::SubmenuItem*> (component);
        row.separator = dynamic_cast<CorvellPresetList::SeparatorItem*> (component);
        row.name = row.item != nullptr ? row.item->name : row.submenuItem != nullptr ? row.submenuItem->name : juce::String();
        rows.push_back (row);
    }

    return rows;
}

// Returns the first match as a pointer into the caller's vector, or null. With a temporary vector
// the result must be used within the same expression.
const Row* rowNamed (const std::vector<Row>& rows, const juce::String& name)
{
    for (const auto& row : rows)
        if (row.name == name)
            return &row;

    return nullptr;
}

struct PresetListTest : public ::testing::Test
{
    PresetListTest()
    {
        lookAndFeel.setColourScheme (0);
        list.setLookAndFeel (&lookAndFeel);
        list.setSize (360, 30);
    }

    // Takes the look and feel off while both objects exist. Members go in reverse order, so the
    // list is destroyed before lookAndFeel.
    ~PresetListTest() override { list.setLookAndFeel (nullptr); }

    CorvellPresetManager& store() { return harness.store(); }
    juce::CriticalSection& lock() { return harness.processor->getStateLock(); }

    // Ids are numbers within one build, so a test must pass menuItemChosen an id and the entries
    // that come from the same build.
    juce::PopupMenu build() { return list.buildPresetMenu (entries); }

    // The item id of a preset row inside the named top-level submenu.
    int idOf (const juce::PopupMenu& menu, const juce::String& listName, const juce::String& presetName)
    {
        const auto top = rowsOf (menu);
        const auto* listRow = rowNamed (top, listName);

        // A missing list or preset gives 0, the id that also means a dismissed menu. Callers
        // assert that the id is above 0, or a failed lookup would pass for a choice that does
        // nothing.
        if (listRow == nullptr || listRow->submenu == nullptr)
            return 0;

        const auto inner = rowsOf (*listRow->submenu);
        const auto* presetRow = rowNamed (inner, presetName);
        return presetRow != nullptr ? presetRow->itemId : 0;
    }

    std::shared_ptr<Preset> current()
    {
        // The shared pointer is copied under the lock, so the caller's preset stays alive after
        // the lock is released, even if the store replaces its lists.
        const juce::ScopedLock sl (lock());
        return store().currentPreset;
    }

    // The order of these members matters: lookAndFeel takes the raw uiScale pointer, and list
    // takes both that and the store inside harness, so each must be declared after what it uses.
    uitest::FixedDisplayScale display;
    Store harness { writeListTree };
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lookAndFeel { uiScale.get() };
    CorvellPresetList list { store(), uiScale.get() };
    std::vector<CorvellPresetList::MenuEntry> entries;
};
} // namespace

TEST_F (PresetListTest, MenuRowsAndTheirOrder)
{
    const auto menu = build();
    const auto top = rowsOf (menu);

    // Four list rows and the separator are indexed below without further checks.
    ASSERT_GE (top.size(), 5u);
    const char* lists[] = { "All", "Favorite", "Filtered", "User" };

    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE (top[i].submenuItem, nullptr);
        EXPECT_EQ (top[i].name, lists[i]);
        EXPECT_EQ (top[i].itemId, 0);
    }

    EXPECT_NE (top[4].separator, nullptr);
    EXPECT_EQ (top[4].itemId, -1);

    // Every preset row names a file of the store, and the ids run 1, 2, ...
    // over the whole menu in the order the entries were made.
    const juce::ScopedLock sl (lock());
    EXPECT_EQ (rowNamed (top, "All")->submenuItem->count, (int) store().menuAllPresets.size());
    EXPECT_EQ (rowsOf (*rowNamed (top, "All")->submenu).size(), store().menuAllPresets.size());
    // "All" is the first list in the menu, so its first preset gets the first id.
    EXPECT_EQ (rowsOf (*rowNamed (top, "All")->submenu).front().itemId, 1);

    for (const auto& entry : entries)
        EXPECT_TRUE (entry.file.existsAsFile()) << entry.file.getFullPathName();

    // Group rows are italic exactly when they are the placeholder group,
    // whatever its letter case.
    int placeholders = 0;

    for (const auto& row : top)
        if (row.submenuItem != nullptr && row.submenu != nullptr)
        {
            // The four fixed lists pass through here too and must be upright, since none of their
            // names is a placeholder.
            const bool placeholder = row.name.equalsIgnoreCase ("no category") || row.name.equalsIgnoreCase ("no bank")
                                  || row.name.equalsIgnoreCase ("unknown");
            placeholders += placeholder ? 1 : 0;
            EXPECT_EQ (row.submenuItem->italic, placeholder) << row.name;
        }

    // Without one placeholder group the loop would have tested only upright rows.
    EXPECT_GE (placeholders, 1);
}

TEST_F (PresetListTest, ChoosingMarksTheListAndThePreset)
{
    // Nothing is current yet: no row is marked.
    const auto firstMenu = build();

    for (const auto& row : rowsOf (firstMenu))
    {
        if (row.submenuItem == nullptr)
            continue;

        EXPECT_FALSE (row.submenuItem->isNavigationList) << row.name;
    }

    const auto target = harness.find ("Warm Glue");
    ASSERT_NE (target, nullptr);

    {
        const auto menu = build();
        // Warm Glue is also listed under "All". Choosing it through its category makes that
        // category the list to walk.
        const int id = idOf (menu, target->category, "Warm Glue");
        ASSERT_GT (id, 0);
        list.menuItemChosen (id, entries);
    }

    EXPECT_EQ (current(), target);

    // Built again after the choice, because the marks are read from the rows of a menu made with
    // the new current preset.
    const auto menu = build();
    int markedLists = 0;

    for (const auto& row : rowsOf (menu))
    {
        if (row.submenuItem == nullptr || row.submenu == nullptr)
            continue;

        if (row.submenuItem->isNavigationList)
            ++markedLists;

        // Only the navigation list's submenu marks the current preset.
        for (const auto& inner : rowsOf (*row.submenu))
        {
            if (inner.item == nullptr)
                continue;

            // The mark needs both the right list and the right name: the Warm Glue row under "All"
            // stays unmarked although that preset is loaded.
            EXPECT_EQ (inner.item->isCurrent, row.name == target->category && inner.name == "Warm Glue")
                << row.name << " / " << inner.name;
        }
    }

    EXPECT_EQ (markedLists, 1);
    EXPECT_TRUE (rowNamed (rowsOf (menu), target->category)->submenuItem->isNavigationList);

    // Dismissed: nothing changes.
    list.menuItemChosen (0, entries);
    EXPECT_EQ (current(), target);
}

TEST_F (PresetListTest, FirstOfFilteredThenNextLoadsItsSecond)
{
    const auto menu = build();
    const auto filtered = rowsOf (*rowNamed (rowsOf (menu), "Filtered")->submenu);
    ASSERT_GE (filtered.size(), 2u);

    list.menuItemChosen (filtered[0].itemId, entries);

    // Held to the end of the test, because navigation and its iterators point into the store's own
    // list.
    const juce::ScopedLock sl (lock());
    auto* navigation = store().getNavigationList();
    // Compares addresses, not contents, since another list could hold the same presets.
    ASSERT_EQ (navigation, &store().menuFilteredPresets);
    store().loadNextPreset (navigation->begin(), navigation->end(), true);
    EXPECT_EQ (store().currentPreset->file.getFileNameWithoutExtension(), filtered[1].name);
}

TEST_F (PresetListTest, ChoiceAfterTheStoreReplacedItsLists)
{
    struct Case
    {
        const char* name;
        bool keepFile;       // the new list still holds the chosen file
    };

    // The order counts: the first case leaves the new Squash record current, so in the second case
    // that record is what "before" holds and what must stay current.
    const Case cases[] = { { "same files, new records", true }, { "file gone", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = current();

        const auto menu = build();
        const int id = idOf (menu, "All", "Squash");
        ASSERT_GT (id, 0);

        // What a finished scan does while the menu is open: every record
        // and every list replaced.
        CorvellPresetManager::PresetList fresh;
        {
            const juce::ScopedLock sl (lock());

            // Each record is copied into a new object, so old and new differ as pointers even
            // where the file is the same.
            for (const auto& preset : store().allPresets)
                if (c.keepFile || preset->file.getFileNameWithoutExtension() != "Squash")
                    fresh.push_back (std::make_shared<Preset> (*preset));
        }

        // Stays null when the file is gone, and is compared only in the case that keeps it.
        std::shared_ptr<Preset> replacement;

        for (const auto& preset : fresh)
            if (preset->file.getFileNameWithoutExtension() == "Squash")
                replacement = preset;

        store().setPresets (fresh);
        list.menuItemChosen (id, entries);

        if (c.keepFile)
        {
            // Pointer equality shows that the choice led to the new record and not to the one the
            // menu was built from.
            EXPECT_EQ (current(), replacement);
            const juce::ScopedLock sl (lock());
            EXPECT_EQ (store().getNavigationList(), &store().menuAllPresets);
        }
        else
        {
            EXPECT_EQ (current(), before);
        }
    }
}

TEST_F (PresetListTest, RowSizesFollowTheScale)
{
    uiScale->value = 2.0f;
    const auto menu = build();
    const auto top = rowsOf (menu);

    struct Expected
    {
        juce::PopupMenu::CustomComponent* row;
        int width, height;
    };

    // Copies the Row out of the temporary vector; the component it points to still belongs to
    // menu.
    const auto firstPreset = rowsOf (*top[0].submenu).front();
    // At scale 2 a preset or submenu row of 240 by 20 units asks for 480 by 40 pixels, and a
    // separator 8 units high asks for 16.
    const Expected expected[] = {
        { firstPreset.item, 480, 40 },
        { top[0].submenuItem, 480, 40 },
        { top[4].separator, 480, 16 },
    };

    for (const auto& e : expected)
    {
        ASSERT_NE (e.row, nullptr);
        int w = 0, h = 0;
        e.row->getIdealSize (w, h);
        EXPECT_EQ (w, e.width);
        EXPECT_EQ (h, e.height);
    }
}

TEST_F (PresetListTest, NameFieldShowsNameAndMarks)
{
    // No preset: the placeholder text, no heart, no asterisk.
    ASSERT_EQ (current(), nullptr);
    EXPECT_EQ (list.getText(), "no preset selected");
    EXPECT_FALSE (list.favoriteButton.isVisible());
    EXPECT_FALSE (list.modifiedMark.isVisible());

    // A placeholder reads as one: italic, at about half alpha.
    const auto fullAlpha = list.getLookAndFeel().findColour (juce::Label::textColourId).getFloatAlpha();
    EXPECT_TRUE (list.getFont().isItalic());
    // The tolerance leaves room for alpha stored in 8 bits: half of 255 is 127.5, which has to
    // become 127 or 128.
    EXPECT_NEAR (list.findColour (juce::Label::textColourId).getFloatAlpha(), 0.5f * fullAlpha, 0.01f);

    // A name too wide for the field: the border clears the square mark.
    const auto longOne = harness.find ("A Preset With A Name Far Too Long For The Bar");
    ASSERT_NE (longOne, nullptr);
    // Narrowed before loading, so that the name is already too wide when it arrives.
    list.setSize (200, 30);
    store().loadPreset (longOne, false, true);
    EXPECT_EQ (list.getText(), "A Preset With A Name Far Too Long For The Bar");
    // The mark is as wide as the field is high, 30 pixels, and 8 more keep the text clear of it.
    EXPECT_EQ (list.getBorderSize().getLeft(), 30 + 8);
    EXPECT_TRUE (list.favoriteButton.isVisible());
    EXPECT_FALSE (list.getFont().isItalic());
    EXPECT_EQ (list.findColour (juce::Label::textColourId).getFloatAlpha(), fullAlpha);

    // Favourite: the heart is lit.
    store().toggleFavorite (longOne->hash);
    list.updateIndicators();
    EXPECT_TRUE (list.favoriteButton.highlighted);

    // Modified: italic, asterisk, no heart.
    store().modified = true;
    // The flag was set directly on the store, so the test makes the listener call itself.
    list.presetManagerModifiedChanged (store());
    EXPECT_TRUE (list.getFont().isItalic());
    EXPECT_TRUE (list.modifiedMark.isVisible());
    // This preset is still a favourite: being modified hides the heart whatever its state.
    EXPECT_FALSE (list.favoriteButton.isVisible());

    // Loading brings the heart back.
    store().loadPreset (harness.find ("Warm Glue"), false, true);
    EXPECT_FALSE (list.getFont().isItalic());
    // Visible does not mean lit: Warm Glue was not made a favourite here.
    EXPECT_TRUE (list.favoriteButton.isVisible());
    EXPECT_FALSE (list.modifiedMark.isVisible());
}

TEST_F (PresetListTest, AFavouriteShowsItsHeartInEverySubmenu)
{
    const auto favourite = harness.find ("Squash");
    ASSERT_NE (favourite, nullptr);
    store().toggleFavorite (favourite->hash);

    const auto menu = build();
    int hearts = 0;

    // A std::function, because the lambda has to call itself by name to go down into submenus.
    const std::function<void (const juce::PopupMenu&)> visit = [&] (const juce::PopupMenu& submenu)
    {
        for (const auto& row : rowsOf (submenu))
        {
            if (row.submenu != nullptr)
                visit (*row.submenu);

            if (row.item == nullptr)
                continue;

            // Checks both ways: each Squash row has a heart and no other preset row does.
            EXPECT_EQ (row.item->heart != nullptr, row.name == "Squash") << row.name;

            if (row.item->heart != nullptr)
            {
                ++hearts;
                // The row is in no window to inherit a look and feel from, so it gets one before
                // setSize lays it out.
                row.item->setLookAndFeel (&lookAndFeel);
                row.item->setSize (240, 20);
                EXPECT_TRUE (row.item->heart->highlighted);
                // Both start as true, so the check passes only if the call clears them. Clicks on
                // the heart then fall through to the row.
                bool self = true, children = true;
                row.item->heart->getInterceptsMouseClicks (self, children);
                EXPECT_FALSE (self || children);

                // Right behind the name.
                const auto font = lookAndFeel.getAlertWindowFont().withHeight (15.0f);
                // The name starts 4 pixels in and its width is rounded up: a text 37.2 wide would
                // put the heart at 4 + 38 = 42.
                EXPECT_EQ (row.item->heart->getX(), 4 + (int) std::ceil (font.getStringWidthFloat ("Squash")));
                row.item->setLookAndFeel (nullptr);
            }
        }
    };

    visit (menu);

    // All, Favorite, Filtered, its category, its bank's and its author's.
    EXPECT_GE (hearts, 5);
}
