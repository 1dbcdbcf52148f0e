/*
 * Drives the preset store through a live processor and checks loading, the modified mark, walking
 * through lists, the default preset and the two comparison slots. A typical test writes preset
 * files from the live state, changes a parameter or calls the store, and then compares parameters,
 * store fields and the joined text of the events heard. Parameter changes and action messages
 * reach the store's listeners only when the message loop runs, so tests call settle() before
 * judging them. Loading, copying and switching notify before they return and are checked at once.
 * Events from the setup would count towards the step under test, so they are delivered and cleared
 * first.
 */
#include "tests/presets/PresetStoreFixture.h"
#include "tests/presets/PresetStoreTest.h"
#include "tests/processor/StoreProcessor.h"
#include "support/AllocationCounter.h"
#include "support/JsonValues.h"
#include "support/TempFolder.h"

#include "presets/CorvellPresetManager.h"
#include "presets/PresetKeys.h"
#include "processor/AssistantLink.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using testsupport::object;
using presettest::settle;
using presettest::RecordingListener;
using testsupport::TempFolder;

namespace
{
// Keeps the preset names in the order they arrive, so a test can check how many notices came as
// well as what they said. The other overrides do nothing, and the assistant always reports itself
// as hidden.
class RecordingAssistant : public AssistantLink
{
public:
    void presetLoaded (const std::string& presetName) override { loaded.push_back (presetName); }
    void parameterChanged (const std::string&) override {}
    bool isVisible() override { return false; }
    void setVisible (bool) override {}
    void setBounds (int, int, int, int) override {}

    std::vector<std::string> loaded;
};

// The store's product with a second parameter of its own, counting the
// state restores and answering with the given assistant.
class TestProcessor : public presettest::StoreProcessor
{
public:
    // The layout callback adds "mix" to the parameters of the base product. It is not a global
    // parameter, so changing it marks the preset as modified just as "gainDB" does, and a test can
    // edit something other than the gain.
    explicit TestProcessor (const juce::File& presetRoot)
        : StoreProcessor (presetRoot, [] (Layout& layout)
                          { layout.add (std::make_unique<CorvellParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 100.0f, 100.0f, " %", 1.0f)); })
    {
    }

    // Counts the call before passing it on, so a restore shows up even when it leaves every value
    // as it was. Tests compare against a count taken just before the step, because setup and
    // earlier loads may have restored states too.
    void setProcessorState (const juce::var& state, bool keepGlobalParameters, bool legacyFormat) override
    {
        ++restores;
        StoreProcessor::setProcessorState (state, keepGlobalParameters, legacyFormat);
    }

    AssistantLink* getAssistant() override { return assistant; }

    int restores = 0;
    // Not owned. A test that points this at a local object must set it back to null before that
    // object goes out of scope, because the fixture's processor outlives the test body.
    AssistantLink* assistant = nullptr;
};

class PresetManagerTest : public presettest::PresetStoreTest<TestProcessor>
{
protected:
    // A current-format preset file holding the live state with the given
    // gain and colour scheme; the live parameters are put back afterwards.
    std::shared_ptr<Preset> writePreset (const juce::String& name, float gain, float colourScheme = 1.0f, const juce::String& author = {})
    {
        // The gain and colour scheme are overwritten in the captured state object rather than
        // through the parameters, so writing a file does not count as an edit of the live preset.
        auto state = processor->getProcessorState();
        state.getDynamicObject()->setProperty ("gainDB", gain);
        state.getDynamicObject()->setProperty ("colorscheme", colourScheme);

        std::shared_ptr<Preset> preset = Preset::create (root.getChildFile (name + ".crv"), "zstl", author, juce::URL(), "Bass", {}, {}, {},
                                                         state, *store().presetHasher, false);
        // Loading reads the file again, so the save has to succeed for the returned record to be
        // of use. EXPECT is used because a gtest ASSERT can only stand in a function that returns
        // void.
        EXPECT_TRUE (preset->save (state, juce::var()));
        return preset;
    }

    void resetEvents()
    {
        // The order matters: settling first delivers what is still queued, and clearing then drops
        // it. Cleared the other way round, old notices would arrive during the step under test.
        ASSERT_TRUE (settle());
        listener.events.clear();
    }

    // The gain the slot that is not active holds, seen as a user sees it:
    // switching to it applies it, and switching back restores the live state.
    // Needs slots that differ (equal slots apply nothing).
    float gainHeldByOtherSlot()
    {
        // Slots are numbered 0 and 1, so 1 - active is the other one. With A active at 30 and B
        // holding 6, selecting B stores 30 in A and applies 6, which is read; selecting A then
        // stores 6 in B and applies 30. Both switches notify the listener, so event checks belong
        // before this call or after a reset.
        const auto active = store().getActiveSlot();
        store().selectSlot (1 - active);
        const auto gain = processor->real ("gainDB");
        store().selectSlot (active);
        return gain;
    }
};
} // namespace

