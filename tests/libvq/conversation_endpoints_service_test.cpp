/*
 * Calls the client's conversation and round functions and checks both ends of each exchange: the
 * request as the fake service recorded it, and the objects or the failure that reach the
 * callbacks. The fixture's helpers share one pattern: take a fresh outcome from expect(), start
 * the call with a success and a failure callback tied to it, wait, then return what was delivered.
 * lastRequest() changes with each call, so a test reads it before it starts the next one. Where
 * the service's normal answer is not enough, a test sets its own with service.setRoute() before
 * calling.
 */
#include "libvq/EndpointTestSupport.h"
#include "libvq/api/Conversation.h"
#include "libvq/api/PlanEntry.h"
#include "libvq/api/Round.h"

// The conversation and round endpoints against the fake assistant service.
// Key order is read back by Python's own parser, which keeps it.
namespace
{
using vqtest::members;

using Conversations = std::vector<std::shared_ptr<vq::Conversation>>;
using Rounds = std::vector<std::shared_ptr<vq::Round>>;
using OptionalPlan = std::optional<std::vector<std::shared_ptr<vq::PlanEntry>>>;

// The helpers wait before they return, so lastRequest() right after one of them describes that
// helper's request. They check the wait with EXPECT_TRUE because a fatal gtest assertion cannot be
// used in a function that returns a value; a test has to look at the outcome or at the returned
// pointers itself.
class ConversationEndpoints : public vqtest::Endpoints
{
protected:
    // What one listing delivered. When the call fails the success callback does not run, so the
    // list and the link keep their empty defaults.
    struct Page
    {
        std::shared_ptr<vqtest::Outcome> outcome;
        Conversations conversations;
        // Where the next page starts; empty after the last page. Passing an empty one to
        // listPage() asks for the first page.
        juce::String link;
    };

    // Product, hash and page size are fixed here, so the link is the one thing that differs
    // between two requests.
    std::shared_ptr<Page> listPage (const juce::String& link)
    {
        // The callback holds its own reference to the page, so the page stays alive for as long as
        // the callback does, even if the wait gives up first.
        auto page = std::make_shared<Page>();
        page->outcome = expect();

        api->listConversations ("zstl", "hash-1", link, 20,
                                successOf<const Conversations&, const juce::String&> (page->outcome,
                                    [page] (const Conversations& list, const juce::String& next)
                                    {
                                        page->conversations = list;
                                        page->link = next;
                                    }),
                                failureOf (page->outcome));
        EXPECT_TRUE (wait (page->outcome));
        return page;
    }

    // Both pointers stay null if the creation fails, so callers check them before use. Everything
    // but the name is fixed, which lets a test put differences in the body down to the name.
    std::pair<std::shared_ptr<vq::Conversation>, std::shared_ptr<vq::Round>> createEmpty (const juce::String& name)
    {
        auto outcome = expect();
        std::pair<std::shared_ptr<vq::Conversation>, std::shared_ptr<vq::Round>> created;

        api->createEmptyConversation ("zstl", "hash-1", members ({ { "parameters", juce::Array<juce::var> { "threshold" } } }),
                                      "You set a compressor.", name, "glue the drums",
                                      members ({ { "threshold", -12.5 } }), "Hello!",
                                      successOf<std::shared_ptr<vq::Conversation>, std::shared_ptr<vq::Round>> (outcome,
                                          [&] (std::shared_ptr<vq::Conversation> c, std::shared_ptr<vq::Round> r) { created = { c, r }; }),
                                      failureOf (outcome));
        EXPECT_TRUE (wait (outcome));
        return created;
    }

    // The answer to posted rounds. An absent plan and an empty plan are different results, hence
    // the optional around the vector.
    struct Posted
    {
        std::shared_ptr<vqtest::Outcome> outcome;
        Rounds rounds;
        OptionalPlan plan;
    };

