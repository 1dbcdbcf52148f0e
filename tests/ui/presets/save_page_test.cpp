/*
 * Drives a PresetSavePage through a SaveHarness over a SaveStore and compares the outcome in the
 * widgets, in the manager's list and current preset, and on disk. A test first shows the page,
 * since showing it refills the fields, then sets the fields, then hands the button straight to
 * buttonClicked, so the save has run by the time the call returns. The SAVE AS dialog is replaced
 * by two harness members: dialogStart records where it would open, and calling dialogAnswer plays
 * the user's choice. The refused and failed saves compare snapshots taken beforehand, so those
 * have to be taken before the click.
 */
#include "SavePageTestSupport.h"

#include "presets/PresetCache.h"
#include "presets/PresetTree.h"

#include <gtest/gtest.h>

// The save page over the browser's fixture tree: file names, when saving is
// possible, SAVE TO USER with its overwrite alert, SAVE AS with its dialog,
// SET AS DEFAULT, what a save leaves in the store and on disk, what a failed
// one leaves (nothing, and a message), the legacy file set aside, the fields
// a shown page fills in, the keys, and the page's layout.

namespace
{
using namespace savetest;
using Rect = juce::Rectangle<int>;

// Each test gets its own store and page, so presets, favourites and settings changed by one test
// do not reach the next.
class SavePageTest : public ::testing::Test
{
protected:
    void SetUp() override { harness = std::make_unique<SaveHarness> (store); }

    PresetSavePage& page() { return *harness->page; }
    CorvellPresetManager& manager() { return store.store(); }
    juce::File user (const juce::String& name) { return store.root().getChildFile ("User").getChildFile (name); }

    // The page as it is when the user opens it with nothing loaded.
    void showWithoutPreset()
    {
        // The preset has to be unloaded before the page is shown, because pageShown fills the
        // fields from whatever is current at that moment.
        manager().loadPreset (nullptr, false, true);
        page().pageShown (nullptr);
    }

    // Declared before the harness and so destroyed after it: the page works on this store for as
    // long as it lives.
    SaveStore store;
    std::unique_ptr<SaveHarness> harness;
};

// Every file below `folder`, as paths relative to it.
juce::StringArray listTree (const juce::File& folder)
{
    // Folders are listed along with files, so a directory left behind would show up as well.
    // Hidden entries are skipped, so a change among them goes unseen by this helper.
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories
                                                                                    | juce::File::ignoreHiddenFiles))
        paths.add (entry.getFile().getRelativePathFrom (folder));

    // The iterator promises no order. Sorting makes two listings of an unchanged tree compare
    // equal.
    paths.sort (false);
    return paths;
}

bool isValidUtf8 (const juce::String& text)
{
    // The added byte is the terminating null, so the check covers the whole text. It fails when a
    // cut has left half of a multi-byte character at the end.
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8() + 1);
}
} // namespace

