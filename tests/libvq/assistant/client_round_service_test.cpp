/*
 * Drives client rounds through PATCH requests and checks what the round, its listener and the
 * server's busy set show at each stage. A test calls createServer() first, because roundOnService
 * dereferences the server, then calls generateDescription and pumps messages until
 * generatingDescription is false again. That wait works because the flag is already set when
 * generateDescription returns. RoundNotices keeps a snapshot per notification, so the order of
 * changes can be checked afterwards. The last two tests send no description request: one looks up
 * model names in the cache, the other maps texts to roles.
 */
#include "libvq/assistant/AssistantEngineTestSupport.h"
#include "libvq/api/Model.h"
#include "libvq/api/ModelCache.h"

// The client round's description requests against the fake assistant
// service, its model names and its role texts.
namespace
{
using vqtest::AssistantEngine;
using vqtest::members;
using vqtest::pumpUntil;

// Copies the round's fields at each call, because the round goes on changing and a later look at
// it would show only the final state.
struct RoundNotices : public vq::ClientRound::Listener
{
    void roundChanged (vq::ClientRound& round) override
    {
        // An unset busy is tested first, since calling an empty std::function throws; such a
        // snapshot records false.
        states.push_back ({ round.generatingDescription, round.description, round.error, busy && busy() });
    }

    struct State
    {
        bool generating;
        juce::String description, error;
        bool busy;
    };

    std::function<bool()> busy;