//==============================================================================
TEST_F (PresetManagerTest, StartsWithARootFolderEqualSlotsAndNoDefault)
{
    EXPECT_TRUE (root.isDirectory());
    EXPECT_EQ (store().defaultPreset, nullptr);
    EXPECT_EQ (store().currentPreset, nullptr);
    EXPECT_FALSE (store().modified.load());
    EXPECT_TRUE (store().areSlotsEqual());
    EXPECT_EQ (store().getActiveSlot(), 0);
    EXPECT_EQ (store().getNavigationList(), nullptr);
    EXPECT_EQ (store().getCurrentPresetName(), "no preset selected");

    {
        // The name is written under the processor's state lock, and the inner block releases the
        // lock before the name is read back.
        const juce::ScopedLock lock (processor->stateLock);
        store().restoredPresetName = "Warm Bus";
    }

    // There is still no current preset, so the restored name now stands in for the "no preset
    // selected" text.
    EXPECT_EQ (store().getCurrentPresetName(), "Warm Bus");

    // Both slots hold the start-up state: after a change, B gives it back.
    processor->setReal ("gainDB", 30.0f);
    // The change to 30 makes the slots differ, which the helper needs. The next check confirms
    // that its round trip put the live value back.
    EXPECT_NEAR (gainHeldByOtherSlot(), 6.0f, 1e-4f);
    EXPECT_NEAR (processor->real ("gainDB"), 30.0f, 1e-4f);
}

//==============================================================================
TEST_F (PresetManagerTest, GlobalParametersNeverMarkThePresetModified)
{
    resetEvents();

    // All three values are moved, and one settle afterwards gives any notice the chance to arrive.
    // Without it the empty event text would prove nothing.
    processor->setReal ("uiscale", 2.0f);
    processor->setReal ("colorscheme", 2.0f);
    processor->setReal ("active", 0.0f);
    ASSERT_TRUE (settle());

    EXPECT_FALSE (store().modified.load());
    EXPECT_TRUE (store().areSlotsEqual());
    EXPECT_EQ (listener.joined(), "");
}

TEST_F (PresetManagerTest, ABurstOfChangesPostsOneMessage)
{
    resetEvents();

    // The gain runs from 0 to 29.7 in steps of 0.3, all before the message loop gets a turn. The
    // hundred changes must come out as a single "modified,slots" pair.
    for (int i = 0; i < 100; ++i)
        processor->setReal ("gainDB", (float) i * 0.3f);

    ASSERT_TRUE (settle());

    EXPECT_TRUE (store().modified.load());
    EXPECT_FALSE (store().areSlotsEqual());
    EXPECT_EQ (listener.joined(), "modified,slots");

    // Equal slots ask for the next change to be announced again, although
    // the preset is modified already.
    store().copySlot();
    resetEvents();
    // The other parameter is used here, so the announcement cannot depend on which one changed in
    // the burst.
    processor->setReal ("mix", 50.0f);
    ASSERT_TRUE (settle());

    EXPECT_FALSE (store().areSlotsEqual());
    EXPECT_EQ (listener.joined(), "modified,slots");
}

TEST_F (PresetManagerTest, ChangesFromAnotherThreadArriveOnTheMessageThreadWithoutAllocating)
{
    resetEvents();

    const auto index = processor->parameterIndex ("gainDB");
    // Starts at 1 so that the check for zero fails if the thread never stores its count.
    std::size_t allocations = 1;

    std::thread audio ([&]
    {
        // Created inside the thread, so the cost of starting the thread is not counted. The
        // callback is called directly, which leaves out whatever setting a parameter would
        // allocate on its own account.
        testsupport::AllocationCounter counter;

        for (int i = 0; i < 50; ++i)
            store().audioProcessorParameterChanged (processor.get(), index, 0.5f);

        allocations = counter.count();
    });
    // The join must come before the count is read: it ends the thread's writes to the shared local
    // variable, so the test thread can read it without a race.
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (listener.joined(), "") << "nothing may be delivered before the message loop runs";

    ASSERT_TRUE (settle());
    EXPECT_EQ (listener.joined(), "modified,slots");
}

TEST_F (PresetManagerTest, OutOfRangeParameterIndicesAreIgnored)
{
    resetEvents();

    // Valid indices end at count - 1, so count itself is the first one past the end. The loop also
    // tries one further out and one below zero.
    const int count = processor->getParameters().size();

    for (int index : { count, count + 5, -1 })
        store().audioProcessorParameterChanged (processor.get(), index, 0.5f);

    ASSERT_TRUE (settle());
    EXPECT_FALSE (store().modified.load());
    EXPECT_EQ (listener.joined(), "");
}

