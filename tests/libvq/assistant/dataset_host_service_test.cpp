#include "libvq/assistant/DatasetEngineFixture.h"
#include "libvq/DatasetTestSupport.h"

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

// The dataset builder inside the engine, over the real plug-in behind the
// test host's client: presets loaded by the plug-in, settings read back
// through the engine's bridges, the examples uploaded to the fake service.
namespace
{
using assistanttest::engine;

constexpr int presetCount = datasettest::PluginEngineTest<testsupport::ProcessorClient>::presetCount;

// The plug-in as the host, with a hook to spoil the settings text it gives
// after chosen loads, and a count of loads per id.
class PluginHost : public testsupport::ProcessorClient
{
public:
    using ProcessorClient::ProcessorClient;

    const char* getSettings() override
    {
        if (const auto it = spoiledAfter.find (lastLoaded); it != spoiledAfter.end())
            return testsupport::makeHostText (it->second);

        return ProcessorClient::getSettings();
    }

    void loadPreset (const char* id) override
    {
        lastLoaded = id != nullptr ? id : "";
        ++loads[lastLoaded];
        ProcessorClient::loadPreset (id);
    }

    void applySettings (const char* json, bool newConversation) override
    {
        ++applies;
        ProcessorClient::applySettings (json, newConversation);
    }

    std::map<std::string, std::string> spoiledAfter;
    std::atomic<int> applies { 0 };
    std::map<std::string, int> loads;
    std::string lastLoaded;
};

class DatasetHost : public datasettest::PluginEngineTest<PluginHost>
{
public:
    // A new engine over the same plug-in, no loads counted yet.
    void makeServer()
    {
        PluginEngineTest::makeServer();
        host->loads.clear();
    }

    vq::DatasetGenerateModel& generation() { return *builder().generateModel; }

    // NEXT with every preset, then only the first `count` rows chosen, a
    // name and NEXT: the run starts.
    void startRun (int count)
    {
        builder().next();

        for (size_t i = (size_t) count; i < builder().contentModel->presets.size(); ++i)
            builder().contentModel->selectPreset (*builder().contentModel->presets[i], false, false);

        builder().infoModel->name = "Plug-in presets";
        builder().next();
    }

    bool waitForRunEnd() { return vqtest::pumpUntil ([this] { return ! generation().generating; }, 30000); }

    juce::StringArray lines() const
    {
        juce::StringArray texts;

        for (const auto& [result, text] : engine (server).datasetBuilder.generateModel->results)
            texts.add (juce::String ((int) result) + ":" + text);

        return texts;
    }

    static int indexOf (const vq::Preset& preset)
    {
        return preset.name.fromFirstOccurrenceOf ("Preset ", false, false).getIntValue();
    }
};

// Two settings objects alike: the same keys, the numbers equal within what
// a parameter's round trip through its normalised value keeps.
::testing::AssertionResult sameSettings (const juce::var& expected, const juce::var& actual)
{
    auto* a = expected.getDynamicObject();
    auto* b = actual.getDynamicObject();

    if (a == nullptr || b == nullptr || a->getProperties().size() != b->getProperties().size())
        return ::testing::AssertionFailure() << juce::JSON::toString (expected, true) << " vs " << juce::JSON::toString (actual, true);

    for (const auto& property : a->getProperties())
    {
        const auto other = b->getProperty (property.name);
        const auto alike = property.value.isDouble() || property.value.isInt()
                               ? std::abs ((double) property.value - (double) other) < 1.0e-3
                               : property.value == other;

        if (! alike)
            return ::testing::AssertionFailure() << property.name.toString() << ": " << property.value.toString() << " vs " << other.toString();
    }

    return ::testing::AssertionSuccess();
}

// The keys of each example as Python reads them, in the order sent.
juce::String exampleKeysByPython (const juce::String& body)
{
    const auto output = vqtest::runToEnd ({ CORVELL_TEST_PYTHON3, "-c",
                                            "import json, sys\n"
                                            "examples = json.loads(sys.argv[1], object_pairs_hook=lambda pairs: pairs)\n"
                                            "print(json.dumps([[key for key, _ in example] for example in examples]))\n",
                                            body });
    return output.value_or ("python3 failed").trim();
}
} // namespace

