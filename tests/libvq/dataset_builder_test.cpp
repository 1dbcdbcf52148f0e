/*
 * Walks a dataset builder through its steps, 0 for choosing presets, 1 for the name and 2 for
 * generating, and checks which moves are allowed, what listeners hear and how a run can end. The
 * preset list arrives in a posted call after construction. A run makes its first example inside
 * next() and goes on in posted calls, so a test can act between the first and the second example
 * and then let messages run with waitForRunEnd() or settle(). The fake engine counts how often its
 * generating state is raised and lowered, and the two must match once a run is over.
 */
#include "libvq/DatasetTestSupport.h"

// The builder's steps and the generation of examples, with the engine and
// the host played by plain functions. The same runs through the real
// plug-in are in dataset_host_service_test.cpp.
namespace
{
using vqtest::BuilderFixture;
using vqtest::BuilderNotices;
using vqtest::presetListOf;

// Result lines are compared as "kind:text": 0 for a finished example, 1 for the preset that
// failed, 2 for a cancelled run and 3 for a completed one.
constexpr auto finishedLine = "3:ALL EXAMPLES GENERATED SUCCESSFULLY";

// Names in the order the object keeps them; anything that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());

    return keys;
}

// Steps 0 and 1 passed with these presets chosen: the run has started.
void startRun (BuilderFixture& fixture, const juce::String& name = "Drums")
{
    fixture.builder->next();
    // The name has to be set between the two calls, as step 1 is not left while it is empty. The
    // second call makes the first example before it returns.
    fixture.builder->infoModel->name = name;
    fixture.builder->next();
}
} // namespace

