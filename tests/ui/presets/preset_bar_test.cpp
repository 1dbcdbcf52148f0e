// The preset bar on a real store: its layout at several scales and widths,
// stepping through the navigation list, Undo and Redo on the processor's
// undo manager, the A/B pair following the store, the scan count, the page
// buttons' requests, and a bar that has gone hearing nothing more.

#include "PresetBarTestSupport.h"

#include <gtest/gtest.h>

using namespace bartest;

namespace
{
using Rect = juce::Rectangle<int>;

juce::String currentName (BarHarness& harness)
{
    const juce::ScopedLock lock (harness.store.processor->getStateLock());
    const auto& current = harness.manager().currentPreset;
    return current != nullptr ? current->file.getFileNameWithoutExtension() : juce::String();
}

juce::StringArray menuAllNames (BarHarness& harness)
{
    const juce::ScopedLock lock (harness.store.processor->getStateLock());
    juce::StringArray names;

    for (const auto& preset : harness.manager().menuAllPresets)
        names.add (preset->file.getFileNameWithoutExtension());

    return names;
}

// An edit the undo manager can take back, counting how often it is done.
struct CountingAction : public juce::UndoableAction
{
    explicit CountingAction (int& countToChange) : count (countToChange) {}
    bool perform() override { ++count; return true; }
    bool undo() override { --count; return true; }
    int& count;
};
} // namespace