//==============================================================================
TEST (SavePageNames, TargetFileNamesAreLegalNamesInsideTheFolder)
{
    struct Case
    {
        juce::String field;
        juce::String expected;
    };

    // The rows fix the rules of the conversion. The name ends at ".crv" wherever that stands, so
    // "A.crv.old" gives "A.crv", but only in lower case, so "Pad.CRV" gets a second extension.
    // Illegal characters are removed rather than replaced: "../x" loses its slash and becomes
    // "..x". When nothing but dots remains, or nothing at all, the result is empty, as for "../"
    // and "/.crv".
    const Case cases[] = {
        { "Pad.crv", "Pad.crv" },
        { "Pad", "Pad.crv" },
        { "A.crv.old", "A.crv" },
        { "Bass.", "Bass..crv" },
        { "Pad.CRV", "Pad.CRV.crv" },
        { "../x", "..x.crv" },
        { "/x", "x.crv" },
        { "a\\b", "ab.crv" },
        { "with\ttab", "withtab.crv" },
        { "new\nline", "newline.crv" },
        { "..", "" },
        { ".", "" },
        { "../", "" },
        { "", "" },
        { ".crv", "" },
        { "/.crv", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetSavePage::targetFileNameFor (c.field), c.expected) << c.field;
}

// The limit counts UTF-8 bytes of the stem, before the extension is added, so the longest file
// name is 204 bytes. Counting characters instead would let names with accents or symbols grow past
// it.
TEST (SavePageNames, LongNamesAreCutTo200BytesBetweenCharacters)
{
    const juce::String ascii = juce::String::repeatedString ("a", 300);
    EXPECT_EQ (PresetSavePage::targetFileNameFor (ascii), juce::String::repeatedString ("a", 200) + ".crv");

    // One byte and then two-byte characters: the 200th byte would split one.
    const auto twoByte = juce::String::fromUTF8 ("\xc3\xa9");
    // The text is 1 + 150 * 2 = 301 bytes long. After 99 two-byte characters the stem has 1 + 198
    // = 199 bytes, and the next one would reach 201, so the cut has to stop at 199.
    const auto mixed = "a" + juce::String::repeatedString (twoByte, 150);
    const auto name = PresetSavePage::targetFileNameFor (mixed);
    // Takes off the four characters of ".crv" to leave the part that the limit applies to.
    const auto stem = name.dropLastCharacters (4);

    EXPECT_TRUE (name.endsWith (".crv"));
    EXPECT_EQ (stem.getNumBytesAsUTF8(), 199u);
    // Only the tail may be lost: what is kept has to match the typed name from its first character
    // on.
    EXPECT_TRUE (mixed.startsWith (stem));
    EXPECT_TRUE (isValidUtf8 (name));

    // Four-byte characters.
    const auto clef = juce::String::fromUTF8 ("\xf0\x9d\x84\x9e");
    // 80 characters of 4 bytes make 320 bytes. Here the limit falls on a boundary, 200 / 4 = 50
    // characters, so the full 200 bytes are used.
    const auto clefs = PresetSavePage::targetFileNameFor (juce::String::repeatedString (clef, 80)).dropLastCharacters (4);
    EXPECT_EQ (clefs.getNumBytesAsUTF8(), 200u);
    EXPECT_EQ (clefs.length(), 50);
}

//==============================================================================
TEST_F (SavePageTest, SavingNeedsANameStemALegalNameAndACategory)
{
    struct Case
    {
        juce::String name;
        juce::String category;
        bool possible;
    };

    // A name needs something in front of its last dot: "Bass." passes because "Bass" stands there,
    // while ".x" and ".hidden" have nothing. "../" is refused because only dots are left once the
    // slash is gone. The last row has a good name and fails on the category alone.
    const Case cases[] = {
        { "Bass.", "Generic", true },
        { "Pad.crv", "Drums", true },
        { "", "Generic", false },
        { ".x", "Generic", false },
        { ".hidden", "Generic", false },
        { "..", "Generic", false },
        { "../", "Generic", false },
        { "Pad", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + " / " + c.category);
        // The category goes in before the name, so both are in place when canSave and the two
        // buttons are compared.
        harness->details().chosenCategory = c.category;
        harness->setName (c.name);

        EXPECT_EQ (page().canSave(), c.possible);
        EXPECT_EQ (harness->saveAs().saveToUserButton.isEnabled(), c.possible);
        EXPECT_EQ (harness->saveAs().saveAsButton.isEnabled(), c.possible);
    }

    // Return does nothing while saving is not possible.
    const auto before = listTree (store.root());
    harness->setName (".x");
    // Return can reach a save by two routes, the page's key handler and the name field's own
    // callback. Both are tried against the same snapshot of the tree.
    page().keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &page());
    harness->saveAs().textEditorReturnKeyPressed (harness->saveAs().nameField);
    EXPECT_EQ (listTree (store.root()), before);
    EXPECT_EQ (page().editor, nullptr);
}

// A false result passes the key on to other handlers, so the page must not claim keys it does not
// use. Only the name is set here, since the freshly shown page already supplies a category that
// allows saving.
TEST_F (SavePageTest, OnlyReturnIsTakenFromTheKeys)
{
    showWithoutPreset();
    harness->setName ("Keyed");

    EXPECT_FALSE (page().keyPressed (juce::KeyPress ('a'), &page()));
    EXPECT_FALSE (page().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &page()));
    EXPECT_FALSE (user ("Keyed.crv").exists());

    // Shift is held to show that the modifier does not matter. A comparison with a plain Return
    // key press would include the modifiers and turn this one away.
    EXPECT_TRUE (page().keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), &page()));
    EXPECT_TRUE (user ("Keyed.crv").existsAsFile());
}