TEST (DatasetBuilder, ReadsTheHostsPresetListOnceInAPostedCall)
{
    struct Case
    {
        const char* name;
        juce::var list;
        // The number of presets in the table and also the number selected, since a fresh list
        // starts fully selected.
        int presets;
        bool nextAllowed;
    };

    // A list needs ten entries to get past step 0, so 9 is refused. Something other than an array
    // gives no presets, but elements of an array that are not objects still count, one preset
    // each: five here.
    const Case cases[] = {
        { "12 presets", presetListOf (12), 12, true },
        { "9 presets", presetListOf (9), 9, false },
        { "no client, a null or an invalid text", juce::var(), 0, false },
        { "a top-level object", juce::JSON::parse (R"({"id": "1", "name": "x"})"), 0, false },
        { "elements that are not objects", juce::JSON::parse (R"([1, "x", null, [2], true])"), 5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vqtest::FakeDatasetEngine engine;
        vqtest::FunctionHost host;
        host.presetList = c.list;
        vq::DatasetBuilder builder (engine, host.settingsReader(), host.presetListReader(), host.presetLoader());
        // Listening can start after the construction without missing anything, because the list is
        // read in a later message.
        vqtest::ContentNotices notices (*builder.contentModel);

        // Never inside the construction.
        EXPECT_EQ (host.listReads, 0);
        ASSERT_TRUE (vqtest::pumpUntil ([&] { return host.listReads > 0; }, 10000));

        // List, selection, order; then everything selected, told once more.
        EXPECT_EQ (notices.notices, "LSOS");
        EXPECT_EQ ((int) builder.contentModel->presets.size(), c.presets);
        EXPECT_EQ (builder.contentModel->selectedCount, c.presets);
        EXPECT_EQ (builder.contentModel->isNextAllowed(), c.nextAllowed);

        for (const auto& preset : builder.contentModel->presets)
            EXPECT_TRUE (preset->selected);

        // Step 0 cannot be left with fewer than ten, whatever is selected.
        builder.next();
        builder.contentModel->toggleAllSelected();
        builder.contentModel->toggleAllSelected();
        // With 12 presets the first next() already reached step 1, and this one is refused there
        // because no name is set. With fewer than ten both calls are refused at step 0.
        builder.next();
        EXPECT_EQ (builder.step, c.nextAllowed ? 1 : 0);

        // Read once: the host's later list is not seen.
        host.presetList = presetListOf (20);
        // Gives a second read the chance to happen before the count is checked.
        vqtest::settle();
        EXPECT_EQ (host.listReads, 1);
        EXPECT_EQ ((int) builder.contentModel->presets.size(), c.presets);
    }
}

TEST (DatasetBuilder, ReadsEachFieldOfAPreset)
{
    // Fields of unexpected types: a number as id, a single text as tags, a number among the tags,
    // a null author, and an element that is no object at all.
    BuilderFixture fixture (juce::JSON::parse (R"([
        {"id": 7, "name": "Seven", "category": "Bus", "tags": "punch"},
        {"id": "a b", "name": "Ab", "author": "Ann", "category": "Mix", "tags": ["x", "y", 3], "other": 1},
        {"name": 5, "author": null, "tags": []},
        "just text"])"));

    const auto& presets = fixture.builder->contentModel->presets;
    ASSERT_EQ (presets.size(), 4u);

    // Natural order by id: empty ids last.
    EXPECT_EQ (presets[0]->id, "7");
    EXPECT_EQ (presets[0]->name, "Seven");
    EXPECT_EQ (presets[0]->author, "");
    EXPECT_EQ (presets[0]->category, "Bus");
    // Tags count only as an array; the text "punch" is not turned into a single tag.
    EXPECT_TRUE (presets[0]->tags.isEmpty());

    EXPECT_EQ (presets[1]->id, "a b");
    EXPECT_EQ (presets[1]->author, "Ann");
    EXPECT_EQ (presets[1]->tags, (juce::StringArray { "x", "y", "3" }));

    // The object without an id and the plain text share the end of the list. Only what is true of
    // both is checked, so their order between themselves does not matter.
    for (size_t i = 2; i < 4; ++i)
    {
        EXPECT_EQ (presets[i]->id, "");
        EXPECT_EQ (presets[i]->author, "");
        EXPECT_TRUE (presets[i]->tags.isEmpty());
    }
}

TEST (DatasetBuilder, StepsAndTheirNotices)
{
    BuilderFixture fixture (presetListOf (12));
    auto& builder = *fixture.builder;
    BuilderNotices notices (builder);

    // Not allowed: nothing happens and nobody hears of it.
    builder.contentModel->selectPreset (*builder.contentModel->presets[0], false, false);
    builder.contentModel->selectPreset (*builder.contentModel->presets[1], false, false);
    builder.contentModel->selectPreset (*builder.contentModel->presets[2], false, false);
    // Three of twelve are deselected, which leaves nine: one too few.
    builder.next();
    EXPECT_EQ (builder.step, 0);
    // Selecting one again makes ten, which is just enough.
    builder.contentModel->selectPreset (*builder.contentModel->presets[0], true, false);
    builder.next();
    EXPECT_EQ (builder.step, 1);

    // Refused, as the name is still empty. A single blank, set below, is enough to go on.
    builder.next();
    EXPECT_EQ (builder.step, 1);
    builder.infoModel->name = " ";
    builder.contentModel->next(); // any model moves the builder
    EXPECT_EQ (builder.step, 2);

    // The first example is made before the step is told; only the chosen
    // presets, in the table's order.
    EXPECT_EQ (notices.steps, (std::vector<int> { 1, 2 }));
    // The number of examples that existed when the notice for step 2 came: already one.
    EXPECT_EQ (notices.examplesAtNotice.back(), 1);
    EXPECT_EQ (fixture.host.loads.front(), "1");
    ASSERT_TRUE (fixture.waitForRunEnd());
    // Presets 2 and 3 stayed deselected and "1" was selected again, so ten are loaded, by their
    // place in the table and not by when they were selected.
    EXPECT_EQ (fixture.host.loads, (std::vector<juce::String> { "1", "4", "5", "6", "7", "8", "9", "10", "11", "12" }));

    // BACK keeps everything; back to step 0 and no further.
    builder.back();
    builder.back();
    builder.back();
    // Three calls of back() add two notices; the third finds step 0 and stays silent.
    EXPECT_EQ (notices.steps, (std::vector<int> { 1, 2, 1, 0 }));
    EXPECT_EQ (builder.generateModel->examples.size(), 10);
    EXPECT_EQ (builder.infoModel->name, " ");

    // EXIT: all reset, step 0 already (no notice), the chat page.
    builder.exit();
    EXPECT_EQ (notices.steps.size(), 4u);
    EXPECT_EQ (fixture.engine.chatPagesShown, 1);
    // Ten were selected before; the reset selects the whole list again.
    EXPECT_EQ (builder.contentModel->selectedCount, 12);
    EXPECT_TRUE (builder.infoModel->name.isEmpty());
    EXPECT_TRUE (builder.generateModel->results.empty());
}

// Generates three examples and compares each in full, to show what is copied from the preset and
// what comes from the host.
TEST (DatasetGenerate, ARunMakesOneExamplePerPresetFromItsOwnSettings)
{
    BuilderFixture fixture (juce::JSON::parse (R"([
        {"id": "1", "name": "One", "author": "A", "category": "Drums", "tags": ["punch", "glue"]},
        {"id": "2", "name": "Two", "author": "B", "category": "Mix"},
        {"id": "3", "name": "Three", "category": "Bus", "tags": []},
        {"id": "4", "name": "Four"}, {"id": "5", "name": "Five"}, {"id": "6", "name": "Six"},
        {"id": "7", "name": "Seven"}, {"id": "8", "name": "Eight"}, {"id": "9", "name": "Nine"},
        {"id": "10", "name": "Ten"}])"));
    auto& model = *fixture.builder->generateModel;
    // Ten chosen to leave step 0; three of them run.
    fixture.builder->next();

    // The minimum of ten holds for leaving step 0. Afterwards the selection can shrink, and the
    // run takes what is selected when it starts: ten less seven leaves three.
    for (int i = 3; i < 10; ++i)
        fixture.builder->contentModel->selectPreset (*fixture.builder->contentModel->presets[(size_t) i], false, false);

    fixture.builder->infoModel->name = "Drums";
    fixture.builder->next();
    EXPECT_TRUE (fixture.engine.generating);
    ASSERT_TRUE (fixture.waitForRunEnd());

    EXPECT_EQ (fixture.resultTexts(), (juce::StringArray { "0:One", "0:Two", "0:Three", finishedLine }));
    ASSERT_EQ (model.examples.size(), 3);
    EXPECT_TRUE (model.isNextAllowed());
    EXPECT_FALSE (fixture.engine.generating);
    EXPECT_EQ (fixture.engine.raised, 1);
    EXPECT_EQ (fixture.engine.lowered, 1);

    // The author is not part of an example, and missing tags become an empty array. Threshold and
    // "loaded" differ by preset, so settings read under the wrong preset would show up here.
    const char* expected[] = {
        R"({"name": "One", "category": "Drums", "tags": ["punch", "glue"], "settings": {"threshold": -1, "loaded": "1"}})",
        R"({"name": "Two", "category": "Mix", "tags": [], "settings": {"threshold": -2, "loaded": "2"}})",
        R"({"name": "Three", "category": "Bus", "tags": [], "settings": {"threshold": -3, "loaded": "3"}})",
    };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (keysOf (model.examples[i]), (juce::StringArray { "name", "category", "tags", "settings" }));
        // The expected text is parsed and written again, so both sides have the same formatting
        // and only content and key order can differ.
        EXPECT_EQ (juce::JSON::toString (model.examples[i], true), juce::JSON::toString (juce::JSON::parse (expected[i]), true));
    }
}