TEST_F (DatasetHost, ThreePresetsMakeThreeExamplesOfTheirOwnSettingsAndGoUp)
{
    startRun (3);
    EXPECT_TRUE (engine (server).generatingDataset);
    ASSERT_TRUE (waitForRunEnd());
    EXPECT_FALSE (engine (server).generatingDataset);

    ASSERT_EQ (lines().size(), 4);
    EXPECT_EQ (lines()[3], "3:ALL EXAMPLES GENERATED SUCCESSFULLY");
    ASSERT_EQ (generation().examples.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto& preset = *generation().presets[(size_t) i];
        const auto example = generation().examples[i];
        const auto index = indexOf (preset);

        EXPECT_EQ (lines()[i], "0:" + preset.name);
        EXPECT_EQ (example["name"].toString(), preset.name);
        EXPECT_EQ (example["category"].toString(), index % 2 == 0 ? "Drums" : "Mix");
        EXPECT_NEAR ((double) example["settings"]["gainDB"], datasettest::presetGainDb (index), 1.0e-3) << preset.name;

        // The tags as the plug-in lists them: a list, empty without any.
        ASSERT_TRUE (example["tags"].isArray());
        EXPECT_EQ (example["tags"].size(), index % 3 == 0 ? 2 : 0);
    }

    // Each preset loaded once, on the plug-in's message thread.
    EXPECT_EQ (host->loads.size(), 3u);

    builder().next();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return ! builder().uploadModel->uploading; }, 20000));
    EXPECT_EQ (builder().uploadModel->datasetId, "ds-1");

    const auto requests = service.requests();
    const auto put = std::find_if (requests.begin(), requests.end(), [] (const juce::var& r) { return r["method"].toString() == "PUT"; });
    ASSERT_NE (put, requests.end());
    EXPECT_EQ (exampleKeysByPython ((*put)["body"].toString()),
               R"([["name", "category", "tags", "settings"], ["name", "category", "tags", "settings"], ["name", "category", "tags", "settings"]])");
    EXPECT_FALSE ((*put)["headers"].hasProperty ("Authorization"));

    const auto post = std::find_if (requests.begin(), requests.end(), [] (const juce::var& r) { return r["method"].toString() == "POST"
                                                                                                   && r["path"].toString() == "/products/zstl/datasets"; });
    ASSERT_NE (post, requests.end());
    EXPECT_EQ ((*post)["body_json"]["schemaHash"].toString(), engine (server).schemaHash);
    EXPECT_EQ (juce::JSON::toString ((*post)["body_json"]["schema"], true), juce::JSON::toString (engine (server).schema, true));
}