//==============================================================================
TEST_F (PresetManagerTest, LoadingAppliesTheFileAndCapturesTheActiveSlot)
{
    auto preset = writePreset ("Punch", 12.0f, 2.0f, "Ana");
    // Moving the gain away from the file's 12 sets the modified mark, which gives the load
    // something to clear. That is why "modified" is among the events expected below.
    processor->setReal ("gainDB", 3.0f);
    ASSERT_TRUE (settle());
    ASSERT_TRUE (store().modified.load());
    resetEvents();

    // The second argument asks for the author to be remembered in the session properties, the
    // third for global parameters to be kept. The file holds colour scheme 2, yet the live value
    // stays at 1.
    store().loadPreset (preset, true, true);

    EXPECT_EQ (store().currentPreset, preset);
    EXPECT_NEAR (processor->real ("gainDB"), 12.0f, 1e-4f);
    EXPECT_NEAR (processor->real ("colorscheme"), 1.0f, 1e-4f) << "global parameters are kept";
    EXPECT_EQ (processor->sessionProperties.getValue ("last_loaded_preset_author"), "Ana");
    EXPECT_EQ (listener.joined(), "current,modified,slots");
    EXPECT_FALSE (store().modified.load());
    EXPECT_FALSE (store().areSlotsEqual());

    // Slot A took the loaded state; B still holds the start-up state.
    EXPECT_NEAR (gainHeldByOtherSlot(), 6.0f, 1e-4f);
    // The helper has switched to B and back, so reading 12 here shows that slot A holds the loaded
    // state and not the 3 that was live before the load.
    EXPECT_NEAR (processor->real ("gainDB"), 12.0f, 1e-4f);

    // Without keeping global parameters the preset's colour scheme comes too.
    store().loadPreset (preset, false, false);
    EXPECT_NEAR (processor->real ("colorscheme"), 2.0f, 1e-4f);
}

TEST_F (PresetManagerTest, LoadingTellsOnlyWhatChanged)
{
    auto preset = writePreset ("Glue", 9.0f);
    resetEvents();
    store().loadPreset (preset, false, true);
    // Applying the file changes parameters, and those changes could come back as queued edits.
    // Settling before the checks shows that they neither set the mark nor send another event.
    ASSERT_TRUE (settle());
    EXPECT_EQ (listener.joined(), "current,slots") << "the modified flag was clear, and the load is no edit";
    EXPECT_FALSE (store().modified.load());
    EXPECT_FALSE (processor->sessionProperties.containsKey ("last_loaded_preset_author"));

    // An empty author is still remembered, as an empty text.
    store().loadPreset (preset, true, true);
    EXPECT_TRUE (processor->sessionProperties.containsKey ("last_loaded_preset_author"));
    // The fallback "unset" tells a missing key from one that holds an empty text.
    EXPECT_EQ (processor->sessionProperties.getValue ("last_loaded_preset_author", "unset"), "");

    // Set by hand to show that an ordinary load clears the randomised flag.
    store().randomised = true;
    store().loadPreset (preset, false, true);
    EXPECT_FALSE (store().randomised.load());
}

TEST_F (PresetManagerTest, LoadingNoPresetAppliesNothing)
{
    auto preset = writePreset ("Glue", 9.0f);
    store().loadPreset (preset, false, true);
    // An edit after the load, so clearing the current preset also has a modified mark to clear.
    // The value 20 differs from the preset's 9 and the start-up 6, so any applied state would
    // show.
    processor->setReal ("gainDB", 20.0f);
    ASSERT_TRUE (settle());
    resetEvents();
    const auto restoresBefore = processor->restores;

    store().loadPreset (nullptr, false, true);

    EXPECT_EQ (store().currentPreset, nullptr);
    // The restore count shows that no state was applied at all, which the unchanged gain alone
    // could not prove.
    EXPECT_EQ (processor->restores, restoresBefore);
    EXPECT_NEAR (processor->real ("gainDB"), 20.0f, 1e-4f);
    EXPECT_EQ (listener.joined(), "current,modified,slots");

    // Slot A took the live state: switching to B and back returns to it.
    EXPECT_NEAR (gainHeldByOtherSlot(), 6.0f, 1e-4f);
    EXPECT_NEAR (processor->real ("gainDB"), 20.0f, 1e-4f);
}