// Each case steps in after the first example. STOP and bad settings end the run at step 2 with
// NEXT refused; EXIT resets everything; BACK and NEXT leave the run going to its normal end.
TEST (DatasetGenerate, WaysARunEnds)
{
    struct Case
    {
        const char* name;
        std::function<void (BuilderFixture&)> during; // after the first example, before the second
        // The full list of result lines at the end. It is empty after EXIT, which also drops the
        // example already made.
        juce::StringArray lines;
        juce::String message;
        bool nextAllowed;
        int step;
    };

    const Case cases[] = {
        { "STOP", [] (BuilderFixture& f) { f.builder->generateModel->requestStop(); },
          { "0:Preset 1", "2:CANCELLED" }, "", false, 2 },
        { "STOP twice, and a stray step", [] (BuilderFixture& f)
          {
              f.builder->generateModel->requestStop();
              // The second request adds no further line, so "2:CANCELLED" is expected once.
              f.builder->generateModel->requestStop();
          },
          { "0:Preset 1", "2:CANCELLED" }, "", false, 2 },
        { "invalid JSON at the second preset", [] (BuilderFixture& f) { f.host.settingsFor["2"] = juce::var(); },
          { "0:Preset 1", "1:Preset 2" }, "NOT A VALID JSON", false, 2 },
        { "a number for settings", [] (BuilderFixture& f) { f.host.settingsFor["2"] = 3; },
          { "0:Preset 1", "1:Preset 2" }, "NOT A VALID JSON", false, 2 },
        { "an array for settings goes through", [] (BuilderFixture& f) { f.host.settingsFor["2"] = juce::JSON::parse ("[1, 2]"); },
          { "0:Preset 1", "0:Preset 2", "0:Preset 3", "0:Preset 4", "0:Preset 5", "0:Preset 6", "0:Preset 7",
            "0:Preset 8", "0:Preset 9", "0:Preset 10", "0:Preset 11", "0:Preset 12", finishedLine }, "", true, 2 },
        { "EXIT", [] (BuilderFixture& f) { f.builder->exit(); }, {}, "", true, 0 },
        { "BACK, then NEXT", [] (BuilderFixture& f)
          {
              // Leaving step 2 does not stop the run, and coming back does not start another. The
              // single raise and the check for double loads below would both fail if it did.
              f.builder->back();
              f.builder->next();
          },
          { "0:Preset 1", "0:Preset 2", "0:Preset 3", "0:Preset 4", "0:Preset 5", "0:Preset 6", "0:Preset 7",
            "0:Preset 8", "0:Preset 9", "0:Preset 10", "0:Preset 11", "0:Preset 12", finishedLine }, "", true, 2 },
        { "BACK twice, then NEXT twice", [] (BuilderFixture& f)
          {
              f.builder->back();
              f.builder->back();
              f.builder->next();
              f.builder->next();
          },
          { "0:Preset 1", "0:Preset 2", "0:Preset 3", "0:Preset 4", "0:Preset 5", "0:Preset 6", "0:Preset 7",
            "0:Preset 8", "0:Preset 9", "0:Preset 10", "0:Preset 11", "0:Preset 12", finishedLine }, "", true, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BuilderFixture fixture (presetListOf (12));
        startRun (fixture);
        // Makes sure the case steps in at the intended moment, with one example made and the next
        // step still queued.
        ASSERT_EQ (fixture.builder->generateModel->examples.size(), 1);
        c.during (fixture);

        // The step the run had posted, and a stray direct call, do nothing
        // to a run that ended.
        ASSERT_TRUE (fixture.waitForRunEnd());
        vqtest::settle();
        fixture.builder->generateModel->generateNextExample();

        EXPECT_EQ (fixture.resultTexts(), c.lines);
        EXPECT_EQ (fixture.builder->generateModel->message, c.message);
        EXPECT_EQ (fixture.builder->generateModel->isNextAllowed(), c.nextAllowed);
        EXPECT_EQ (fixture.builder->step, c.step);
        EXPECT_FALSE (fixture.engine.generating);
        // However the run ended, the generating state was raised once and lowered once; a missing
        // lower would leave the engine marked as generating.
        EXPECT_EQ (fixture.engine.raised, 1);
        EXPECT_EQ (fixture.engine.lowered, 1);

        // Each preset loaded at most once.
        auto loads = fixture.host.loads;
        // adjacent_find sees equal neighbours only, so a copy of the loads is sorted first.
        std::sort (loads.begin(), loads.end());
        EXPECT_EQ (std::adjacent_find (loads.begin(), loads.end()), loads.end());
    }
}

TEST (DatasetGenerate, AFailedRunStartsAgainFromTheFirstPresetAndKeepsItsMessage)
{
    BuilderFixture fixture (presetListOf (12));
    fixture.host.settingsFor["3"] = juce::var();
    startRun (fixture);
    ASSERT_TRUE (fixture.waitForRunEnd());
    EXPECT_EQ (fixture.builder->generateModel->message, "NOT A VALID JSON");

    // Preset 3 gets valid settings again, and the recorded loads are cleared so that the count
    // below covers the second run alone.
    fixture.host.settingsFor.clear();
    fixture.host.loads.clear();
    fixture.builder->back();
    // Entering step 2 again starts a new run here because the earlier one has ended; a run still
    // going would simply continue.
    fixture.builder->next();
    ASSERT_TRUE (fixture.waitForRunEnd());

    EXPECT_EQ (fixture.host.loads.size(), 12u);
    // Twelve examples and the finishing line. The lines of the failed run are gone, while its
    // message outlives the run that succeeds.
    EXPECT_EQ (fixture.resultTexts().size(), 13);
    EXPECT_EQ (fixture.builder->generateModel->message, "NOT A VALID JSON");
    EXPECT_EQ (fixture.engine.raised, 2);
    EXPECT_EQ (fixture.engine.lowered, 2);
}

TEST (DatasetGenerate, ExitAndStartAgainBeforeTheOldStepRuns)
{
    BuilderFixture fixture (presetListOf (12));
    startRun (fixture, "First");

    // The first run's next step is queued; the second run starts before it
    // can run, and only the second run's chain goes on.
    fixture.builder->exit();
    startRun (fixture, "Second");
    ASSERT_TRUE (fixture.waitForRunEnd());
    // Lets the first run's leftover step be delivered as well. If it joined the second run, the
    // loads or the lines counted below would no longer fit.
    vqtest::settle();

    EXPECT_EQ (fixture.resultTexts().size(), 13);
    EXPECT_EQ (fixture.resultTexts()[12], finishedLine);
    EXPECT_EQ (fixture.host.loads.size(), 13u); // "1" of the first run, then all twelve
    EXPECT_EQ (fixture.engine.raised, 2);
    EXPECT_EQ (fixture.engine.lowered, 2);
}

TEST (DatasetGenerate, TheModelGoneBeforeItsNextStep)
{
    auto fixture = std::make_unique<BuilderFixture> (presetListOf (12));
    startRun (*fixture);
    // Destroys the builder and its models while the run's next step is still queued. settle() then
    // lets that step come up, and it must not touch the model that is gone; the test has no
    // expectation beyond getting through this.
    fixture.reset();
    vqtest::settle();
}
