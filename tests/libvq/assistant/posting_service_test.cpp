/*
 * Drives the engine from `post` to the fake service and back: a test creates the server, sets the
 * service's replies where it needs special ones, posts a prompt and runs the message loop until a
 * request is recorded or the engine falls idle. It then compares the recorded request, the rounds
 * held by the conversation and the order of the notices. Request counts run from the start of a
 * test, so a second post is awaited as number 2. A conversation without an id takes two requests
 * for its first prompt, one to create it and one to post the rounds.
 */
#include "libvq/assistant/AssistantEngineTestSupport.h"

// Prompts posted through the engine against the fake assistant service:
// what reaches the service (read back by Python's json with its key order)
// and the order in which the engine and its conversation tell of it.
namespace
{
using vqtest::AssistantEngine;
using vqtest::members;
using vqtest::Notices;
using vqtest::pumpUntil;
using vqtest::settle;

// Adds one recorder to the engine fixture. The same object listens to both the server and a
// conversation, so their events land in a single list and their order relative to each other can
// be checked.
class Posting : public AssistantEngine
{
protected:
    // The selected conversation, listened to by `notices`.
    std::shared_ptr<vq::ClientConversation> selected()
    {
        auto conversation = server->selectedConversation;
        conversation->addListener (&notices);
        return conversation;
    }

    void listen() { server->addListener (&notices); }

    // Takes the recorder off before the base class tears down. `notices` belongs to this derived
    // class and is destroyed before the base's members, so a server or conversation still holding
    // it would point at a dead listener. The null check covers a test that has already let the
    // server go.
    void TearDown() override
    {
        if (server != nullptr)
        {
            server->removeListener (&notices);

            for (const auto& c : server->conversations)
                c->removeListener (&notices);
        }

        AssistantEngine::TearDown();
    }

    // Returns the whole record of the latest matching request, with its path, raw text, parsed
    // JSON and key order, not just the body. The path may be a fragment: "/conversations/" finds
    // "/conversations/<id>/rounds". Without a match the result is a void var, whose properties
    // read as void, so a comparison fails instead of crashing.
    juce::var lastBodyOf (const juce::String& method, const juce::String& path)
    {
        const auto found = requestsTo (method, path);
        return found.isEmpty() ? juce::var() : found.getLast();
    }

    Notices notices;
};

TEST_F (Posting, TheFirstPromptCreatesTheConversationWithTheSettingsOfTheMomentOfSending)
{
    createServer();
    const auto conversation = server->selectedConversation;
    EXPECT_EQ (conversation->localRounds.front()->description, vq::VqAssistantServer::WelcomeTextModify);

    // The host moves on after the conversation was started; the creation
    // carries what it plays when the prompt goes.
    host.setSettings (members ({ { "threshold", -30.5 } }));
    server->post ("glue the drums");
    // The trailing slash matters: the creation goes to "/products/zstl/conversations" and does not
    // match. A match here means the creation has been answered, because the path of this second
    // request holds the new id.
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());

    const auto create = lastBodyOf ("POST", "/products/zstl/conversations");
    // The whole list is compared, so an extra, missing or moved key fails. A conversation without
    // a name leaves `name` out altogether.
    EXPECT_EQ (texts (create["body_keys"]),
               (juce::StringArray { "productId", "schema", "schemaHash", "systemMessage", "prompt", "settings", "welcomeMessage" }));
    // The service gets a different text from the one shown locally: the local round above holds
    // `WelcomeTextModify`, the body holds `WelcomeText`.
    EXPECT_EQ (create["body_json"]["welcomeMessage"].toString(), vq::VqAssistantServer::WelcomeText);
    EXPECT_EQ ((double) create["body_json"]["settings"]["threshold"], -30.5);
    EXPECT_EQ (create["body_json"]["schemaHash"].toString(), server->schemaHash);
    EXPECT_EQ (create["body_json"]["prompt"].toString(), "glue the drums");