TEST_F (DatasetHost, WaysARunEnds)
{
    struct Case
    {
        const char* name;
        std::function<void (DatasetHost&)> during; // after the first example
        juce::StringArray closing;                 // the lines after the first
        int step;
        bool nextAllowed;
    };

    const Case cases[] = {
        { "STOP", [] (DatasetHost& t) { t.generation().requestStop(); }, { "2:CANCELLED" }, 2, false },
        { "EXIT", [] (DatasetHost& t) { t.builder().exit(); }, {}, 0, true },
        { "BACK and NEXT", [] (DatasetHost& t)
          {
              t.builder().back();
              t.builder().next();
          },
          { "0:", "0:", "0:", "0:", "0:", "0:", "0:", "0:", "0:", "0:", "0:", "3:ALL EXAMPLES GENERATED SUCCESSFULLY" }, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeServer();
        startRun (presetCount);
        ASSERT_EQ (generation().examples.size(), 1);
        c.during (*this);

        ASSERT_TRUE (waitForRunEnd());
        vqtest::settle();

        // The lines after the first; a success or failure line names its
        // preset, which the case leaves out.
        auto all = lines();

        if (c.step == 0)
        {
            EXPECT_TRUE (all.isEmpty());
            EXPECT_TRUE (generation().presets.empty());
        }
        else
        {
            ASSERT_FALSE (all.isEmpty());
            all.remove (0);

            for (auto& line : all)
                if (! line.startsWith ("2:") && ! line.startsWith ("3:"))
                    line = line.substring (0, 2);

            EXPECT_EQ (all, c.closing);
        }

        EXPECT_EQ (builder().step, c.step);
        EXPECT_EQ (generation().isNextAllowed(), c.nextAllowed);
        EXPECT_FALSE (engine (server).generatingDataset);

        for (const auto& [id, count] : host->loads)
            EXPECT_EQ (count, 1) << id;
    }

    EXPECT_EQ (generation().message, "");
}

// The run loads preset after preset in the plug-in; however it ends, the
// plug-in plays again what the user had, set through applySettings as the
// engine sets every sound, and the chat still stands on what it plays.
TEST_F (DatasetHost, TheHostGetsBackItsSettingsHoweverARunEnds)
{
    struct Case
    {
        const char* name;
        std::function<void (DatasetHost&)> end; // after the first example
    };

    const Case cases[] = {
        { "DONE", [] (DatasetHost& t)
          {
              ASSERT_TRUE (t.waitForRunEnd());
              t.builder().next();
              ASSERT_TRUE (vqtest::pumpUntil ([&t] { return ! t.builder().uploadModel->uploading; }, 20000));
              t.builder().next();
              EXPECT_EQ (t.builder().step, 0);
          } },
        { "EXIT in mid-run", [] (DatasetHost& t) { t.builder().exit(); } },
        { "a reset in mid-run", [] (DatasetHost& t) { t.generation().reset(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeServer();
        auto& assistant = engine (server);
        const auto drained = [&assistant] { return ! assistant.dropNextSettingsDrain && ! assistant.settingsChangePending.load(); };

        // The user's own sound: a gain none of the presets has.
        auto* gain = processor->findParameter ("gainDB");
        gain->setValueNotifyingHost (gain->convertTo0to1 (7.5f));
        ASSERT_TRUE (vqtest::pumpUntil (drained, 20000));

        const auto before = assistant.hostGetSettings();
        const auto conversation = assistant.selectedConversation;
        const auto selectedRound = conversation->selectedRoundId;
        const auto rounds = conversation->localRounds.size();

        startRun (presetCount);
        ASSERT_EQ (generation().examples.size(), 1);
        ASSERT_FALSE (sameSettings (before, assistant.hostGetSettings())) << "the first preset plays";
        const auto appliesBefore = host->applies.load();

        c.end (*this);
        ASSERT_TRUE (waitForRunEnd());
        ASSERT_TRUE (vqtest::pumpUntil (drained, 20000));

        EXPECT_TRUE (sameSettings (before, assistant.hostGetSettings()));
        EXPECT_EQ (host->applies.load(), appliesBefore + 1);
        EXPECT_EQ (assistant.selectedConversation, conversation);
        EXPECT_EQ (conversation->selectedRoundId, selectedRound);
        EXPECT_EQ (conversation->localRounds.size(), rounds);
    }
}

TEST_F (DatasetHost, InvalidSettingsNameThePresetAndEndTheRun)
{
    // The second row's preset answers with half a JSON text.
    const auto second = builder().contentModel->presets[1]->id.toStdString();
    host->spoiledAfter[second] = "{\"gainDB\": ";
    startRun (presetCount);
    ASSERT_TRUE (waitForRunEnd());

    EXPECT_EQ (lines(), (juce::StringArray { "0:" + builder().contentModel->presets[0]->name, "1:" + builder().contentModel->presets[1]->name }));
    EXPECT_EQ (generation().message, "NOT A VALID JSON");
    EXPECT_FALSE (generation().isNextAllowed());
    EXPECT_FALSE (engine (server).generatingDataset);
}

// The plug-in reports every parameter its preset loads change; none of
// that is the user's doing, during the run or right after it. A change the
// user makes afterwards is recorded as ever.
TEST_F (DatasetHost, PresetLoadsAreNoUserModifications)
{
    auto& assistant = engine (server);
    assistant.post ("glue");
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return assistant.busy.empty() && assistant.fetchingRoundIds.empty()
                                                  && ! assistant.selectedConversation->roundIds.empty(); }, 20000));
    const auto conversation = assistant.selectedConversation;
    const auto userRounds = [&conversation]
    {
        int count = 0;

        for (const auto& round : conversation->localRounds)
            if (round->description.startsWith ("*user modifications:*"))
                ++count;

        return count;
    };

    startRun (presetCount);
    ASSERT_TRUE (waitForRunEnd());

    // The first drain after the run has come and gone.
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return ! assistant.dropNextSettingsDrain && ! assistant.settingsChangePending.load(); }, 20000));
    EXPECT_EQ (userRounds(), 0);
    EXPECT_EQ (assistant.selectedConversation, conversation);

    auto* gain = processor->findParameter ("gainDB");
    gain->setValueNotifyingHost (gain->convertTo0to1 (30.0f));
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return userRounds() == 1; }, 20000));
    EXPECT_TRUE (conversation->localRounds.back()->description.endsWith ("\ngainDB"));

    // A host that reports a load's changes late, after the run but before
    // the first drain: that drain drops them; the next one records again.
    const auto& recorded = conversation->localRounds.back()->description;
    assistant.setGeneratingDataset (true);
    assistant.setGeneratingDataset (false);
    server->settingsChanged ("late");
    assistant.drainSettingsChanges();
    EXPECT_FALSE (recorded.contains ("late"));
    server->settingsChanged ("mix");
    assistant.drainSettingsChanges();
    EXPECT_TRUE (recorded.endsWith ("\ngainDB\nmix")) << recorded;
}