    // Leaving out a model id passes an empty optional, which keeps its key out of the body. The
    // result is returned after a failure too, with the reason in its outcome.
    std::shared_ptr<Posted> post (const juce::String& conversationId, const juce::String& parentId,
                                  std::vector<vq::RoundToPost> rounds, std::optional<int> orchestrator = {},
                                  std::optional<int> worker = {})
    {
        auto posted = std::make_shared<Posted>();
        posted->outcome = expect();
        api->postRounds (conversationId, parentId, std::move (rounds), orchestrator, worker,
                         successOf<const Rounds&, const OptionalPlan&> (posted->outcome,
                             [posted] (const Rounds& r, const OptionalPlan& p)
                             {
                                 posted->rounds = r;
                                 posted->plan = p;
                             }),
                         failureOf (posted->outcome));
        EXPECT_TRUE (wait (posted->outcome));
        return posted;
    }

    // Gives null when the request fails. The verbosity is passed on as a plain number, including
    // values that have no text.
    std::shared_ptr<vq::Round> describe (const juce::String& roundId, int verbosity, std::optional<int> modelId)
    {
        auto outcome = expect();
        std::shared_ptr<vq::Round> round;
        api->requestDescription (roundId, verbosity, modelId,
                                 successOf<std::shared_ptr<vq::Round>> (outcome, [&] (std::shared_ptr<vq::Round> r) { round = r; }),
                                 failureOf (outcome));
        EXPECT_TRUE (wait (outcome));
        return round;
    }
};
} // namespace

// Two creations that differ in the name alone: with "Drum bus" the key "name" stands between
// "systemMessage" and "prompt", with an empty name it is missing and the other keys keep their
// order.
TEST_F (ConversationEndpoints, ANewConversationSendsItsBodyInOrderWithoutAnEmptyName)
{
    const auto [conversation, systemRound] = createEmpty ("Drum bus");
    ASSERT_NE (conversation, nullptr);
    ASSERT_NE (systemRound, nullptr);
    EXPECT_TRUE (conversation->id.startsWith ("cv-"));
    // A new conversation starts with exactly one round, the system round delivered beside it.
    EXPECT_EQ (conversation->roundIds, (std::vector<juce::String> { systemRound->id }));
    EXPECT_EQ (conversation->name, "Drum bus");
    EXPECT_EQ (systemRound->role, "system");
    EXPECT_EQ ((double) systemRound->settings["threshold"], -12.5);

    auto request = lastRequest();
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/products/zstl/conversations");
    // StringArray comparison depends on order, so this fails for a moved key as well as for a
    // missing or an extra one.
    EXPECT_EQ (texts (request["body_keys"]),
               (juce::StringArray { "productId", "schema", "schemaHash", "systemMessage", "name", "prompt", "settings", "welcomeMessage" }));
    EXPECT_EQ (request["body_json"]["welcomeMessage"].toString(), "Hello!");
    EXPECT_EQ (request["body_json"]["schema"]["parameters"][0].toString(), "threshold");

    createEmpty ("");
    request = lastRequest();
    EXPECT_EQ (texts (request["body_keys"]),
               (juce::StringArray { "productId", "schema", "schemaHash", "systemMessage", "prompt", "settings", "welcomeMessage" }));
}

// Unlike a new conversation, a branch made from a round sends "name" even when it is empty.
TEST_F (ConversationEndpoints, ABranchAlwaysSendsItsName)
{
    for (const auto* name : { "Variation", "" })
    {
        auto outcome = expect();
        std::shared_ptr<vq::Conversation> created;

        api->createConversationWithHead ("r-7-2", name,
                                         successOf<std::shared_ptr<vq::Conversation>> (outcome, [&] (std::shared_ptr<vq::Conversation> c) { created = c; }),
                                         failureOf (outcome));
        ASSERT_TRUE (wait (outcome));
        ASSERT_NE (created, nullptr);
        // The new conversation lists the round it was made from, under the same id and not as a
        // copy with a new one.
        EXPECT_EQ (created->roundIds, (std::vector<juce::String> { "r-7-2" }));

        const auto request = lastRequest();
        EXPECT_EQ (request["path"].toString(), "/rounds/r-7-2/conversations");
        EXPECT_EQ (texts (request["body_keys"]), juce::StringArray { "name" });
        EXPECT_EQ (request["body_json"]["name"].toString(), name);
        // A missing property also reads as an empty text, so for the name "" the comparison above
        // would pass without the key. This line tells the two apart.
        EXPECT_TRUE (request["body_json"].hasProperty ("name"));
    }
}