    // Created, then posted: the system round, the user's prompt answered.
    EXPECT_TRUE (conversation->id.startsWith ("cv-"));
    // Stops the test if the count is wrong, as the lines below read the last id. The same
    // conversation object goes from local rounds to service rounds; it is not replaced.
    ASSERT_EQ (conversation->roundIds.size(), 2u);
    EXPECT_TRUE (conversation->localRounds.empty());
    EXPECT_EQ (conversation->selectedRoundId, conversation->roundIds.back());
    EXPECT_EQ (server->getRound (conversation->roundIds.back(), false)->role, vq::ClientRound::Role::assistant);

    // A conversation the host names sends its name, between the system
    // message and the prompt.
    server->startNewConversation ("Drum bus");
    settle();
    ASSERT_EQ (server->selectedConversation->name, "Drum bus");
    server->post ("more air");
    // Two, because the first conversation's creation is still in the record.
    ASSERT_TRUE (waitForRequests ("POST", "/products/zstl/conversations", 2));
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_EQ (texts (lastBodyOf ("POST", "/products/zstl/conversations")["body_keys"]),
               (juce::StringArray { "productId", "schema", "schemaHash", "systemMessage", "name", "prompt", "settings", "welcomeMessage" }));
}

TEST_F (Posting, APostSendsTheLocalRoundsAfterTheLastServiceRoundAndNoVerbosity)
{
    createServer();
    // Set to a value so that the key appears in the body checked below.
    server->orchestratorModelId = 5;
    server->post ("first");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());

    const auto conversation = server->selectedConversation;
    // Copied before the second post, since the last id moves on once the new answer is stored.
    const auto parent = conversation->roundIds.back();
    server->post ("second");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 2));

    const auto request = lastBodyOf ("POST", "/conversations/");
    EXPECT_EQ (request["path"].toString(), "/conversations/" + conversation->id + "/rounds");
    // The exact list also proves that `verbosity` is absent from the post.
    EXPECT_EQ (texts (request["body_keys"]), (juce::StringArray { "parentRoundId", "rounds", "orchestratorModelId" }));
    EXPECT_EQ (request["body_json"]["parentRoundId"].toString(), parent);
    EXPECT_EQ ((int) request["body_json"]["orchestratorModelId"], 5);

    const auto* rounds = request["body_json"]["rounds"].getArray();
    ASSERT_NE (rounds, nullptr);
    // A prompt makes one local round, not a user round and an answer: the placeholder has the
    // assistant role and carries the user's prompt itself.
    ASSERT_EQ (rounds->size(), 1);
    const auto placeholder = rounds->getFirst();
    EXPECT_EQ (placeholder["role"].toString(), "assistant");
    EXPECT_EQ (placeholder["prompt"].toString(), "second");
    EXPECT_EQ (placeholder["description"].toString(), "*generating settings");
    // The parent is named once, beside the rounds; inside the placeholder it stays empty.
    EXPECT_EQ (placeholder["parentRoundId"].toString(), "");
    // Checked in the raw text because a parsed var reads the same for a null value and for a
    // missing key. Blanks are stripped so that the spacing of the JSON does not matter.
    EXPECT_TRUE (request["body"].toString().removeCharacters (" \n").contains (R"("settings":null)"));
    ASSERT_TRUE (pumpUntilIdle());

    // The answers' descriptions were asked for with the verbosity alone.
    const auto patches = requestsTo ("PATCH", "/rounds/");
    // One for each of the two answers.
    ASSERT_EQ (patches.size(), 2);
    EXPECT_EQ (texts (patches.getLast()["body_keys"]), juce::StringArray { "verbosity" });
    EXPECT_EQ (patches.getLast()["body_json"]["verbosity"].toString(), "high") << "no key in the settings file reads as High";
}