TEST_F (PresetManagerTest, AVanishedOrDamagedFileLeavesTheParametersAlone)
{
    auto vanished = writePreset ("Gone", 30.0f);
    auto damaged = writePreset ("Damaged", 30.0f);
    auto noState = writePreset ("NoState", 30.0f);
    // The records were made while the files were good, and the files are spoilt only now. The load
    // must therefore cope with what it finds on disk: no file, JSON cut off in the middle, and
    // valid JSON whose state is text instead of an object.
    vanished->file.deleteFile();
    damaged->file.replaceWithText ("{\"preset_version\": \"1.0", false, false, nullptr);
    noState->file.replaceWithText (R"({"preset_version": "1.0.0", "processor_state": "zstl"})", false, false, nullptr);

    // Both values differ from what the files were written with, 30 for the gain and the start-up
    // value for the mix, so a state applied by mistake would be visible.
    processor->setReal ("gainDB", 4.0f);
    processor->setReal ("mix", 40.0f);

    for (const auto& preset : { vanished, damaged, noState })
    {
        // Taken again for every preset, so a failure names the file that caused the restore.
        const auto restoresBefore = processor->restores;
        store().loadPreset (preset, false, true);

        EXPECT_EQ (store().currentPreset, preset) << "the preset still becomes current";
        EXPECT_EQ (processor->restores, restoresBefore) << preset->file.getFileName();
        EXPECT_NEAR (processor->real ("gainDB"), 4.0f, 1e-4f);
        EXPECT_NEAR (processor->real ("mix"), 40.0f, 1e-4f) << "a void state would reset everything";
    }
}

TEST_F (PresetManagerTest, LegacyPresetsAreAppliedAsLegacyStates)
{
    auto file = root.getChildFile ("Old.wick");
    // Legacy numbers are positions within a parameter's range, not real values: 0.25 of the 0 to
    // 100 mix gives 25, and 0.5 gives a gain of 18. Read as a current state, the same file would
    // set the gain to 0.5.
    file.replaceWithText (R"({"pluginID": "zstl", "gainDB": 0.5, "mix": 0.25})", false, false, nullptr);
    std::shared_ptr<Preset> preset = Preset::loadFromLegacyFile (file, *store().presetHasher, store().legacyPresetValidator.get(), false);

    store().loadPreset (preset, false, true);

    EXPECT_NEAR (processor->real ("gainDB"), 18.0f, 1e-3f);
    EXPECT_NEAR (processor->real ("mix"), 25.0f, 1e-3f);
}

TEST_F (PresetManagerTest, TheAssistantHearsOfLoadedPresetsButNotOfTheDefault)
{
    RecordingAssistant assistant;
    processor->assistant = &assistant;

    store().loadPreset (writePreset (juce::String::fromUTF8 ("Crush Ünïcode"), 10.0f), false, true);
    // Saving makes the default a preset like the others on disk, and it is then loaded through the
    // same call. The single entry expected below therefore shows that the default is left out on
    // purpose, not for lack of a load.
    ASSERT_TRUE (store().saveDefaultPreset (processor->getProcessorState(), juce::var()));
    store().loadPreset (store().defaultPreset, false, false);

    ASSERT_EQ (assistant.loaded.size(), 1u);
    // The name is handed over as UTF-8 bytes, so both sides are decoded as UTF-8. Building a
    // juce::String straight from the char pointer would not suit the accented letters.
    EXPECT_EQ (juce::String::fromUTF8 (assistant.loaded[0].c_str()), juce::String::fromUTF8 ("Crush Ünïcode"));

    processor->assistant = nullptr;
}