//==============================================================================
TEST_F (SavePageTest, SaveToUserWritesThePresetAndMakesItCurrentInTheUserList)
{
    showWithoutPreset();
    auto& details = harness->details();
    harness->setName ("Pad");
    harness->type (details.authorField, "Ana Lima");
    // The blanks around the address are there to be trimmed: the file has to hold it without them.
    harness->type (details.websiteField, "  https://example.com/ana  ");
    harness->type (details.descriptionField, "Soft and wide.");
    details.chosenCategory = "Keys";
    details.chosenTags = { "Warm", "Wide" };

    // Both flags are raised so that finding them false afterwards shows that the save lowered
    // them. Otherwise they might have been false all along.
    manager().modified = true;
    manager().randomised = true;
    const auto countBefore = store.all().size();
    // Calling the handler directly saves before the next line runs, whereas triggerClick would
    // only post a message and need the loop to turn.
    page().buttonClicked (&harness->saveAs().saveToUserButton);

    const auto file = user ("Pad.crv");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (harness->page->warningBox.isShown());

    // What is in the file, read back as JSON.
    const auto json = juce::JSON::parse (file);
    const auto creator = json["creator"];
    EXPECT_EQ (json["preset_version"].toString(), "1.0.0");
    EXPECT_EQ (json["processor_state"]["plugin_id"].toString(), "zstl");
    EXPECT_EQ (creator["author"].toString(), "Ana Lima");
    EXPECT_EQ (creator["author_url"].toString(), "https://example.com/ana");
    EXPECT_EQ (creator["category"].toString(), "Keys");
    EXPECT_EQ (creator["description"].toString(), "Soft and wide.");
    EXPECT_EQ (creator["tags"].size(), 2);

    // Current, clean, listed once, in the User list that next/previous walk.
    const auto current = store.current();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->file, file);
    EXPECT_FALSE (manager().modified.load());
    EXPECT_FALSE (manager().randomised.load());
    // The two counts work together: one entry more in total, and exactly one for this file. Either
    // alone could miss a duplicate or an entry lost elsewhere.
    EXPECT_EQ (store.all().size(), countBefore + 1);
    EXPECT_EQ (store.countListed (file), 1);

    {
        // The lists and currentPreset are read directly here, so the processor's state lock is
        // held for it. The block releases the lock before the cache and the library page are
        // looked at.
        const juce::ScopedLock lock (store.processor->getStateLock());
        EXPECT_EQ (manager().getNavigationList(), &manager().menuUserPresets);
        const auto& users = manager().menuUserPresets;
        EXPECT_TRUE (std::any_of (users.begin(), users.end(), [&] (auto& p) { return p->file == file; }));
        // One user preset comes from the fixture, the other is the new one.
        EXPECT_EQ (users.size(), 2u);

        // In a list of two, a step from the new preset has to land on the other one, wrapping
        // round if the new one is last. That shows navigation starts from the saved preset and
        // stays in the User folder.
        manager().loadNextPreset (users.begin(), users.end(), true);
        EXPECT_NE (manager().currentPreset->file, file);
        EXPECT_EQ (manager().currentPreset->file.getParentDirectory(), file.getParentDirectory());
    }

    // The cache read back holds it, with the tree hash of the tree as it is.
    PresetCache::Contents cache;
    ASSERT_TRUE (PresetCache::read (store.root().getChildFile (PresetCache::fileName), store.root(), cache));
    // The stored hash is compared with one computed from the disk now, so a hash taken from an
    // earlier state of the tree would not pass.
    EXPECT_EQ (cache.rootHash, computePresetTreeHash (store.root()));
    EXPECT_TRUE (std::any_of (cache.presets.begin(), cache.presets.end(), [&] (auto& p) { return p->file == file; }));

    // The library page lists it.
    PresetLibraryPage library (*store.processor, {}, nullptr, store.processor->uiScaleParameter, nullptr);
    library.setSize (767, 900);
    const auto& rows = library.resultsSection.presets;
    EXPECT_TRUE (std::any_of (rows.begin(), rows.end(), [&] (auto& p) { return p->file == file; }));

    // The author is remembered in the settings after a successful save, where the next page
    // without a preset finds it. A failed save leaves this key unset.
    EXPECT_EQ (store.processor->settings.getValue (PresetSavePage::lastAuthorKey), "Ana Lima");
}

TEST_F (SavePageTest, OverwritingAsksFirstAndWritesTheFileItAskedAbout)
{
    const auto existing = user ("My Preset.crv");
    // The text is kept for comparison: the same bytes mean the file was left alone, other bytes
    // mean it was written again.
    const auto original = existing.loadFileAsString();
    showWithoutPreset();
    harness->setName ("My Preset");

    page().buttonClicked (&harness->saveAs().saveToUserButton);
    ASSERT_TRUE (page().overwriteAlert.isVisible());
    // The target is fixed when the alert opens. The alert's SAVE works from this file and does not
    // read the name field again, which is what the renaming further down relies on.
    EXPECT_EQ (page().pendingOverwrite, existing);

    // CANCEL: nothing changes.
    page().buttonClicked (&page().overwriteAlert.cancelButton);
    EXPECT_FALSE (page().overwriteAlert.isVisible());
    EXPECT_EQ (existing.loadFileAsString(), original);

    // Asked again; the name changes under the alert (the field keeps the
    // focus), and SAVE still writes the file the alert named.
    page().buttonClicked (&harness->saveAs().saveToUserButton);
    ASSERT_TRUE (page().overwriteAlert.isVisible());
    harness->setName ("Other Name");
    // Return while the alert waits does not save the new name either.
    page().trySaveToUser();
    page().buttonClicked (&page().overwriteAlert.saveButton);

    EXPECT_FALSE (page().overwriteAlert.isVisible());
    EXPECT_FALSE (user ("Other Name.crv").exists());
    EXPECT_NE (existing.loadFileAsString(), original);
    EXPECT_EQ (store.countListed (existing), 1) << "replaced, not added twice";
    EXPECT_EQ (store.current()->file, existing);
}

TEST_F (SavePageTest, TheFavouriteMarkAddsTheHashAndOnlyThen)
{
    showWithoutPreset();
    // A copy, not a reference, so it still holds the old favourites after the first save.
    const auto before = manager().favorites;

    harness->setName ("Plain");
    page().buttonClicked (&harness->saveAs().saveToUserButton);
    EXPECT_EQ (manager().favorites, before);

    showWithoutPreset();
    harness->setName ("Loved");
    harness->click (harness->saveAs().favouriteMark);
    EXPECT_TRUE (harness->saveAs().favouriteMark.highlighted);
    // The gain is moved so that "Loved" does not repeat the state that "Plain" was just saved
    // with. The favourite is looked up by hash, and the two presets should not be able to stand in
    // for each other.
    store.processor->setReal ("gainDB", 17.0f);
    page().buttonClicked (&harness->saveAs().saveToUserButton);

    const auto loved = store.current();
    ASSERT_NE (loved, nullptr);
    EXPECT_EQ (loved->file, user ("Loved.crv"));
    // The lookup uses the hash of the preset as it stands after saving. Marking it with a hash
    // from before the write would not be found here.
    EXPECT_TRUE (manager().isFavorite (loved->hash));

    // Shown again on the loved preset, the heart is lit.
    page().pageShown (nullptr);
    EXPECT_TRUE (harness->saveAs().favouriteMark.highlighted);
}

