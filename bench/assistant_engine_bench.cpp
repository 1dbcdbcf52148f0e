// The assistant engine's two streams of host settings, in this process (the
// library's code linked in; the benchmark's main thread is the library's
// message thread), signed out, with a host that only counts:
//  - settingsChanged from 1 and 8 host threads while a reader drains the
//    ring as the message thread does (items: calls);
//  - one drain of 256 reported names into the selected user-modifications
//    round (items: names);
//  - the completion of a post answered with 2 rounds and a 20-entry plan,
//    up to the host's applySettings, which it reaches in the same turn of
//    the loop (items: replies).

#include "PrivateHome.h"
#include "libvq/api/ApiConfig.h"
#include "libvq/api/PlanEntry.h"
#include "libvq/api/Round.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/VqAssistantServer.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct CountingHost : public vq::AssistantClient
{
    const char* getSettings() override { return ::strdup (R"({"threshold": -6.5, "ratio": 2, "mode": "glue"})"); }
    void applySettings (const char*, bool) override { ++applied; }
    const char* getPresetList() override { return nullptr; }
    void loadPreset (const char*) override {}
    void visibilityChanged() override {}

    static void freeText (void* text) { ::free (text); }

    std::atomic<long> applied { 0 };
};

// One engine for the whole run, signed out, its services nowhere.
struct Engine
{
    Engine()
    {
        juce::MessageManager::getInstance();
        const vq::ApiConfig config { "http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", "client", "staging" };
        api = vq::VqApi::create (&config, 4);
        server = static_cast<vq::VqAssistantServer*> (vq::VqAssistantServer::create (api, "zstl", "", R"({"type": "object"})", "s",
                                                                                     R"({"threshold": -10})", &CountingHost::freeText,
                                                                                     &host));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // A conversation on the service whose selected round is a local one.
    std::shared_ptr<vq::ClientConversation> conversationOnService()
    {
        auto conversation = std::make_shared<vq::ClientConversation> (*server, "cv-1", "bench", vq::ClientConversation::UserIntent::create,
                                                                      std::vector<juce::String> { "rd-1" },
                                                                      std::vector<std::shared_ptr<vq::ClientRound>>(),
                                                                      juce::Time());
        server->appendConversation (conversation, false, false);
        return conversation;
    }

    PrivateHome home;
    CountingHost host;
    vq::VqApi* api = nullptr;
    vq::VqAssistantServer* server = nullptr;
};

Engine& engine()
{
    static Engine instance;
    return instance;
}

void BM_SettingsChanged (benchmark::State& state)
{
    auto& server = *engine().server;
    static std::atomic<bool> reading { false };
    static std::thread reader;

    if (state.thread_index() == 0)
    {
        // The message thread's part: take what the writers queue.
        reading = true;
        reader = std::thread ([&server]
        {
            while (reading.load())
                server.settingsChangeRing.drain ([] (const char*) {});
        });
    }

    const std::string name = "param-" + std::to_string (state.thread_index());

    for (auto _ : state)
        server.settingsChanged (name.c_str());

    if (state.thread_index() == 0)
    {
        reading = false;
        reader.join();
        server.settingsChangeRing.drain ([] (const char*) {});
        server.settingsChangePending = false;
    }

    state.SetItemsProcessed (state.iterations());
}

void BM_DrainOf256Names (benchmark::State& state)
{
    auto& e = engine();
    auto& server = *e.server;
    const auto conversation = e.conversationOnService();

    std::vector<std::string> names;

    for (int i = 0; i < 256; ++i)
        names.push_back ("parameter_" + std::to_string (i));

    for (auto _ : state)
    {
        state.PauseTiming();

        for (const auto& name : names)
            server.settingsChanged (name.c_str());

        state.ResumeTiming();
        server.settingsChangedExternally();
    }

    if (conversation->localRounds.size() != 1 || conversation->modifiedSettingNames.size() != 256)
        state.SkipWithError ("the names did not reach one round");

    state.SetItemsProcessed (state.iterations() * 256);
}

void BM_PostReplyToApplySettings (benchmark::State& state)
{
    auto& e = engine();
    const auto conversation = e.conversationOnService();

    vq::Plan plan;

    for (int i = 0; i < 20; ++i)
        plan.push_back (std::make_shared<vq::PlanEntry> (vq::PlanEntry { "section " + juce::String (i), "Set the parameters of step " + juce::String (i),
                                                                         { "threshold", "ratio", "attack" } }));

    const std::optional<vq::Plan> replyPlan (plan);

    auto settings = juce::JSON::parse (R"({"threshold": -18.5, "ratio": 4, "attack": 12, "release": 180, "mode": "glue", "mix": 0.8})");
    long reply = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        conversation->roundIds.assign (1, "rd-1");
        conversation->pushLocalAssistantRound ("glue the drums");
        ++reply;

        auto user = std::make_shared<vq::Round>();
        user->id = "u-" + juce::String (reply);
        user->role = "user";
        user->settings = settings;
        user->description = "*user modifications:*\ngain";

        auto answer = std::make_shared<vq::Round>();
        answer->id = "a-" + juce::String (reply);
        answer->role = "assistant";
        answer->settings = settings;
        answer->description = "Gentle glue.";
        answer->orchestratorModelId = 1;
        answer->workerModelId = 2;

        const std::vector<std::shared_ptr<vq::Round>> rounds { user, answer };
        const auto appliedBefore = e.host.applied.load();
        state.ResumeTiming();

        conversation->receivePostedRounds (rounds, replyPlan, vq::AssistantServer::Medium, std::nullopt);

        if (e.host.applied.load() != appliedBefore + 1)
        {
            state.SkipWithError ("the answer did not reach the host in the completion's turn");
            break;
        }
    }

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_SettingsChanged)->Threads (1)->Threads (8)->UseRealTime();
BENCHMARK (BM_DrainOf256Names);
BENCHMARK (BM_PostReplyToApplySettings);