//==============================================================================
TEST_F (PresetManagerTest, PreviousAndNextWalkTheRange)
{
    std::vector<std::shared_ptr<Preset>> presets { writePreset ("A", 1.0f), writePreset ("B", 2.0f), writePreset ("C", 3.0f) };
    store().menuAllPresets = presets;
    // A reference to the store's own list, so the iterators passed to the walking calls point into
    // that list and not into the local copy.
    auto& list = store().menuAllPresets;

    auto previous = [&] (bool wrap) { store().loadPreviousPreset (list.begin(), list.end(), wrap); };
    auto next = [&] (bool wrap) { store().loadNextPreset (list.begin(), list.end(), wrap); };

    // One move: load the starting preset, walk, and compare the current preset. Equal start and
    // expectation mark a move that must do nothing.
    struct Step
    {
        std::shared_ptr<Preset> from;
        std::function<void()> move;
        std::shared_ptr<Preset> expected;
        const char* what;
    };

    const Step steps[] = {
        { presets[1], [&] { previous (true); }, presets[0], "previous from the middle" },
        { presets[1], [&] { next (true); }, presets[2], "next from the middle" },
        { presets[0], [&] { previous (true); }, presets[2], "previous wraps to the last" },
        { presets[2], [&] { next (true); }, presets[0], "next wraps to the first" },
        { presets[0], [&] { previous (false); }, presets[0], "previous stops at the first" },
        { presets[2], [&] { next (false); }, presets[2], "next stops at the last" },
    };

    for (const auto& step : steps)
    {
        // Every step loads its own starting point, so the steps do not depend on each other's
        // results.
        store().loadPreset (step.from, false, true);
        resetEvents();
        step.move();
        EXPECT_EQ (store().currentPreset, step.expected) << step.what;

        if (step.from == step.expected)
            EXPECT_EQ (listener.joined(), "") << step.what << ": doing nothing tells nobody";
        else
            EXPECT_EQ (processor->sessionProperties.getValue ("last_loaded_preset_author", "unset"), "") << step.what;
    }

    // The neighbour is found by identity: a record of the same file that is
    // not in the range counts as absent, and both directions start at the top.
    auto twin = std::make_shared<Preset> (presets[1]->file, "zstl", "", juce::URL(), "", "", juce::StringArray(), "", presets[1]->hash, false, false);

    // With A, B and C in the list and a twin of B current, going back gives A either way. Going
    // forward tells the two rules apart: matching by file would give C, matching by identity gives
    // A.
    for (bool forward : { false, true })
    {
        store().loadPreset (twin, false, true);
        forward ? next (true) : previous (true);
        EXPECT_EQ (store().currentPreset, presets[0]);
    }
}

TEST_F (PresetManagerTest, WalkingFromNoPresetStartsAtTheTopOfAll)
{
    std::vector<std::shared_ptr<Preset>> presets { writePreset ("A", 1.0f), writePreset ("B", 2.0f) };
    std::vector<std::shared_ptr<Preset>> empty;

    // Nothing to load at all.
    store().loadPreviousPreset (empty.begin(), empty.end(), true);
    EXPECT_EQ (store().currentPreset, nullptr);
    EXPECT_EQ (store().getNavigationList(), nullptr);

    store().menuAllPresets = presets;
    // The user list holds only B, so ending up on A shows that the preset came from the list of
    // all presets and not from the range passed in.
    store().menuUserPresets = { presets[1] };
    resetEvents();

    store().loadPreviousPreset (store().menuUserPresets.begin(), store().menuUserPresets.end(), true);

    EXPECT_EQ (store().currentPreset, presets[0]) << "the first of All, also walking backwards";
    EXPECT_EQ (store().getNavigationList(), &store().menuAllPresets);
    EXPECT_EQ (listener.joined(), "current,slots,navigation");

    // An empty range with a current preset does the same.
    store().loadPreset (presets[1], false, true);
    // The favourites were never filled, so this range is empty although B is current. The result
    // is A, the first of all.
    store().loadNextPreset (store().menuFavoritePresets.begin(), store().menuFavoritePresets.end(), true);
    EXPECT_EQ (store().currentPreset, presets[0]);
}

TEST_F (PresetManagerTest, TheNavigationListSurvivesRebuiltGroups)
{
    auto a = writePreset ("A", 1.0f);
    auto b = writePreset ("B", 2.0f);

    store().categoryGroups = { { "Bass", { a, b } }, { "Drums", { b } } };
    store().bankTrees = { { "User", { { "Bass", { a } } } } };
    store().menuAllPresets = { a, b };

    resetEvents();
    // The argument is the group's own list inside the store. Its address is enough to tell which
    // group is meant, so no name has to be passed.
    store().setNavigationList (store().categoryGroups[1].presets);
    store().setNavigationList (store().categoryGroups[1].presets);
    EXPECT_EQ (listener.joined(), "navigation,navigation") << "setting the same list notifies again";
    EXPECT_EQ (store().getNavigationList(), &store().categoryGroups[1].presets);

    // A rebuild replaces every group; the list is found again by its name.
    store().categoryGroups = { { "drums", { a } }, { "Bass", { b } } };
    // "Drums" has become "drums" and moved from second to first place. Finding it shows that
    // neither letter case nor position counts.
    EXPECT_EQ (store().getNavigationList(), &store().categoryGroups[0].presets);

    // When the group is gone, All takes its place.
    store().categoryGroups = { { "Bass", { a, b } } };
    EXPECT_EQ (store().getNavigationList(), &store().menuAllPresets);

    store().setNavigationList (store().bankTrees[0].groups[0].presets);
    // Bank and group names both change case, and a category group called "Bass" exists as well.
    // The bank's own list must be found, not the category's.
    store().bankTrees = { { "user", { { "BASS", { b } } } } };
    EXPECT_EQ (store().getNavigationList(), &store().bankTrees[0].groups[0].presets);
    // The category group "Bass" is still there, but a list chosen from a bank does not pass over
    // to a category of the same name.
    store().bankTrees.clear();
    EXPECT_EQ (store().getNavigationList(), &store().menuAllPresets);

    // The stable lists are kept by address.
    store().setNavigationList (store().menuUserPresets);
    EXPECT_EQ (store().getNavigationList(), &store().menuUserPresets);
}