TEST_F (SavePageTest, IllegalNamesSaveIntoUserUnderALegalName)
{
    juce::StringArray rootFiles;

    for (const auto& f : store.root().findChildFiles (juce::File::findFiles, false))
        rootFiles.add (f.getFileName());

    struct Case
    {
        juce::String typed;
        juce::String savedAs;
    };

    // Each typed name has to arrive in the User folder itself. The third is cut from 300 to 200
    // letters before the extension is added.
    const Case cases[] = {
        { "../x", "..x.crv" },
        { "/y", "y.crv" },
        { juce::String::repeatedString ("L", 300), juce::String::repeatedString ("L", 200) + ".crv" },
        { "tab\there", "tabhere.crv" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        showWithoutPreset();
        harness->setName (c.typed);
        ASSERT_TRUE (page().canSave());
        page().buttonClicked (&harness->saveAs().saveToUserButton);
        EXPECT_TRUE (user (c.savedAs).existsAsFile());
        // The current preset has to point at the legal name, not at the name that was typed.
        EXPECT_EQ (store.current()->file, user (c.savedAs));
    }

    showWithoutPreset();
    // Nothing usable is left of this name, so it cannot be saved under a changed one and the
    // button is disabled instead.
    harness->setName ("..");
    EXPECT_FALSE (harness->saveAs().saveToUserButton.isEnabled());

    // Nothing new beside the preset root, nor in the root itself (apart from
    // the store's own cache).
    juce::StringArray rootFilesAfter;

    for (const auto& f : store.root().findChildFiles (juce::File::findFiles, false))
        if (f.getFileName() != PresetCache::fileName)
            rootFilesAfter.add (f.getFileName());

    // The cache is taken out of both lists, because a save may create or rewrite it. The rest of
    // the root has to be the same before and after.
    rootFiles.removeString (PresetCache::fileName);
    rootFiles.sort (false);
    rootFilesAfter.sort (false);
    EXPECT_EQ (rootFilesAfter, rootFiles);
    // These are the places the raw names would lead to: "../x" seen from User ends in the root,
    // seen from the root it ends beside it, and "/y" taken as an absolute path ends at the top of
    // the file system.
    EXPECT_FALSE (store.root().getChildFile ("x.crv").exists());
    EXPECT_FALSE (store.folder.child ("x.crv").exists());
    EXPECT_FALSE (juce::File ("/y.crv").exists());
}

//==============================================================================
TEST_F (SavePageTest, AFailedWriteIsShownAndLeavesTheStoreAndFieldsAsTheyWere)
{
    // A folder where the file would go: replacing it fails, even as root.
    ASSERT_TRUE (user ("Blocked.crv").createDirectory().wasOk());

    showWithoutPreset();
    harness->setName ("Blocked");
    harness->type (harness->details().authorField, "Bo");
    harness->details().chosenCategory = "Bass";
    // List, current preset and cache text are copied before the attempt, so the checks below
    // compare against the state before it and not against live data.
    const auto listBefore = store.all();
    const auto currentBefore = store.current();
    const auto cacheBefore = store.root().getChildFile (PresetCache::fileName).loadFileAsString();
    // A successful save clears this flag. It is raised so that the check below can tell that a
    // failed one keeps the unsaved change marked.
    manager().modified = true;

    // The alert asks about the existing name first; SAVE then fails.
    page().buttonClicked (&harness->saveAs().saveToUserButton);
    // A folder counts as a taken name too, so the question comes first and the failure only shows
    // after the answer.
    ASSERT_TRUE (page().overwriteAlert.isVisible());
    page().buttonClicked (&page().overwriteAlert.saveButton);

    ASSERT_TRUE (page().warningBox.isShown());
    EXPECT_TRUE (page().warningBox.message.contains ("Blocked.crv")) << page().warningBox.message;
    // The message has to name the cause as well as the file, so the user learns why this name
    // cannot be written.
    EXPECT_TRUE (page().warningBox.message.contains ("folder")) << page().warningBox.message;
    // The box is a child of the page and not a window of its own.
    EXPECT_EQ (page().warningBox.getParentComponent(), &page());

    EXPECT_EQ (store.all(), listBefore);
    EXPECT_EQ (store.current(), currentBefore);
    EXPECT_TRUE (manager().modified.load());
    EXPECT_EQ (store.root().getChildFile (PresetCache::fileName).loadFileAsString(), cacheBefore);
    EXPECT_TRUE (user ("Blocked.crv").isDirectory());
    EXPECT_EQ (harness->saveAs().nameField.getText(), "Blocked");
    EXPECT_EQ (harness->details().authorField.getText(), "Bo");
    EXPECT_EQ (harness->details().chosenCategory, "Bass");
    EXPECT_FALSE (store.processor->settings.containsKey (PresetSavePage::lastAuthorKey));

    // OK lets the user go on.
    harness->page->warningBox.okButton.triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the box can close.
    pump();
    EXPECT_FALSE (page().warningBox.isShown());
}

// Covers two failures that a good name cannot prevent: a state that lacks the plugin id, and a
// User path that cannot become a folder.
TEST_F (SavePageTest, AStateWithoutPluginIdOrAUserFileWritesNothingAndSaysSo)
{
    showWithoutPreset();
    harness->setName ("Nothing");
    store.processor->dropPluginId = true;
    const auto before = store.all();

    page().buttonClicked (&harness->saveAs().saveToUserButton);
    EXPECT_FALSE (user ("Nothing.crv").exists());
    ASSERT_TRUE (page().warningBox.isShown());
    EXPECT_TRUE (page().warningBox.message.contains ("Nothing.crv"));
    EXPECT_EQ (store.all(), before);
    // The box is closed between attempts. If it stayed up, the next isShown would be true without
    // a new message.
    page().warningBox.dismiss();

    // SET AS DEFAULT fails likewise and stays enabled.
    page().buttonClicked (&harness->saveAs().setAsDefaultButton);
    EXPECT_TRUE (page().warningBox.isShown());
    // The button is only used up by a default that was really written, so the user can try again.
    EXPECT_TRUE (harness->saveAs().setAsDefaultButton.isEnabled());
    page().warningBox.dismiss();
    store.processor->dropPluginId = false;

    // A file where the User folder should be.
    ASSERT_TRUE (store.root().getChildFile ("User").deleteRecursively());
    ASSERT_TRUE (store.root().getChildFile ("User").replaceWithText ("not a folder"));
    page().buttonClicked (&harness->saveAs().saveToUserButton);
    ASSERT_TRUE (page().warningBox.isShown());
    EXPECT_TRUE (page().warningBox.message.contains ("Nothing.crv"));
    EXPECT_TRUE (page().warningBox.message.contains ("User folder is a file"));
    EXPECT_EQ (store.root().getChildFile ("User").loadFileAsString(), "not a folder");
}

// The button's state tells whether the default was written since the page was last shown: a
// successful write disables it and pageShown enables it again.
TEST_F (SavePageTest, SetAsDefaultWritesTheDefaultOnceUntilShownAgain)
{
    auto& button = harness->saveAs().setAsDefaultButton;
    page().pageShown (nullptr);
    EXPECT_TRUE (button.isEnabled());

    // The gain is set after the page was shown, so finding 12 in the file shows that the state was
    // read at the click.
    store.processor->setReal ("gainDB", 12.0f);
    page().buttonClicked (&button);
    EXPECT_FALSE (button.isEnabled());
    EXPECT_FALSE (page().warningBox.isShown());

    const auto file = store.root().getChildFile (".default/default.crv");
    ASSERT_TRUE (file.existsAsFile());
    // The gain comes back from JSON text as a float, hence the small tolerance instead of an exact
    // comparison.
    EXPECT_NEAR ((float) juce::JSON::parse (file)["processor_state"]["gainDB"], 12.0f, 1.0e-3f);
    EXPECT_EQ (page().editor, nullptr) << "the page stays";

    page().pageShown (nullptr);
    EXPECT_TRUE (button.isEnabled());
}

//==============================================================================
TEST_F (SavePageTest, ALegacyFileIsSetAsideOnlyAfterAWriteUnderAFreeName)
{
    const auto legacy = user ("Lead.wick");
    const auto unused = store.root().getChildFile ("Unused Presets");
    // The text doubles as a mark of identity: finding it again under the new name shows that this
    // file was moved and not written anew.
    legacy.replaceWithText (R"({"pluginID": "zstl", "gainDB": 3})");

    // Nothing written: the legacy file stays where it is.
    showWithoutPreset();
    harness->setName ("Lead");
    // The first attempt is made to fail. Moving the legacy file before the preset is written would
    // leave the user with neither in place.
    store.processor->dropPluginId = true;
    page().buttonClicked (&harness->saveAs().saveToUserButton);
    EXPECT_TRUE (legacy.existsAsFile());
    EXPECT_FALSE (unused.exists());
    page().warningBox.dismiss();
    store.processor->dropPluginId = false;

    // Written, with the name taken in "Unused Presets": "-1".
    ASSERT_TRUE (unused.createDirectory().wasOk());
    // With this name taken, the move has to choose another. Overwriting would lose a file that was
    // set aside before.
    unused.getChildFile ("Lead.wick").replaceWithText ("set aside earlier");
    page().buttonClicked (&harness->saveAs().saveToUserButton);

    EXPECT_TRUE (user ("Lead.crv").existsAsFile());
    EXPECT_FALSE (legacy.exists());
    EXPECT_EQ (unused.getChildFile ("Lead.wick").loadFileAsString(), "set aside earlier");
    EXPECT_EQ (unused.getChildFile ("Lead-1.wick").loadFileAsString(), R"({"pluginID": "zstl", "gainDB": 3})");
}

TEST_F (SavePageTest, ALegacyFileGoesIntoANewUnusedPresetsFolderAndOutOfTheList)
{
    const auto legacy = user ("Lead.wick");
    legacy.replaceWithText (R"({"pluginID": "zstl", "gainDB": 3})");
    // The legacy file must be in the list first, or its absence at the end would prove nothing.
    // The scan runs in the background, so the loop is pumped until it has finished.
    manager().rescan();
    ASSERT_TRUE (pumpUntil ([this] { return ! manager().isScanning(); }, 20000));
    ASSERT_EQ (store.countListed (legacy), 1);

    showWithoutPreset();
    // The extension is typed as well. The stem is still "Lead", which saves as "Lead.crv" and
    // matches "Lead.wick".
    harness->setName ("Lead.crv");
    page().buttonClicked (&harness->saveAs().saveToUserButton);

    EXPECT_TRUE (user ("Lead.crv").existsAsFile());
    EXPECT_FALSE (legacy.exists());
    EXPECT_TRUE (store.root().getChildFile ("Unused Presets/Lead.wick").existsAsFile());

    // The list and the cache describe the folder as the save left it.
    EXPECT_EQ (store.countListed (legacy), 0);
    EXPECT_EQ (store.countListed (user ("Lead.crv")), 1);
    PresetCache::Contents cache;
    ASSERT_TRUE (PresetCache::read (store.root().getChildFile (PresetCache::fileName), store.root(), cache));
    // The hash has to be taken after the move, otherwise it would describe a tree with "Lead.wick"
    // still in User.
    EXPECT_EQ (cache.rootHash, computePresetTreeHash (store.root()));
}

//==============================================================================
TEST_F (SavePageTest, SaveAsStartsInTheSavingFolderAndWritesTheChosenFile)
{
    showWithoutPreset();
    harness->setName ("Chosen");
    page().buttonClicked (&harness->saveAs().saveAsButton);
    // No folder was chosen yet, so the dialog starts in the preset root and not in User, with the
    // typed name already made into a file name.
    EXPECT_EQ (harness->dialogStart, store.root().getChildFile ("Chosen.crv"));
    ASSERT_TRUE (harness->dialogAnswer != nullptr);

    // Inside the root, in a bank of its own: listed.
    const auto bank = store.root().getChildFile ("Mine/Chosen.crv");
    bank.getParentDirectory().createDirectory();
    harness->dialogAnswer (bank);
    EXPECT_TRUE (bank.existsAsFile());
    EXPECT_EQ (store.countListed (bank), 1);
    // The page takes the folder of the file just written as the place where the next dialog
    // starts, as the second round below shows.
    EXPECT_EQ (page().savingFolder, bank.getParentDirectory());

    // Cancelled: nothing.
    page().pageShown (nullptr);
    harness->setName ("Again");
    page().buttonClicked (&harness->saveAs().saveAsButton);
    EXPECT_EQ (harness->dialogStart, bank.getParentDirectory().getChildFile ("Again.crv"));
    // An empty File is what the dialog answers when it is cancelled. It must not be taken as a
    // target.
    harness->dialogAnswer (juce::File());
    EXPECT_FALSE (page().overwriteAlert.isVisible());
    EXPECT_FALSE (page().warningBox.isShown());

    // Hidden, the page keeps the folder for this instance.
    page().pageHidden (nullptr);
    // A page built later reads this property when it is constructed, so the folder outlasts this
    // page but stays with this processor.
    EXPECT_EQ (store.processor->sessionProperties.getValue (PresetSavePage::savingFolderKey),
               bank.getParentDirectory().getFullPathName());
}

TEST_F (SavePageTest, SaveAsAppendsTheExtensionAndAsksWhenThatFileExists)
{
    showWithoutPreset();
    harness->setName ("Pad");
    const auto existing = user ("My Preset.crv");
    const auto original = existing.loadFileAsString();

    // "My Preset" without an extension would replace "My Preset.crv".
    page().buttonClicked (&harness->saveAs().saveAsButton);
    // The name as chosen does not exist, so a file dialog would have had nothing to ask about. The
    // page appends the extension and then has to check the resulting file itself.
    harness->dialogAnswer (user ("My Preset"));
    EXPECT_TRUE (page().overwriteAlert.isVisible());
    EXPECT_EQ (page().pendingOverwrite, existing);
    EXPECT_EQ (existing.loadFileAsString(), original);
    EXPECT_FALSE (user ("My Preset").exists());

    page().buttonClicked (&page().overwriteAlert.saveButton);
    EXPECT_NE (existing.loadFileAsString(), original);
    EXPECT_EQ (store.countListed (existing), 1);

    // "Pad.txt" becomes "Pad.txt.crv", not "Pad.crv".
    page().pageShown (nullptr);
    harness->setName ("Pad");
    // A bystander that would be lost if ".txt" were replaced by ".crv" instead of being kept.
    user ("Pad.crv").replaceWithText ("someone else's");
    page().buttonClicked (&harness->saveAs().saveAsButton);
    harness->dialogAnswer (user ("Pad.txt"));
    EXPECT_TRUE (user ("Pad.txt.crv").existsAsFile());
    EXPECT_EQ (user ("Pad.crv").loadFileAsString(), "someone else's");
}

TEST_F (SavePageTest, FilesOutsideThePresetFolderAreLoadedButJoinNoList)
{
    testsupport::TempFolder elsewhere { "corvell-save-elsewhere" };
    const auto cacheFile = store.root().getChildFile (PresetCache::fileName);

    // Only the first target is outside the root. The other two are inside it, but in folders whose
    // files are kept out of the list, so being below the root is not enough to be listed.
    const juce::File targets[] = {
        elsewhere.child ("Away.crv"),
        store.root().getChildFile ("Unused Presets/Aside.crv"),
        store.root().getChildFile (".default/Other.crv"),
    };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFullPathName());
        target.getParentDirectory().createDirectory();
        // Taken anew in each round, so every target is compared with the state just before its own
        // save.
        const auto before = store.all();
        const auto cacheBefore = cacheFile.loadFileAsString();

        showWithoutPreset();
        harness->setName (target.getFileNameWithoutExtension());
        page().buttonClicked (&harness->saveAs().saveAsButton);
        harness->dialogAnswer (target);

        EXPECT_TRUE (target.existsAsFile());
        ASSERT_NE (store.current(), nullptr);
        EXPECT_EQ (store.current()->file, target);
        EXPECT_EQ (store.all(), before);
        // Compared as text: the cache has to keep its exact contents, since no listed preset has
        // changed.
        EXPECT_EQ (cacheFile.loadFileAsString(), cacheBefore);
    }
}