TEST_F (Posting, ASuccessfulPostAsksForTheDescriptionBeforeItSelectsTheAnswerAndTellsOfActivityLast)
{
    createServer();
    server->post ("first");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());
    // Drops what the first answer applied, so that the count below belongs to the second post
    // alone.
    host.forgetApplied();

    const auto conversation = selected();
    listen();

    bool describingWhenSelected = false;
    // The state has to be read inside the callback. Once the loop has run on, the description may
    // have arrived and the round may no longer be busy.
    notices.onSelectedRound = [&] (vq::ClientConversation& c)
    {
        const auto round = server->getRound (c.selectedRoundId, false);
        describingWhenSelected = round->generatingDescription && server->isBusy (round.get());
    };

    server->post ("second");
    // No message loop has run since the post, so both events come from within the call itself.
    EXPECT_EQ (notices.events, (juce::StringArray { "rounds", "activity" })) << "the placeholder, then busy";
    notices.events.clear();

    // The placeholder's disappearance marks the moment the reply was taken in. Waiting for idle
    // instead would also let in the description's events.
    ASSERT_TRUE (pumpUntil ([&] { return conversation->localRounds.empty(); }, 20000));
    EXPECT_TRUE (describingWhenSelected);
    // (The description's own reply may follow in the same turn of the loop.)
    juce::StringArray fromTheReply;

    // Takes at most the first four events. With five, the fifth is left to the description's
    // reply; with three, the comparison fails without reading past the end.
    for (int i = 0; i < juce::jmin (4, notices.events.size()); ++i)
        fromTheReply.add (notices.events[i]);

    // The first activity comes before the selection, when the answer is already being described;
    // the last one closes the post.
    EXPECT_EQ (fromTheReply, (juce::StringArray { "activity", "selected round", "rounds", "activity" }))
        << notices.events.joinIntoString (", ");

    // The answer reached the host in the same turn.
    const auto applied = host.appliedSoFar();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_FALSE (applied[0].newConversation);
    // The fake service returns the length of the prompt: "second" has 6 letters, while a leftover
    // from "first" would give 5.
    EXPECT_EQ ((int) applied[0].settings["prompt_length"], 6);
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_TRUE (server->getRound (conversation->selectedRoundId, false)->description.isNotEmpty());
}

TEST_F (Posting, AFailedCreationTellsOfTheErrorAndTheActivityInTheOrderOfItsKind)
{
    createServer();
    listen();
    // The first route fails the creation of a fresh conversation, the second fails the creation of
    // a copy from round r-7-2. They lead to opposite orders of the last two notices.
    service.setRoute ("POST /products/zstl/conversations", members ({ { "status", 500 }, { "json", members ({ { "errorMessage", "Service down" } }) } }));
    service.setRoute ("POST /rounds/r-7-2/conversations", members ({ { "status", 503 }, { "json", members ({ { "errorMessage", "Busy" } }) } }));

    auto conversation = selected();
    server->post ("glue");
    ASSERT_TRUE (pumpUntil ([&] { return conversation->error.isNotEmpty(); }, 20000));
    // The first two events come from the post, the last two from the failed reply. Here the error
    // is told before the activity.
    EXPECT_EQ (notices.events.joinIntoString (", "), "rounds, activity, error, activity");
    EXPECT_EQ (conversation->localRounds.back()->role, vq::ClientRound::Role::assistant) << "the placeholder stays";
    EXPECT_FALSE (server->isBusy (conversation.get()));

    // A copy made up to a service round.
    auto copy = std::make_shared<vq::ClientConversation> (*server, juce::String(), juce::String(), vq::ClientConversation::UserIntent::none,
                                                          std::vector<juce::String> { "r-7-2" },
                                                          std::vector<std::shared_ptr<vq::ClientRound>>(),
                                                          vq::ClientConversation::DistantFuture);
    copy->addListener (&notices);
    // From here on the server posts to the copy, which has no id yet but does have a service
    // round.
    server->appendConversation (copy, false, true);
    // Clears the events of the first failure and any that appending caused.
    notices.events.clear();

    server->post ("glue");
    ASSERT_TRUE (pumpUntil ([&] { return copy->error.isNotEmpty(); }, 20000));
    // For a copy the activity is told first and the error after it, the reverse of the fresh
    // conversation above.
    EXPECT_EQ (notices.events.joinIntoString (", "), "rounds, activity, activity, error");
    EXPECT_EQ (copy->error, "Busy");
}