//==============================================================================
TEST_F (PresetManagerTest, DefaultPresetIsWrittenAndReadBack)
{
    processor->setReal ("gainDB", 21.0f);
    const auto state = processor->getProcessorState();

    ASSERT_TRUE (store().saveDefaultPreset (state, juce::var()));

    const auto file = root.getChildFile (".default/default.crv");
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_NE (store().defaultPreset, nullptr);
    EXPECT_TRUE (store().defaultPreset->isDefault);
    EXPECT_EQ (store().defaultPreset->file, file);
    // The stored hash is that of the state handed in, so the default can be compared with other
    // states by hash.
    EXPECT_EQ (store().defaultPreset->hash, store().presetHasher->hashState (state));
    EXPECT_EQ (store().defaultPreset->author, "");

    // A second instance over the same folder finds it at start-up.
    TestProcessor second (root);
    // Finding the default is part of construction, so the file has to be saved before the second
    // processor is made. Both processors then live side by side over one folder.
    ASSERT_NE (second.store().defaultPreset, nullptr);
    EXPECT_TRUE (second.store().defaultPreset->isDefault);
    EXPECT_EQ (second.store().defaultPreset->hash, store().defaultPreset->hash);

    // Applied as the product does at the end of its construction.
    second.store().loadPreset (second.store().defaultPreset, false, false);
    EXPECT_NEAR (second.real ("gainDB"), 21.0f, 1e-4f);
}

TEST_F (PresetManagerTest, LegacyDefaultIsTheFallback)
{
    struct Case
    {
        const char* text;
        bool expectDefault;
        bool expectLegacy;
    };

    // The contents decide, not the file name: current-format text under the legacy name is
    // accepted and not marked as legacy. A legacy file naming another plug-in and text that is no
    // JSON give no default.
    const Case cases[] = {
        { R"({"pluginID": "zstl", "gainDB": 0.5})", true, true },
        { R"({"preset_version": "1.0.0", "processor_state": {"plugin_id": "zstl", "gainDB": 12}})", true, false },
        { R"({"pluginID": "other", "gainDB": 0.5})", false, false },
        { "not json", false, false },
    };

    for (const auto& c : cases)
    {
        // A fresh folder for each case, so a default left by one case cannot be found by the next.
        TempFolder other;
        auto otherRoot = other.child ("Presets");
        otherRoot.getChildFile (".default").createDirectory();
        otherRoot.getChildFile (".default/default.wick").replaceWithText (c.text, false, false, nullptr);

        // The default is looked up at construction, so the file must be in place before this line.
        TestProcessor instance (otherRoot);
        auto& found = instance.store().defaultPreset;

        ASSERT_EQ (found != nullptr, c.expectDefault) << c.text;

        if (found != nullptr)
        {
            EXPECT_EQ (found->isLegacy, c.expectLegacy) << c.text;
            EXPECT_TRUE (found->isDefault);
        }
    }

    // A current default that fails to read does not fall back to the legacy
    // file beside it.
    TempFolder other;
    auto otherRoot = other.child ("Presets");
    otherRoot.getChildFile (".default").createDirectory();
    otherRoot.getChildFile (".default/default.crv").replaceWithText (R"({"preset_version": "2.0.0"})", false, false, nullptr);
    otherRoot.getChildFile (".default/default.wick").replaceWithText (R"({"pluginID": "zstl"})", false, false, nullptr);

    TestProcessor instance (otherRoot);
    EXPECT_EQ (instance.store().defaultPreset, nullptr);
}