TEST_F (SavePageTest, AnAnswerAfterThePageHasGoneIsDropped)
{
    showWithoutPreset();
    harness->setName ("Late");
    page().buttonClicked (&harness->saveAs().saveAsButton);
    // The callback is copied out because the harness that holds it is about to be destroyed.
    auto answer = harness->dialogAnswer;

    harness.reset();
    // The answer arrives with no page left to act on it. The callback has to notice that by
    // itself, and neither touch the page nor write the file.
    answer (store.root().getChildFile ("User/Late.crv"));
    EXPECT_FALSE (store.root().getChildFile ("User/Late.crv").exists());
}

TEST_F (SavePageTest, ASavingFolderThatIsGoneStartsTheDialogInTheRoot)
{
    store.processor->sessionProperties.setValue (PresetSavePage::savingFolderKey, store.folder.child ("gone").getFullPathName());
    // The folder is read when the page is built, so each value of the property needs a new
    // harness. The fixture's own page was built before it was set.
    SaveHarness fresh (store);
    EXPECT_EQ (fresh.page->savingFolder, store.root());

    store.processor->sessionProperties.setValue (PresetSavePage::savingFolderKey, store.folder.get().getFullPathName());
    SaveHarness kept (store);
    // A folder that exists is kept even though it is not the preset root: only a missing one falls
    // back.
    EXPECT_EQ (kept.page->savingFolder, store.folder.get());
}