    std::vector<State> states;
};

class ClientRounds : public AssistantEngine
{
protected:
    // The id becomes the last part of the request path, so a test giving "r-two" looks for
    // "/rounds/r-two" in the service's log.
    std::shared_ptr<vq::ClientRound> roundOnService (const juce::String& id)
    {
        return std::make_shared<vq::ClientRound> (*server, id, juce::String(), vq::ClientRound::Role::assistant, "p",
                                                  members ({ { "x", 1 } }), juce::String(), vq::ClientRound::ModelInfo(),
                                                  std::nullopt);
    }
};

TEST_F (ClientRounds, TwoRequestsInARowEachSendAndTheFirstReplyEndsTheBusyState)
{
    createServer();
    const auto round = roundOnService ("r-two");
    RoundNotices notices;
    notices.busy = [&] { return server->isBusy (round.get()); };
    round->addListener (&notices);

    round->generateDescription (vq::AssistantServer::Medium, std::nullopt);
    round->generateDescription (vq::AssistantServer::High, 3);
    EXPECT_TRUE (server->isBusy (round.get()));
    ASSERT_TRUE (waitForRequests ("PATCH", "/rounds/r-two", 2));
    ASSERT_TRUE (pumpUntil ([&] { return notices.states.size() >= 6; }, 20000));
    // The wait above ends at six or more snapshots; settling first gives a surplus seventh the
    // chance to arrive and fail the exact count below.
    vqtest::settle();
    // notices is declared after round and so is destroyed before it; the round must not keep a
    // pointer to it by then.
    round->removeListener (&notices);

    // Cleared error, generating, cleared error again; the first reply's
    // description, then the end of generating and of the busy state; the
    // second reply's description alone.
    ASSERT_EQ (notices.states.size(), 6u);
    EXPECT_TRUE (notices.states[1].generating);
    EXPECT_TRUE (notices.states[2].busy);
    EXPECT_TRUE (notices.states[3].generating && notices.states[3].description.isNotEmpty());
    EXPECT_FALSE (notices.states[4].generating);
    EXPECT_FALSE (notices.states[5].generating);
    EXPECT_FALSE (notices.states[5].busy) << "the first reply ended it, although the second request was still running";
    EXPECT_TRUE (round->description.isNotEmpty());

    // The pool may send them in either order.
    juce::StringArray bodies;

    for (const auto& patch : requestsTo ("PATCH", "/rounds/r-two"))
        bodies.add (patch["body"].toString().removeCharacters (" \n"));

    // Sorting makes the comparison independent of arrival order: the two texts first differ at "h"
    // and "m", so the high request comes first.
    bodies.sort (false);
    EXPECT_EQ (bodies, (juce::StringArray { R"({"verbosity":"high","descriptionModelId":3})", R"({"verbosity":"medium"})" }));
}

TEST_F (ClientRounds, AVerbosityOutsideTheThreeSendsAnEmptyObject)
{
    createServer();
    const auto round = roundOnService ("r-seven");
    // The cast gives a value for which no verbosity text is sent, and std::nullopt leaves out the
    // model id, so neither key remains in the body.
    round->generateDescription ((vq::AssistantServer::Verbosity) 7, std::nullopt);
    ASSERT_TRUE (pumpUntil ([&] { return ! round->generatingDescription; }, 20000));
    EXPECT_EQ (requestsTo ("PATCH", "/rounds/r-seven")[0]["body"].toString().removeCharacters (" \n"), "{}");
}

TEST_F (ClientRounds, AFailedRequestKeepsTheDescriptionAndAnEmptyOneIsTaken)
{
    createServer();
    const auto round = roundOnService ("r-f");
    round->description = "before";
    service.setRoute ("PATCH /rounds/r-f", members ({ { "status", 500 }, { "json", members ({ { "errorMessage", "No" } }) } }));
    round->generateDescription (vq::AssistantServer::Low, std::nullopt);
    ASSERT_TRUE (pumpUntil ([&] { return ! round->generatingDescription; }, 20000));
    EXPECT_EQ (round->description, "before");
    EXPECT_FALSE (round->error.isEmpty());
    EXPECT_FALSE (server->isBusy (round.get()));

    // A successful reply with an empty description is an answer like any other: it replaces
    // "before", where the failed reply left it standing.
    service.setRoute ("PATCH /rounds/r-f", members ({ { "json", members ({ { "round", members ({ { "id", "r-f" }, { "description", "" } }) } }) } }));
    round->generateDescription (vq::AssistantServer::Low, std::nullopt);
    EXPECT_TRUE (round->error.isEmpty()) << "cleared at once";
    ASSERT_TRUE (pumpUntil ([&] { return ! round->generatingDescription; }, 20000));
    EXPECT_EQ (round->description, "");
}

TEST_F (ClientRounds, ARoundDestroyedInFlightLeavesTheBusySetAndItsReplyChangesNothing)
{
    createServer();
    // The delay of 0.3 seconds keeps the reply away until the round has been destroyed.
    service.setRoute ("PATCH /rounds/r-gone", members ({ { "service", "assistant" }, { "delay", 0.3 } }));
    auto round = roundOnService ("r-gone");
    RoundNotices notices;
    round->addListener (&notices);

    int activity = 0;
    struct Activity : vq::VqAssistantServer::Listener
    {
        int& count;
        explicit Activity (int& c) : count (c) {}
        void assistantActivityChanged() override { ++count; }
    } activityListener (activity);
    server->addListener (&activityListener);

    round->generateDescription (vq::AssistantServer::Medium, std::nullopt);
    EXPECT_EQ (activity, 1);
    const auto noticesBefore = notices.states.size();
    // This has to be the last strong reference. If the running request held one too, the round
    // would live on and activity would stay at 1.
    round.reset();
    EXPECT_EQ (activity, 2) << "left the busy set at once";
    EXPECT_TRUE (server->busy.empty());

    ASSERT_TRUE (waitForRequests ("PATCH", "/rounds/r-gone", 1));
    // The condition is never true, so this pumps for the full 600 ms, twice the reply's delay, and
    // a late notification would be counted.
    pumpUntil ([] { return false; }, 600);
    EXPECT_EQ (notices.states.size(), noticesBefore);
    EXPECT_EQ (activity, 2);
    server->removeListener (&activityListener);
}

TEST_F (ClientRounds, ModelNamesComeFromTheCacheOnly)
{
    createServer();

    const auto model = [] (int id, const char* name)
    {
        auto m = std::make_shared<vq::Model>();
        m->id = id;
        m->name = name;
        return m;
    };

    // The name shown is what follows the last slash: "a/b/c" gives "c", and "whole", without a
    // slash, stays as it is.
    api->modelCache->storeObjects ({ model (41, "org/model"), model (42, "a/b/c"), model (43, "whole") });

    vq::Round record;
    record.orchestratorModelId = 41;
    record.workerModelId = 42;
    record.descriptionModelId = 43;
    auto names = vq::modelInfoFromApiRound (*api, record);
    EXPECT_EQ (names.orchestratorModelName, "model");
    EXPECT_EQ (names.workerModelName, "c");
    EXPECT_EQ (names.descriptionModelName, "whole");

    // An id missing from the cache and an id not set at all both end in an empty name, not in the
    // name left from the call before.
    record.orchestratorModelId = 999;
    record.workerModelId.reset();
    names = vq::modelInfoFromApiRound (*api, record);
    EXPECT_EQ (names.orchestratorModelName, "");
    EXPECT_EQ (names.workerModelName, "");
    vqtest::settle();
    EXPECT_TRUE (requestsTo ("GET", "/models/").isEmpty()) << "an uncached id is not fetched";
}

TEST(ClientRoundRoles, RoleTexts)
{
    using Role = vq::ClientRound::Role;
    // The match is exact, including case: "Assistant" falls back to system just as an empty or
    // unknown text does.
    const std::pair<const char*, Role> cases[] = {
        { "system", Role::system }, { "user", Role::user }, { "assistant", Role::assistant },
        { "", Role::system }, { "Assistant", Role::system }, { "unkown", Role::system },
    };

    for (const auto& [text, role] : cases)
        EXPECT_EQ (vq::ClientRound::roleFromText (text), role) << text;
}
} // namespace