// Three requests walk through 45 conversations in pages of 20, 20 and 5, each starting from the
// link of the page before.
TEST_F (ConversationEndpoints, PagesFollowTheLinkTheServiceGave)
{
    const auto first = listPage ({});
    ASSERT_TRUE (first->outcome->succeeded);
    EXPECT_EQ (lastRequest()["path"].toString(), "/products/zstl/conversations?digest=hash-1&count=20");
    EXPECT_EQ (first->conversations.size(), 20u);
    EXPECT_EQ (first->conversations.front()->id, "c-1");
    EXPECT_EQ (first->conversations.front()->modifiedAt, juce::Time::fromISO8601 ("2024-05-17T14:03:01.123Z"));
    // An empty link would make the next call ask for the first page again, so the test stops here.
    ASSERT_TRUE (first->link.isNotEmpty());

    // The link holds characters a query value must escape; the service gets
    // back exactly what it sent.
    const auto second = listPage (first->link);
    const auto request = lastRequest();
    EXPECT_TRUE (request["path"].toString().startsWith ("/products/zstl/conversations?digest=hash-1&count=20&link="));
    // The service's query holds a list of decoded values for a name. One element equal to the link
    // shows that it was escaped once and sent once; the path above is compared only up to "link="
    // because the rest is the escaped form.
    EXPECT_EQ (texts (request["query"]["link"]), juce::StringArray { first->link });
    ASSERT_EQ (second->conversations.size(), 20u);
    EXPECT_EQ (second->conversations.front()->id, "c-21");

    const auto last = listPage (second->link);
    EXPECT_EQ (last->conversations.size(), 5u);
    EXPECT_EQ (last->link, "") << "the last page answers a null link";
}