//==============================================================================
TEST_F (SavePageTest, AShownPageFillsItsFieldsFromTheCurrentPreset)
{
    const auto glue = store.root().getChildFile ("Factory/Warm Glue.crv");
    std::shared_ptr<Preset> preset;

    for (auto& p : store.all())
        if (p->file == glue)
            preset = p;

    ASSERT_NE (preset, nullptr);
    // The entry from the store's own list is loaded, not a new Preset made from the same file.
    manager().loadPreset (preset, false, true);
    page().pageShown (nullptr);

    auto& details = harness->details();
    EXPECT_EQ (harness->saveAs().nameField.getText(), "Warm Glue");
    EXPECT_EQ (details.authorField.getText(), "Ana");
    EXPECT_EQ (details.chosenCategory, "Drums");
    EXPECT_EQ (details.chosenTags, juce::StringArray ({ "Punchy", "Warm" }));
    EXPECT_TRUE (details.clearTagsButton.isVisible());
    EXPECT_TRUE (page().canSave());

    // Randomised: a fresh start with the fallback author.
    manager().randomised = true;
    // The preset is still loaded, but the sound no longer comes from it, so its name, tags and
    // website must not be offered for the new one.
    page().pageShown (nullptr);
    EXPECT_EQ (harness->saveAs().nameField.getText(), "");
    EXPECT_EQ (details.chosenCategory, "Generic");
    EXPECT_TRUE (details.chosenTags.isEmpty());
    EXPECT_FALSE (details.clearTagsButton.isVisible());
    EXPECT_EQ (details.websiteField.getText(), "");
    EXPECT_EQ (details.authorField.getText(), "Test User");
}