TEST_F (DatasetHost, NoNewConversationStartsDuringARun)
{
    auto& assistant = engine (server);
    const auto before = assistant.conversations;

    startRun (presetCount);
    ASSERT_TRUE (generation().generating);

    // The host's, on its thread's turn, and the window's.
    server->startNewConversation ("From the host");
    assistant.startNewConversation (true, {}, {}, true);
    EXPECT_EQ (assistant.conversations, before);

    ASSERT_TRUE (waitForRunEnd());
    vqtest::settle();
    EXPECT_EQ (assistant.conversations, before);

    // After the run they start again.
    server->startNewConversation ("From the host");
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return assistant.conversations.size() == before.size() + 1; }, 20000));
}

// The last conversation deleted during a run leaves none; the conversation
// the run kept from starting starts when it ends.
TEST_F (DatasetHost, TheLastConversationDeletedDuringARunComesBackWhenItEnds)
{
    auto& assistant = engine (server);
    startRun (3);

    while (! assistant.conversations.empty())
        assistant.deleteConversation (assistant.conversations.front());

    EXPECT_EQ (assistant.selectedConversation, nullptr);
    ASSERT_TRUE (waitForRunEnd());
    ASSERT_EQ (assistant.conversations.size(), 1u);
    EXPECT_EQ (assistant.selectedConversation, assistant.conversations.front());
}

// From another thread (the library's own, in a host that loads the built
// library) the load runs on the plug-in's message thread, and the call
// returns once it is done: the settings read right after are the preset's.
TEST_F (DatasetHost, TheTestHostLoadsOnThePluginsThreadAndReturnsWhenDone)
{
    const auto& preset = *builder().contentModel->presets[5];
    std::atomic<bool> returned { false };
    float gainAtReturn = -1.0f;

    std::thread caller ([&]
    {
        host->loadPreset (preset.id.toRawUTF8());
        auto* gain = processor->findParameter ("gainDB");
        gainAtReturn = gain->convertFrom0to1 (gain->getValue());
        returned = true;
    });

    const bool done = vqtest::pumpUntil ([&] { return returned.load(); }, 20000);
    caller.join();
    ASSERT_TRUE (done);
    EXPECT_NEAR (gainAtReturn, datasettest::presetGainDb (indexOf (preset)), 1.0e-3);
}

// Through the engine's own bridge: without a client, without a text, or
// with a text that is no list, the builder lists nothing, and the table
// still hears of the reading in full.
TEST (DatasetHostList, NoClientNoTextOrNoListGiveAnEmptyList)
{
    struct Case
    {
        const char* name;
        bool withClient;
        std::optional<std::string> text;
    };

    const Case cases[] = {
        { "no client", false, std::nullopt },
        { "a null text", true, std::nullopt },
        { "an invalid text", true, std::string ("[{\"id\": ") },
        { "an object", true, std::string ("{\"id\": \"1\"}") },
    };

    auto api = assistanttest::makeApi();
    ASSERT_NE (api, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::RecordingClient client;
        client.setPresetListText (c.text);
        auto server = assistanttest::makeServer (api.get(), c.withClient ? &client : nullptr);
        auto& builder = engine (server).datasetBuilder;

        // The reading is posted: it has not run when creation returns.
        vqtest::ContentNotices notices (*builder.contentModel);
        ASSERT_TRUE (vqtest::pumpUntil ([&] { return notices.notices == "LSOS"; }, 10000)) << notices.notices;
        EXPECT_TRUE (builder.contentModel->presets.empty());
        EXPECT_FALSE (builder.contentModel->isNextAllowed());
        EXPECT_EQ (client.count ("getPresetList"), c.withClient ? 1u : 0u);
    }

    EXPECT_EQ (testsupport::outstandingHostTexts(), 0u);
}