// A missing or null link means there is no further page, and a number is taken as its text, so 40
// becomes "40". The list itself is required: without "conversations" the answer counts as
// undecodable.
TEST_F (ConversationEndpoints, PageAnswersAndWhatTheyDeliver)
{
    struct Case
    {
        const char* name;
        juce::var answer;
        bool succeeds;
        juce::String link;
    };

    // An empty list is still a list, so these answers succeed with no conversations in them.
    const auto none = juce::Array<juce::var>();

    const Case cases[] = {
        { "no link", members ({ { "conversations", none } }), true, "" },
        { "a null link", members ({ { "conversations", none }, { "link", juce::var() } }), true, "" },
        { "a numeric link", members ({ { "conversations", none }, { "link", 40 } }), true, "40" },
        { "no conversations", members ({ { "link", "x" } }), false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The route gives no status, and the service then answers 200. Each pass sets the same
        // route again, so the answer is that of the current case.
        service.setRoute ("/products/zstl/conversations", members ({ { "json", c.answer } }));

        const auto page = listPage ({});
        EXPECT_EQ (page->outcome->succeeded, c.succeeds);
        EXPECT_EQ (page->link, c.link);

        if (! c.succeeds)
        {
            // The failure comes from decoding and not from HTTP, so the status stays 200 beside
            // the decoding message.
            EXPECT_EQ (page->outcome->status, 200);
            EXPECT_EQ (page->outcome->message, vq::decodeFailureText);
        }
    }
}

TEST_F (ConversationEndpoints, ARoundById)
{
    auto outcome = expect();
    std::shared_ptr<vq::Round> round;
    api->getRound ("r-3-2", successOf<std::shared_ptr<vq::Round>> (outcome, [&] (std::shared_ptr<vq::Round> r) { round = r; }),
                   failureOf (outcome));
    ASSERT_TRUE (wait (outcome));

    EXPECT_EQ (lastRequest()["path"].toString(), "/rounds/r-3-2");
    ASSERT_NE (round, nullptr);
    EXPECT_EQ (round->id, "r-3-2");
    EXPECT_EQ (round->descriptionModelId, 3);
}

// Creation takes 201 as its success status. The answer here is 200, which goes to the failure
// callback although it has a body with a "conversation" in it.
TEST_F (ConversationEndpoints, ACreationAnsweredWithOkInsteadOfCreatedFails)
{
    service.setRoute ("POST /products/zstl/conversations", members ({ { "json", members ({ { "conversation", members ({}) } }) } }));

    auto outcome = expect();
    api->createEmptyConversation ("zstl", "h", {}, "s", "n", "p", {}, "w",
                                  successOf<std::shared_ptr<vq::Conversation>, std::shared_ptr<vq::Round>> (outcome,
                                      [] (std::shared_ptr<vq::Conversation>, std::shared_ptr<vq::Round>) {}),
                                  failureOf (outcome));
    ASSERT_TRUE (wait (outcome));

    EXPECT_FALSE (outcome->succeeded);
    EXPECT_EQ (outcome->status, 200);
    // The body has no error details to quote, so the message is made from the status alone.
    EXPECT_EQ (outcome->message, "HTTP 200 with no details from the server");
}

// Follows two rounds from the caller through the request body and the answer to a later read by
// id.
TEST_F (ConversationEndpoints, PostedRoundsAreSentAsTheyAreAndComeBackStored)
{
    const auto created = createEmpty ("");
    ASSERT_NE (created.first, nullptr);
    const auto conversationId = created.first->id;
    const auto systemId = created.second->id;

    // The values stand in the order id, parent id, role, prompt, settings, description. Role 2 is
    // sent as "user" and role 3 as "assistant"; the void var as settings has to arrive as a JSON
    // null and not be dropped.
    const std::vector<vq::RoundToPost> rounds {
        { "local-1", "", 2, "", members ({ { "threshold", -20 } }), "*user modifications:*\ngain" },
        { "local-2", "", 3, "more air", juce::var(), "*generating settings" },
    };

    const auto posted = post (conversationId, systemId, rounds);
    ASSERT_TRUE (posted->outcome->succeeded) << posted->outcome->message;

    auto request = lastRequest();
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/conversations/" + conversationId + "/rounds");
    EXPECT_EQ (texts (request["body_keys"]), (juce::StringArray { "parentRoundId", "rounds" }));
    EXPECT_EQ (request["body_json"]["parentRoundId"].toString(), systemId);

    // Python's json module reads the body back; the raw text shows the null
    // and the key order of each round.
    const auto body = request["body"].toString();
    // Either spacing of the JSON is accepted. The second form strips blanks from the body, and so
    // from the texts too, which is why "more air" is looked for as "moreair".
    EXPECT_TRUE (body.contains (R"("id": "local-2", "parentRoundId": "", "role": "assistant", "prompt": "more air", "settings": null, "description": "*generating settings")")
                 || body.removeCharacters (" \n").contains (R"("id":"local-2","parentRoundId":"","role":"assistant","prompt":"moreair","settings":null,"description":"*generatingsettings")"))
        << body;
    EXPECT_EQ (request["body_json"]["rounds"][0]["role"].toString(), "user");
    EXPECT_EQ ((int) request["body_json"]["rounds"][0]["settings"]["threshold"], -20);

    ASSERT_EQ (posted->rounds.size(), 2u);
    EXPECT_EQ (posted->rounds[0]->role, "user");
    EXPECT_EQ (posted->rounds[1]->role, "assistant");
    // Both rounds went out with an empty parent id; in the answer the second one hangs below the
    // first. Callers have to use the delivered rounds from here on, not the ones they posted.
    EXPECT_EQ (posted->rounds[1]->parentRoundId, posted->rounds[0]->id);
    // The settings sent as null come back as an object, so the stored round is not a plain echo of
    // the posted one.
    EXPECT_TRUE (posted->rounds[1]->settings.isObject());
    ASSERT_TRUE (posted->plan.has_value());
    ASSERT_EQ (posted->plan->size(), 2u);
    EXPECT_EQ ((*posted->plan)[0]->section, "dynamics");
    EXPECT_EQ ((*posted->plan)[0]->parameters, (std::vector<juce::String> { "threshold", "ratio" }));

    // The service keeps what it stored: the round reads back.
    auto outcome = expect();
    std::shared_ptr<vq::Round> fetched;
    // The read uses the id from the answer, not "local-2".
    api->getRound (posted->rounds[1]->id, successOf<std::shared_ptr<vq::Round>> (outcome, [&] (std::shared_ptr<vq::Round> r) { fetched = r; }),
                   failureOf (outcome));
    ASSERT_TRUE (wait (outcome));
    ASSERT_NE (fetched, nullptr);
    EXPECT_EQ (fetched->prompt, "more air");
}

// The optional model ids follow "rounds" in the body, orchestrator before worker, and each is left
// out on its own when it is not given.
TEST_F (ConversationEndpoints, PostedRoundsSendTheirRolesAsTextAndModelIdsOnlyWhenGiven)
{
    const auto created = createEmpty ("");
    ASSERT_NE (created.first, nullptr);

    std::vector<vq::RoundToPost> rounds;

    // One round for each role number, so that the texts compared below show the whole mapping from
    // 0 to 3 in order.
    for (int role : { 0, 1, 2, 3 })
        rounds.push_back ({ "l" + juce::String (role), "p", role, "x", members ({}), "d" });

    post (created.first->id, "", rounds, 7, 9);
    auto request = lastRequest();
    EXPECT_EQ (texts (request["body_keys"]), (juce::StringArray { "parentRoundId", "rounds", "orchestratorModelId", "workerModelId" }));
    EXPECT_EQ ((int) request["body_json"]["orchestratorModelId"], 7);
    EXPECT_EQ ((int) request["body_json"]["workerModelId"], 9);

    juce::StringArray roles;
    for (const auto& element : *request["body_json"]["rounds"].getArray())
        roles.add (element["role"].toString());
    EXPECT_EQ (roles, (juce::StringArray { "unkown", "system", "user", "assistant" }));
    // An empty parent id is sent as an empty text; its key is not optional.
    EXPECT_EQ (request["body_json"]["parentRoundId"].toString(), "");

    // No rounds and a worker id alone: "rounds" still goes out as an empty array, and only
    // "orchestratorModelId" is missing.
    post (created.first->id, "", {}, {}, 4);
    request = lastRequest();
    EXPECT_EQ (texts (request["body_keys"]), (juce::StringArray { "parentRoundId", "rounds", "workerModelId" }));
    EXPECT_EQ (request["body_json"]["rounds"].getArray()->size(), 0);
}

// A missing plan, or one that is not a list, is treated as no plan and the rounds are still
// delivered. Once it is a list, an entry in it whose "parameters" is not an array makes the whole
// answer fail.
TEST_F (ConversationEndpoints, PlansAsTheServiceMaySendThem)
{
    struct Case
    {
        const char* name;
        juce::var plan;          // undefined: no "plan" key
        bool succeeds;
        // No value means that no plan is delivered; 0 means that an empty one is. It is compared
        // only in cases that succeed.
        std::optional<size_t> entries;
    };

    // An undefined argument leaves the key "parameters" out, while a void var writes it as null.
    // The section is a number on purpose, to show that it is read as the text "3".
    const auto entry = [] (juce::var parameters)
    {
        auto object = members ({ { "section", 3 }, { "workerPrompt", "w" } });

        if (! parameters.isUndefined())
            object.getDynamicObject()->setProperty ("parameters", parameters);

        return object;
    };

    const Case cases[] = {
        { "no plan", juce::var::undefined(), true, std::nullopt },
        { "a plan that is not a list", "soon", true, std::nullopt },
        { "an empty plan", juce::Array<juce::var>(), true, size_t { 0 } },
        { "an entry with parameters", juce::Array<juce::var> { entry (juce::Array<juce::var> { juce::var ("a"), juce::var (2) }) }, true, size_t { 1 } },
        { "an entry without parameters", juce::Array<juce::var> { entry (juce::var::undefined()) }, false, std::nullopt },
        { "an entry whose parameters are null", juce::Array<juce::var> { entry (juce::var()) }, false, std::nullopt },
        { "an entry whose parameters are a text", juce::Array<juce::var> { entry ("a") }, false, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The round in the answer is the same in each case, so the plan alone decides between
        // success and failure.
        auto answer = members ({ { "rounds", juce::Array<juce::var> { members ({ { "id", "r-9" }, { "role", "assistant" } }) } } });

        if (! c.plan.isUndefined())
            answer.getDynamicObject()->setProperty ("plan", c.plan);

        // Status 201 gets the answer past the status check, so a failure can only come from
        // decoding it.
        service.setRoute ("POST /conversations/c-5/rounds", members ({ { "status", 201 }, { "json", answer } }));
        const auto posted = post ("c-5", "", {});

        EXPECT_EQ (posted->outcome->succeeded, c.succeeds);

        if (c.succeeds)
        {
            ASSERT_EQ (posted->rounds.size(), 1u);
            EXPECT_EQ (posted->plan.has_value(), c.entries.has_value());

            // The expectation above does not end the test, so the plan is checked again before it
            // is dereferenced.
            if (c.entries.has_value() && posted->plan.has_value())
            {
                ASSERT_EQ (posted->plan->size(), *c.entries);

                // Just one case gets here, the entry with the parameters "a" and 2; the number is
                // delivered as the text "2".
                if (*c.entries == 1)
                {
                    EXPECT_EQ ((*posted->plan)[0]->section, "3");
                    EXPECT_EQ ((*posted->plan)[0]->workerPrompt, "w");
                    EXPECT_EQ ((*posted->plan)[0]->parameters, (std::vector<juce::String> { "a", "2" }));
                }
            }
        }
        else
        {
            EXPECT_EQ (posted->outcome->status, 201);
            EXPECT_FALSE (posted->outcome->errorCode.has_value());
            EXPECT_EQ (posted->outcome->message, "Could not decode object. Payload malformed or incomplete");
            // The rounds could be decoded by themselves, but nothing of an answer with a bad plan
            // is delivered.
            EXPECT_TRUE (posted->rounds.empty());
        }
    }
}

// Verbosity 0, 1 and 2 become "low", "medium" and "high"; other numbers, here 7 and -1, leave the
// key out. The model id is independent of that, as the case with -1 and 5 shows.
TEST_F (ConversationEndpoints, ADescriptionRequestSendsTheVerbosityAsTextOrNotAtAll)
{
    struct Case
    {
        int verbosity;
        std::optional<int> modelId;
        juce::StringArray keys;
        // Empty where the key is expected to be missing, since a missing property reads as an
        // empty text.
        const char* text;
    };

    const Case cases[] = {
        { 0, std::nullopt, { "verbosity" }, "low" },
        { 1, std::nullopt, { "verbosity" }, "medium" },
        { 2, 3, { "verbosity", "descriptionModelId" }, "high" },
        { 7, std::nullopt, {}, "" },
        { -1, 5, { "descriptionModelId" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.verbosity);
        // The slash is part of the id. Unescaped it would split the path into two segments, so it
        // has to travel as %2F.
        const auto round = describe ("r/1", c.verbosity, c.modelId);
        ASSERT_NE (round, nullptr);
        EXPECT_TRUE (round->description.isNotEmpty());

        const auto request = lastRequest();
        EXPECT_EQ (request["method"].toString(), "PATCH");
        EXPECT_EQ (request["path"].toString(), "/rounds/r%2F1") << "the id is one path segment";
        EXPECT_EQ (texts (request["body_keys"]), c.keys);
        EXPECT_EQ (request["body_json"]["verbosity"].toString(), c.text);

        // With nothing to send, the body is still an empty JSON object and not an empty text.
        if (c.keys.isEmpty())
        {
            EXPECT_EQ (request["body"].toString().removeCharacters (" \n"), "{}");
        }

        if (c.modelId.has_value())
        {
            EXPECT_EQ ((int) request["body_json"]["descriptionModelId"], *c.modelId);
        }
    }
}