TEST_F (SavePageTest, TheAuthorComesFromTheLastSaveThenTheFullName)
{
    auto& author = harness->details().authorField;

    // The full name when nothing was saved yet.
    showWithoutPreset();
    EXPECT_EQ (author.getText(), "Test User");

    // The author saved last wins.
    harness->type (author, "Cy Park");
    harness->setName ("Authored");
    page().buttonClicked (&harness->saveAs().saveToUserButton);
    EXPECT_EQ (store.processor->settings.getValue (PresetSavePage::lastAuthorKey), "Cy Park");

    // The field is overwritten so that finding "Cy Park" again shows that the page put it there.
    // The false keeps the change from being reported to listeners.
    author.setText ("something else", false);
    showWithoutPreset();
    EXPECT_EQ (author.getText(), "Cy Park");

    // Neither known: the field keeps what it holds.
    store.processor->settings.removeValue (PresetSavePage::lastAuthorKey);
    // Replaces the full name while this object lives, so the page has to be shown before the test
    // ends.
    FixedFullName nobody ("");
    author.setText ("kept", false);
    showWithoutPreset();
    EXPECT_EQ (author.getText(), "kept");
}

//==============================================================================
TEST_F (SavePageTest, LayoutAt767WideAndScale1)
{
    auto& section = harness->saveAs();
    EXPECT_EQ (section.getBounds(), Rect (0, 0, 767, 96));
    // The field is centred in the width: (767 - 300) / 2 = 233. Field, buttons and heart share the
    // centre line y = 66, the middle between the title's bottom at 36 and the section's bottom at
    // 96.
    EXPECT_EQ (section.nameField.getBounds(), Rect (233, 52, 300, 28));
    // The two save buttons with their gap of 16 take 176 of the 234 pixels right of the field,
    // which leaves 29 on either side: 533 + 29 = 562, and 738 + 29 = 767.
    EXPECT_EQ (section.saveToUserButton.getBounds(), Rect (562, 51, 80, 30));
    EXPECT_EQ (section.saveAsButton.getBounds(), Rect (658, 51, 80, 30));
    // Centred in the 233 pixels left of the field: (233 - 100) / 2 is 66 after rounding down.
    EXPECT_EQ (section.setAsDefaultButton.getBounds(), Rect (66, 51, 100, 30));
    EXPECT_EQ (section.favouriteMark.getBounds(), Rect (201, 54, 24, 24));
    EXPECT_EQ (section.title.getBounds(), Rect (16, 16, 735, 20));

    // Preview 306 high below it, details to the bottom.
    EXPECT_EQ (page().previewSection.getBounds(), Rect (0, 96, 767, 306));
    // 96 + 306 = 402 is where the details begin, and 402 + 518 = 920 is the page's full height.
    EXPECT_EQ (page().detailsSection.getBounds(), Rect (0, 402, 767, 518));

    // The alert covers the page; its box is 300 x 200 in the middle.
    auto& alert = page().overwriteAlert;
    EXPECT_EQ (alert.getBounds(), page().getLocalBounds());
    // (767 - 300) / 2 = 233 and (920 - 200) / 2 = 360.
    EXPECT_EQ (alert.getBoxBounds(), Rect (233, 360, 300, 200));
    EXPECT_EQ (alert.title.getBounds(), Rect (233, 360, 300, 24));
    // The buttons keep 32 pixels from the box's sides and bottom: 233 + 32 = 265 on the left, 533
    // - 32 = 501 for SAVE's right edge, 560 - 32 = 528 below. The message fills what is left
    // between the title and the buttons.
    EXPECT_EQ (alert.cancelButton.getBounds(), Rect (265, 508, 60, 20));
    EXPECT_EQ (alert.saveButton.getBounds(), Rect (441, 508, 60, 20));
    EXPECT_EQ (alert.message.getBounds(), Rect (265, 384, 236, 124));
}