TEST (PresetBar, LaysOutEveryElementAtItsNominalSizeCentredOnItsSlot)
{
    BarHarness harness;
    auto& bar = *harness.bar;

    struct Case
    {
        const char* name;
        float scale;
        int width, height;
        Rect list, undo, redo, slot, copy, library, previous, next, save, settings;
    };

    // Worked by hand from the margins: m 6, height 20, arrows 16, icons 24,
    // slot buttons 36, list 240 at scale 1.
    const Case cases[] = {
        { "scale 1", 1.0f, 767, 32,
          { 263, 6, 240, 20 }, { 6, 6, 24, 20 }, { 36, 6, 24, 20 }, { 76, 6, 36, 20 }, { 118, 6, 36, 20 },
          { 233, 6, 24, 20 }, { 509, 6, 16, 20 }, { 531, 6, 16, 20 }, { 553, 6, 24, 20 }, { 737, 6, 24, 20 } },
        { "scale 1.5", 1.5f, 1150, 48,
          { 395, 9, 360, 30 }, { 9, 9, 36, 30 }, { 54, 9, 36, 30 }, { 114, 9, 54, 30 }, { 177, 9, 54, 30 },
          { 350, 9, 36, 30 }, { 764, 9, 24, 30 }, { 797, 9, 24, 30 }, { 830, 9, 36, 30 }, { 1105, 9, 36, 30 } },
        // Narrower than the list: the slots right of the list and the
        // Library slot are empty, and their buttons centre on where the
        // slot would start.
        { "narrow", 1.0f, 200, 32,
          { -20, 6, 240, 20 }, { 6, 6, 24, 20 }, { 36, 6, 24, 20 }, { 76, 6, 36, 20 }, { 118, 6, 36, 20 },
          { 142, 6, 24, 20 }, { 218, 6, 16, 20 }, { 218, 6, 16, 20 }, { 214, 6, 24, 20 }, { 214, 6, 24, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        harness.setScale (c.scale);
        bar.setSize (c.width, c.height);
        bar.resized();

        EXPECT_EQ (bar.presetList.getBounds(), c.list);
        EXPECT_EQ (bar.scanLabel.getBounds(), c.list);
        EXPECT_EQ (bar.undoButton.getBounds(), c.undo);
        EXPECT_EQ (bar.redoButton.getBounds(), c.redo);
        EXPECT_EQ (bar.slotButton.getBounds(), c.slot);
        EXPECT_EQ (bar.slotCopyButton.getBounds(), c.copy);
        EXPECT_EQ (bar.libraryButton.getBounds(), c.library);
        EXPECT_EQ (bar.previousButton.getBounds(), c.previous);
        EXPECT_EQ (bar.nextButton.getBounds(), c.next);
        EXPECT_EQ (bar.saveButton.getBounds(), c.save);
        EXPECT_EQ (bar.settingsButton.getBounds(), c.settings);
    }

    // None of them is hidden by a narrow bar.
    for (juce::Component* c : { (juce::Component*) &bar.presetList, (juce::Component*) &bar.undoButton,
                                (juce::Component*) &bar.libraryButton, (juce::Component*) &bar.previousButton,
                                (juce::Component*) &bar.settingsButton })
        EXPECT_TRUE (c->isVisible()) << c->getName();
}

TEST (PresetBar, StepsThroughTheNavigationListWithWrapAndStartsWithAll)
{
    BarHarness harness;
    auto& manager = harness.manager();
    const auto all = menuAllNames (harness);
    ASSERT_GE (all.size(), 3);

    {
        const juce::ScopedLock lock (harness.store.processor->getStateLock());
        ASSERT_EQ (manager.currentPreset, nullptr);
        ASSERT_EQ (manager.getNavigationList(), nullptr);
    }

    // No current preset: previous and next both load the first of All,
    // which becomes the list they walk.
    auto& bar = *harness.bar;
    bar.buttonClicked (&bar.previousButton);
    EXPECT_EQ (currentName (harness), all[0]);
    {
        const juce::ScopedLock lock (harness.store.processor->getStateLock());
        EXPECT_EQ (manager.getNavigationList(), &manager.menuAllPresets);
    }

    manager.loadPreset (nullptr, false, true);
    bar.buttonClicked (&bar.nextButton);
    EXPECT_EQ (currentName (harness), all[0]);

    // From the first, previous wraps to the last and next wraps back.
    bar.buttonClicked (&bar.previousButton);
    EXPECT_EQ (currentName (harness), all[all.size() - 1]);
    bar.buttonClicked (&bar.nextButton);
    EXPECT_EQ (currentName (harness), all[0]);
    bar.buttonClicked (&bar.nextButton);
    EXPECT_EQ (currentName (harness), all[1]);
}

TEST (PresetBar, StepsInTheFilteredListOnceAMenuChoiceMadeItTheOne)
{
    BarHarness harness;

    juce::StringArray filtered;
    {
        const juce::ScopedLock lock (harness.store.processor->getStateLock());

        for (const auto& preset : harness.manager().menuFilteredPresets)
            filtered.add (preset->file.getFileNameWithoutExtension());
    }
    ASSERT_GE (filtered.size(), 3);

    // The menu's first Filtered row, chosen as the user would.
    std::vector<CorvellPresetList::MenuEntry> entries;
    auto& list = harness.bar->presetList;
    list.buildPresetMenu (entries);
    int itemId = 0;

    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == CorvellPresetList::ListKind::filtered && itemId == 0)
            itemId = (int) i + 1;

    ASSERT_NE (itemId, 0);
    list.menuItemChosen (itemId, entries);
    EXPECT_EQ (currentName (harness), filtered[0]);

    harness.bar->buttonClicked (&harness.bar->nextButton);
    EXPECT_EQ (currentName (harness), filtered[1]);
    harness.bar->buttonClicked (&harness.bar->previousButton);
    harness.bar->buttonClicked (&harness.bar->previousButton);
    EXPECT_EQ (currentName (harness), filtered[filtered.size() - 1]);
}

TEST (PresetBar, UndoAndRedoFollowTheUndoManager)
{
    BarHarness harness;
    auto& undoManager = harness.store.processor->undoManager;
    auto& bar = *harness.bar;
    undoManager.clearUndoHistory();
    pump();

    EXPECT_FALSE (bar.undoButton.isEnabled());
    EXPECT_FALSE (bar.redoButton.isEnabled());

    int edits = 0;
    undoManager.beginNewTransaction();
    undoManager.perform (new CountingAction (edits));
    undoManager.beginNewTransaction();
    undoManager.perform (new CountingAction (edits));
    ASSERT_EQ (edits, 2);

    // The undo manager's broadcast reaches the buttons.
    EXPECT_TRUE (pumpUntil ([&] { return bar.undoButton.isEnabled(); }, 5000));
    EXPECT_FALSE (bar.redoButton.isEnabled());

    bar.buttonClicked (&bar.undoButton);
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (bar.undoButton.isEnabled());
    EXPECT_TRUE (bar.redoButton.isEnabled());

    bar.buttonClicked (&bar.undoButton);
    EXPECT_EQ (edits, 0);
    EXPECT_FALSE (bar.undoButton.isEnabled());
    EXPECT_TRUE (bar.redoButton.isEnabled());

    bar.buttonClicked (&bar.redoButton);
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (bar.undoButton.isEnabled());
    EXPECT_TRUE (bar.redoButton.isEnabled());
}

TEST (PresetBar, SlotButtonsFollowTheStoreAndClicksSwitchOrCopy)
{
    BarHarness harness;
    auto& bar = *harness.bar;
    auto& manager = harness.manager();
    auto& processor = *harness.store.processor;

    // After start-up both slots hold the same state.
    EXPECT_EQ (bar.slotButton.getShownSlot(), 0);
    EXPECT_EQ (bar.slotCopyButton.getShownText(), "A = B");

    // Switching while equal leaves the live parameters alone.
    processor.setReal ("gainDB", 12.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! manager.areSlotsEqual(); }, 5000));
    manager.copySlot();
    pump();
    ASSERT_TRUE (manager.areSlotsEqual());
    bar.buttonClicked (&bar.slotButton);
    EXPECT_EQ (manager.getActiveSlot(), 1);
    EXPECT_FLOAT_EQ (processor.real ("gainDB"), 12.0f);
    EXPECT_EQ (bar.slotButton.getShownSlot(), 1);
    EXPECT_EQ (bar.slotCopyButton.getShownText(), "B = A");

    // An edit in B makes the slots differ; the copy button offers B > A.
    processor.setReal ("gainDB", 20.0f);
    ASSERT_TRUE (pumpUntil ([&] { return bar.slotCopyButton.getShownText() == "B > A"; }, 5000));

    // The slot button always goes to the slot that is not active: back to
    // A, which still holds 12 dB.
    bar.buttonClicked (&bar.slotButton);
    EXPECT_EQ (manager.getActiveSlot(), 0);
    EXPECT_FLOAT_EQ (processor.real ("gainDB"), 12.0f);
    EXPECT_EQ (bar.slotCopyButton.getShownText(), "A > B");

    bar.buttonClicked (&bar.slotButton);
    EXPECT_EQ (manager.getActiveSlot(), 1);
    EXPECT_FLOAT_EQ (processor.real ("gainDB"), 20.0f);

    // Copying B into A: equal again, and switching to A keeps 20 dB.
    bar.buttonClicked (&bar.slotCopyButton);
    EXPECT_EQ (bar.slotCopyButton.getShownText(), "B = A");
    bar.buttonClicked (&bar.slotButton);
    EXPECT_FLOAT_EQ (processor.real ("gainDB"), 20.0f);
    EXPECT_EQ (bar.slotCopyButton.getShownText(), "A = B");
}