TEST_F (PresetManagerTest, SavingTheDefaultNeverLosesTheOldOne)
{
    ASSERT_TRUE (store().saveDefaultPreset (processor->getProcessorState(), juce::var()));
    const auto file = root.getChildFile (".default/default.crv");
    const auto goodText = file.loadFileAsString();
    // Shared pointers compare by address, so the later checks demand the very same record and not
    // merely one with equal contents.
    const auto goodDefault = store().defaultPreset;

    // A state without a plug-in id is refused; the folder stays, and so does
    // the good default.
    for (const auto& bad : { juce::var(), object ({ { "gainDB", 3 } }), juce::var ("zstl") })
    {
        // Each of the three is refused for its own reason: a void value, an object that has no
        // plug-in id, and text in place of an object.
        EXPECT_FALSE (store().saveDefaultPreset (bad, juce::var()));
        EXPECT_EQ (file.loadFileAsString(), goodText);
        EXPECT_EQ (store().defaultPreset, goodDefault);
    }

    // Without an old default, the refused state leaves an empty folder.
    root.getChildFile (".default").deleteRecursively();
    EXPECT_FALSE (store().saveDefaultPreset (object ({ { "gainDB", 3 } }), juce::var()));
    EXPECT_TRUE (root.getChildFile (".default").isDirectory());
    // Files and folders are both counted, so a leftover temporary file would show up here too.
    EXPECT_EQ (root.getChildFile (".default").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetManagerTest, AFailedDefaultWriteKeepsTheOldDefault)
{
    // Something that cannot be replaced by a file stands at the target path.
    const auto folder = root.getChildFile (".default");
    // This creates ".default" as well as a folder with the name of the target file. The file put
    // inside keeps that folder from being empty, so it cannot simply be removed to make room.
    folder.getChildFile ("default.crv").createDirectory();
    folder.getChildFile ("default.crv/keep").replaceWithText ("x");
    store().defaultPreset.reset();

    EXPECT_FALSE (store().saveDefaultPreset (processor->getProcessorState(), juce::var()));
    EXPECT_EQ (store().defaultPreset, nullptr);
    EXPECT_TRUE (folder.getChildFile ("default.crv/keep").existsAsFile());
    // Only files directly in the folder are counted; the blocking folder and the file inside it
    // are not.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "no temporary file is left behind";
}

TEST_F (PresetManagerTest, ANewDefaultClearsTheLegacyOne)
{
    const auto folder = root.getChildFile (".default");
    folder.createDirectory();
    folder.getChildFile ("default.wick").replaceWithText (R"({"pluginID": "zstl"})");

    ASSERT_TRUE (store().saveDefaultPreset (processor->getProcessorState(), juce::var()));

    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // One exact name covers both outcomes: the legacy file is gone, and the save has left nothing
    // else behind.
    EXPECT_EQ (names.joinIntoString (","), "default.crv");
}

//==============================================================================
TEST_F (PresetManagerTest, SelectingTheActiveSlotDoesNothing)
{
    resetEvents();
    // Slot 0 is active from the start. Taking the count here shows that selecting it again does
    // not even reapply its own state.
    const auto restoresBefore = processor->restores;

    store().selectSlot (0);

    EXPECT_EQ (store().getActiveSlot(), 0);
    EXPECT_EQ (processor->restores, restoresBefore);
    EXPECT_EQ (listener.joined(), "");
}

TEST_F (PresetManagerTest, SwitchingSlotsComparesTwoStates)
{
    store().loadPreset (writePreset ("Loud", 24.0f), false, true);
    processor->setReal ("gainDB", 30.0f); // the tweak lives in slot A
    ASSERT_TRUE (settle());
    resetEvents();

    store().selectSlot (1);
    // Applying slot B changes the gain, and that change could be queued as an edit. Settling
    // before the event check shows that only "slots" is sent.
    ASSERT_TRUE (settle());
    EXPECT_EQ (store().getActiveSlot(), 1);
    EXPECT_NEAR (processor->real ("gainDB"), 6.0f, 1e-4f) << "slot B still holds the start-up state";
    EXPECT_EQ (listener.joined(), "slots");
    EXPECT_TRUE (store().modified.load()) << "comparing neither sets nor clears the mark";
    EXPECT_NEAR (gainHeldByOtherSlot(), 30.0f, 1e-4f) << "slot A kept the tweak";

    // Leaving a slot stores the live state in it. Before this line A holds 30 and B holds 6;
    // selecting A stores 2 in B and applies 30, so the helper then finds 2 in B.
    processor->setReal ("gainDB", 2.0f); // a tweak in slot B
    store().selectSlot (0);
    EXPECT_NEAR (processor->real ("gainDB"), 30.0f, 1e-4f) << "back to the tweaked state";
    EXPECT_NEAR (gainHeldByOtherSlot(), 2.0f, 1e-4f) << "slot B kept its tweak";

    store().selectSlot (1);
    EXPECT_NEAR (processor->real ("gainDB"), 2.0f, 1e-4f);
    EXPECT_NE (store().currentPreset, nullptr) << "switching slots leaves the current preset";
}

TEST_F (PresetManagerTest, SwitchingSlotsKeepsGlobalParameters)
{
    store().loadPreset (writePreset ("Loud", 24.0f), false, true);
    store().selectSlot (1);
    // Slot A was captured with colour scheme 1. The change is made while B is active, so going
    // back to A would bring the 1 back if slots restored global parameters.
    processor->setReal ("colorscheme", 0.0f);
    store().selectSlot (0);

    EXPECT_NEAR (processor->real ("colorscheme"), 0.0f, 1e-4f);
    EXPECT_NEAR (processor->real ("gainDB"), 24.0f, 1e-4f);
}

TEST_F (PresetManagerTest, CopiedSlotsSwitchWithoutApplying)
{
    store().loadPreset (writePreset ("Loud", 24.0f), false, true);
    store().selectSlot (1);
    ASSERT_TRUE (settle());
    EXPECT_FALSE (store().modified.load()) << "applying the other slot is no edit";
    store().selectSlot (0);
    // Slot A now holds neither the file's 24 nor B's 6, so finding 11 in B later can only come
    // from the copy.
    processor->setReal ("gainDB", 11.0f);
    resetEvents();

    store().copySlot();
    EXPECT_TRUE (store().areSlotsEqual());
    EXPECT_EQ (listener.joined(), "slots");

    // The copy went into B: after a change, B gives it back. Then equal
    // slots again, as the copy left them.
    processor->setReal ("gainDB", 4.0f);
    EXPECT_NEAR (gainHeldByOtherSlot(), 11.0f, 1e-4f);
    processor->setReal ("gainDB", 11.0f);
    store().copySlot();

    // Both slots hold 11, so the gain would read the same whether or not the switch applied a
    // state. Only the restore count can tell the difference.
    const auto restoresBefore = processor->restores;
    store().selectSlot (1);
    EXPECT_EQ (store().getActiveSlot(), 1);
    EXPECT_EQ (processor->restores, restoresBefore);
    EXPECT_NEAR (processor->real ("gainDB"), 11.0f, 1e-4f);
}

TEST_F (PresetManagerTest, HostRestoreMessagesClearTheCurrentPresetThenResetTheSlots)
{
    store().loadPreset (writePreset ("Loud", 24.0f), false, true);
    processor->setReal ("gainDB", 13.0f);
    ASSERT_TRUE (settle());
    // Leaving A stores the tweak of 13 in it, and B's start-up gain of 6 becomes live. The two
    // messages below act while B is active.
    store().selectSlot (1);
    resetEvents();

    store().sendActionMessage (PresetMessages::refreshPreset);
    EXPECT_NE (store().currentPreset, nullptr) << "messages arrive later";
    ASSERT_TRUE (settle());

    EXPECT_EQ (store().currentPreset, nullptr);
    EXPECT_FALSE (store().areSlotsEqual());
    EXPECT_NEAR (processor->real ("gainDB"), 6.0f, 1e-4f) << "no preset: nothing applied";
    EXPECT_NEAR (gainHeldByOtherSlot(), 13.0f, 1e-4f) << "slot A keeps the tweak";

    store().sendActionMessage (PresetMessages::resetSlots);
    store().sendActionMessage ("Reset_Slots"); // not ours: ignored
    ASSERT_TRUE (settle());

    EXPECT_TRUE (store().areSlotsEqual());
    EXPECT_EQ (store().getActiveSlot(), 1);

    // Both hold the restored state: after a change, A gives it back.
    processor->setReal ("gainDB", 1.0f);
    // A held 13 before the reset. Reading 6 shows that the reset put B's live state into the other
    // slot as well, while B stayed active.
    EXPECT_NEAR (gainHeldByOtherSlot(), 6.0f, 1e-4f);
}

// A plain TEST without the fixture, because the processor has to be destroyed halfway through the
// test while its messages are still queued.
TEST (PresetManagerLifetime, QueuedMessagesDieWithTheManager)
{
    TempFolder folder;
    // Declared outside the inner block because it is read after the processor and its store are
    // gone.
    RecordingListener listener;

    {
        TestProcessor processor (folder.child ("Presets"));
        processor.store().addListener (&listener);
        processor.setReal ("gainDB", 20.0f);
        processor.store().sendActionMessage (PresetMessages::refreshPreset);
        processor.store().removeListener (&listener);
    }

    // Running the loop now gives the queued change and refresh messages their chance to arrive.
    // They must be dropped, since their receiver no longer exists.
    ASSERT_TRUE (settle());
    EXPECT_EQ (listener.joined(), "");
}

TEST_F (PresetManagerTest, RandomisingAPresetMarksItRandomisedAndModified)
{
    store().loadPreset (writePreset ("Loud", 24.0f), false, true);
    resetEvents();

    processor->randomiseParameters();
    // The random values arrive as ordinary parameter changes, so the marks and the single pair of
    // events are complete only after the message loop has run.
    ASSERT_TRUE (settle());

    EXPECT_TRUE (store().randomised.load());
    EXPECT_TRUE (store().modified.load());
    EXPECT_EQ (listener.joined(), "modified,slots");
}