TEST_F (SavePageTest, LayoutScalesWithTheUiScale)
{
    // Set before the second harness is built, so that its page is laid out at this scale from the
    // start.
    store.processor->uiScaleParameter->value = 2.0f;
    SaveHarness large (store, 0, 767 * 2, 920 * 2);
    auto& section = large.saveAs();

    // Name field: (1534 - 352 - 600) / 2 vs 1534 - 352 - 600.
    EXPECT_EQ (section.getHeight(), 192);
    // Centring uses the real width: (1534 - 600) / 2 = 467, not twice the 233 from scale 1. The
    // other three numbers are exact doubles.
    EXPECT_EQ (section.nameField.getBounds(), Rect (467, 104, 600, 56));
    EXPECT_EQ (section.saveToUserButton.getBounds().getWidth(), 160);
    EXPECT_EQ (section.setAsDefaultButton.getWidth(), 200);
    EXPECT_EQ (large.page->overwriteAlert.getBoxBounds(), Rect (467, 720, 600, 400));
    EXPECT_GE (large.details().descriptionField.getHeight(), 160);
    // The fixture's own page is still alive on the same store, so the scale it was built with is
    // put back.
    store.processor->uiScaleParameter->value = 1.0f;
}

TEST_F (SavePageTest, TheNavigationStripHoldsTitleToggleAndExit)
{
    auto& nav = page().navComponent;
    EXPECT_EQ (nav.getPreferredWidth(), -1);
    // This page was built without a parameter for the toggle, so there is none. The second page
    // below is given one.
    EXPECT_EQ (nav.activeToggle, nullptr);
    EXPECT_FALSE (page().shouldShowPresetBar());
    EXPECT_EQ (page().getNavigationComponent(), &nav);

    PresetSavePage withToggle (*store.processor, {}, nullptr, store.processor->activeParameter);
    auto& strip = withToggle.navComponent;
    ASSERT_NE (strip.activeToggle, nullptr);
    EXPECT_EQ (strip.activeToggle->getButtonText(), "ACTIVE");
    strip.setSize (400, 30);
    // 4 pixels are kept to the right edge, 400 - 4 - 18 = 378, and (30 - 18) / 2 = 6 above. The
    // toggle ends 8 pixels before the button, at 370.
    EXPECT_EQ (strip.exitButton.getBounds(), Rect (378, 6, 18, 18));
    EXPECT_EQ (strip.activeToggle->getBounds(), Rect (320, 6, 50, 18));
    // The title spans the whole strip, so its place does not depend on whether a toggle is there.
    EXPECT_EQ (strip.title.getBounds(), Rect (0, 6, 400, 18));
}