TEST (PresetBar, ScanCountReplacesTheNameAndArrowsWhileTheStoreScans)
{
    BarHarness harness;
    auto& bar = *harness.bar;
    auto& manager = harness.manager();

    EXPECT_TRUE (bar.presetList.isVisible());
    EXPECT_TRUE (bar.previousButton.isVisible());
    EXPECT_TRUE (bar.nextButton.isVisible());
    EXPECT_FALSE (bar.scanLabel.isVisible());

    manager.rescan();
    ASSERT_TRUE (pumpUntil ([&] { return bar.scanLabel.isVisible(); }, 5000));
    EXPECT_FALSE (bar.presetList.isVisible());
    EXPECT_FALSE (bar.previousButton.isVisible());
    EXPECT_FALSE (bar.nextButton.isVisible());
    EXPECT_TRUE (bar.scanLabel.getText().matchesWildcard ("Scanning: * presets found", false)) << bar.scanLabel.getText();
    EXPECT_TRUE (bar.scanLabel.getText().fromFirstOccurrenceOf ("Scanning: ", false, false)
                     .upToFirstOccurrenceOf (" presets found", false, false).containsOnly ("0123456789"));

    ASSERT_TRUE (pumpUntil ([&] { return ! manager.isScanning(); }, 20000));
    pump();
    EXPECT_TRUE (bar.presetList.isVisible());
    EXPECT_TRUE (bar.previousButton.isVisible());
    EXPECT_TRUE (bar.nextButton.isVisible());
    EXPECT_FALSE (bar.scanLabel.isVisible());
    EXPECT_EQ (bar.scanLabel.getText(), "Scanning: " + juce::String (manager.getNumPresetsFound()) + " presets found");
}