TEST_F (Posting, ACopyIsCreatedFromItsLastServiceRoundThenPosts)
{
    createServer();
    auto copy = std::make_shared<vq::ClientConversation> (*server, juce::String(), juce::String(), vq::ClientConversation::UserIntent::none,
                                                          std::vector<juce::String> { "r-7-1", "r-7-2" },
                                                          std::vector<std::shared_ptr<vq::ClientRound>>(),
                                                          vq::ClientConversation::DistantFuture);
    server->appendConversation (copy, false, true);
    server->post ("brighter");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());

    const auto head = requestsTo ("POST", "/rounds/");
    // The later post to "/conversations/<id>/rounds" is not counted, because its path has no slash
    // after "rounds".
    ASSERT_EQ (head.size(), 1);
    EXPECT_EQ (head[0]["path"].toString(), "/rounds/r-7-2/conversations");
    // The empty name is sent here, whereas the creation of an unnamed new conversation omits the
    // key.
    EXPECT_EQ (head[0]["body"].toString().removeCharacters (" \n"), R"({"name":""})");

    // The placeholder went before the prompt was posted: the post carries
    // one, not two.
    const auto post = requestsTo ("POST", "/conversations/").getLast();
    EXPECT_EQ (post["body_json"]["parentRoundId"].toString(), "r-7-2");
    EXPECT_EQ (post["body_json"]["rounds"].getArray()->size(), 1);
    EXPECT_TRUE (copy->id.startsWith ("cv-"));
    // The two rounds the copy started with and the new answer; no system round is added.
    EXPECT_EQ (copy->roundIds.size(), 3u);
}

TEST_F (Posting, PlansAsTheReplyBringsThem)
{
    createServer();
    server->post ("first");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());
    const auto conversation = server->selectedConversation;

    // The fake service's own plan came with the first answer.
    const auto answer = server->getRound (conversation->roundIds.back(), false);
    ASSERT_TRUE (answer->plan.has_value());
    EXPECT_EQ (answer->plan->size(), 2u);

    // One reply per row: the plan it carries, whether its round is kept, and whether the kept
    // round has a plan. An empty plan is still a plan, so it differs from none.
    struct Case
    {
        const char* name;
        juce::var plan; // undefined: none
        bool stored;
        std::optional<size_t> entries;
    };

    const auto round = [] (const char* id) { return members ({ { "id", id }, { "role", "assistant" }, { "description", "done" },
                                                               { "settings", members ({ { "x", 1 } }) } }); };
    const Case cases[] = {
        { "no plan", juce::var::undefined(), true, std::nullopt },
        { "an empty plan", juce::Array<juce::var>(), true, size_t { 0 } },
        { "an entry without parameters", juce::Array<juce::var> { members ({ { "section", "s" } }) }, false, std::nullopt },
    };

    int number = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new id for each case, so that a round stored by an earlier case cannot satisfy the
        // check.
        const auto id = "plan-round-" + juce::String (++number);
        auto reply = members ({ { "rounds", juce::Array<juce::var> { round (id.toRawUTF8()) } } });

        // Leaves the key out of the reply rather than sending it as null.
        if (! c.plan.isUndefined())
            reply.getDynamicObject()->setProperty ("plan", c.plan);

        // The route contains the conversation's id, so it can be set only after the first post has
        // created the conversation.
        service.setRoute ("POST /conversations/" + conversation->id + "/rounds", members ({ { "status", 201 }, { "json", reply } }));
        server->post ("again");
        // Waits on the conversation's activity because it ends on success and on failure alike;
        // the local rounds empty only on success.
        ASSERT_TRUE (pumpUntil ([&] { return ! server->isBusy (conversation.get()); }, 20000));

        // A malformed plan costs the whole reply: its round is well formed but is not stored
        // either.
        EXPECT_EQ (server->roundsById.count (id) > 0, c.stored);

        if (c.stored)
        {
            const auto stored = server->roundsById[id];
            EXPECT_EQ (stored->plan.has_value(), c.entries.has_value());
            EXPECT_EQ (conversation->selectedRoundId, id);
        }
        else
        {
            EXPECT_EQ (conversation->error, "Could not decode object. Payload malformed or incomplete");
            EXPECT_EQ (conversation->localRounds.back()->role, vq::ClientRound::Role::assistant);
            // Takes away the placeholder that the failure left, since local rounds would go along
            // with a later post.
            conversation->popLastRound();
        }
    }
}

TEST_F (Posting, AReplyWithoutAnAnswerSelectsItsLastRoundWhenTheSelectedOneWentAway)
{
    createServer();
    server->post ("first");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());
    const auto conversation = server->selectedConversation;

    // A user-modifications round is selected; the service answers with a
    // stored user round only.
    server->settingsChanged ("gain");
    // The round for the changed setting is awaited in the loop, not expected straight after the
    // call.
    ASSERT_TRUE (pumpUntil ([&] { return ! conversation->localRounds.empty(); }, 20000));
    const auto local = conversation->localRounds.back();
    // The condition this test rests on: the selection points at a local round, which the reply is
    // about to remove.
    ASSERT_EQ (conversation->selectedRoundId, local->id);

    service.setRoute ("POST /conversations/" + conversation->id + "/rounds",
                      members ({ { "status", 201 }, { "json", members ({ { "rounds", juce::Array<juce::var> {
                          members ({ { "id", "stored-user" }, { "role", "user" }, { "settings", members ({ { "gain", 2 } }) } }) } } }) } }));
    // Adds the placeholder behind the modifications round, so two local rounds are waiting when
    // the reply comes with a single user round.
    server->post ("again");
    ASSERT_TRUE (pumpUntil ([&] { return ! server->isBusy (conversation.get()); }, 20000));

    // Both local rounds are gone, and the selected id with them. With no assistant round to
    // select, the selection falls to the last round of the reply.
    EXPECT_TRUE (conversation->localRounds.empty());
    EXPECT_EQ (conversation->roundIds.back(), "stored-user");
    EXPECT_EQ (conversation->selectedRoundId, "stored-user");
}
} // namespace

namespace
{
TEST_F (Posting, AReleaseWithRequestsInFlightLetsTheirRepliesReachNobody)
{
    createServer();
    server->post ("first");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());

    // Every reply from here on is held.
    service.setDefault (members ({ { "service", "assistant" }, { "delay", 0.8 } }));
    host.forgetApplied();
    const auto readsBefore = host.settingsReads;

    server->post ("second");
    // The last id is still that of the first answer, since the reply to "second" is being held.
    server->getRound (server->selectedConversation->roundIds.back(), false)->generateDescription (vq::AssistantServer::Low, std::nullopt);
    // With `true`, an id the server does not hold leads to a GET, which puts two more requests in
    // flight.
    server->getRound ("unknown-1", true);
    server->getRound ("unknown-2", true);
    // All four requests must have reached the service before the release, or there would be no
    // late replies to test. The PATCH and POST counts are 2 because the first prompt made one of
    // each.
    ASSERT_TRUE (waitForRequests ("GET", "/rounds/unknown-", 2));
    ASSERT_TRUE (waitForRequests ("PATCH", "/rounds/", 2));
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 2));

    // Taken before the release, so that a settings read during it or caused by a late reply breaks
    // the equality below.
    const auto readsAtRelease = host.settingsReads;
    releaseServer();

    // The replies arrive and find nothing.
    release();
    settle();
    EXPECT_TRUE (host.appliedSoFar().empty());
    EXPECT_EQ (host.settingsReads, readsAtRelease);
    // The requests may themselves read the settings, so the count up to the release has only a
    // lower bound.
    EXPECT_GE (readsAtRelease, readsBefore);
}
} // namespace