TEST (PresetBar, PageButtonsAskForTheirPagesAndLibraryGoesBackWhileLit)
{
    BarHarness harness;
    auto& bar = *harness.bar;
    auto& requests = harness.listener.requests;

    bar.buttonClicked (&bar.settingsButton);
    bar.buttonClicked (&bar.libraryButton);
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0], harness.settingsPage);
    EXPECT_EQ (requests[1], &bar.getLibraryPage());

    // The navigation bar lights Library while the library page shows and
    // hides Save and Settings there.
    bar.setPageState (true, false);
    EXPECT_TRUE (bar.libraryButton.active);
    EXPECT_FALSE (bar.saveButton.isVisible());
    EXPECT_FALSE (bar.settingsButton.isVisible());

    bar.buttonClicked (&bar.libraryButton);
    EXPECT_EQ (harness.listener.backs, 1);

    bar.setPageState (false, true);
    EXPECT_FALSE (bar.libraryButton.active);
    EXPECT_TRUE (bar.saveButton.isVisible());
    EXPECT_TRUE (bar.settingsButton.isVisible());

    bar.buttonClicked (&bar.saveButton);
    ASSERT_EQ (requests.size(), 4u);
    EXPECT_EQ (requests[3], &bar.savePage);
}

TEST (PresetBar, ArrowsAndSettingsTakeTheirColoursFromTheLookAndFeel)
{
    BarHarness harness;
    auto& bar = *harness.bar;

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        SCOPED_TRACE (scheme);
        harness.lookAndFeel.setColourScheme (scheme);
        bar.sendLookAndFeelChange();

        const auto text = harness.lookAndFeel.findColour (CorvellLookAndFeel::textColourId);
        const auto background = harness.lookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId);
        EXPECT_EQ (bar.previousButton.findColour (CorvellLookAndFeel::accentColourId), text);
        EXPECT_EQ (bar.nextButton.findColour (CorvellLookAndFeel::accentColourId), text);

        // No update: the Settings button is an outline in the text colour.
        EXPECT_EQ (bar.settingsButton.findColour (juce::ToggleButton::textColourId), text);
        EXPECT_EQ (bar.settingsButton.findColour (juce::ToggleButton::tickDisabledColourId), background);
        EXPECT_EQ (bar.settingsButton.fillAlpha, 0.0f);
    }
}

TEST (PresetBar, AGoneBarHearsNoMoreFromTheStoreTheUndoManagerOrTheChecker)
{
    BarHarness harness;
    auto& processor = *harness.store.processor;
    harness.bar->setLookAndFeel (nullptr);
    harness.bar.reset();

    // Each would reach freed memory if the bar were still registered.
    int edits = 0;
    processor.undoManager.perform (new CountingAction (edits));
    harness.manager().copySlot();
    processor.versionChecker.sendChangeMessage();
    harness.manager().rescan();
    EXPECT_TRUE (pumpUntil ([&] { return ! harness.manager().isScanning(); }, 20000));
    pump();
}
