/*
 * Runs the engine against routes set by each test, then compares its conversation list, the
 * requests the service logged and the settings the host was given. Creating the server already
 * asks for the first page, so a route meant for that page must be set before createServer(). Later
 * requests only start when called for: pumpUntilIdle() waits for their replies, and settle() comes
 * before checks that nothing more was sent. A new conversation goes to the front of the list and
 * paged ones follow it. host.forgetApplied() drops what was applied so far, so that later checks
 * see only what follows.
 */
#include "libvq/assistant/AssistantEngineTestSupport.h"

// The engine's conversation list and round store against the fake
// assistant service: new conversations and what the host receives, taking
// conversations off, paging, and reading rounds.
namespace
{
using vqtest::AssistantEngine;
using vqtest::members;
using vqtest::Notices;

class ConversationList : public AssistantEngine
{
protected:
    void TearDown() override
    {
        // notices belongs to this derived fixture and is destroyed before the base's members, so
        // the server has to let go of it here. A test may also end without a server.
        if (server != nullptr)
            server->removeListener (&notices);

        AssistantEngine::TearDown();
    }

    // No past conversations: the list holds the first conversation alone.
    void withNoPastConversations()
    {
        service.setRoute ("GET /products/zstl/conversations",
                          members ({ { "json", members ({ { "conversations", juce::Array<juce::var>() } }) } }));
    }

    // The name is made from the id, "p-1" giving "Past p-1". The one default round id is enough
    // for tests that look only at the list.
    static juce::var conversationRecord (const juce::String& id, const juce::String& intent,
                                         juce::Array<juce::var> roundIds = { juce::var ("r-x") })
    {
        return members ({ { "id", id }, { "name", "Past " + id }, { "intent", intent }, { "roundIds", roundIds },
                          { "modifiedAt", "2024-05-17T14:03:01.123Z" } });
    }

    // Replaces the route's earlier answer, also for requests that carry a query. A void link means
    // that no page follows.
    void answerPages (const juce::Array<juce::var>& conversations, const juce::var& link)
    {
        service.setRoute ("GET /products/zstl/conversations",
                          members ({ { "json", members ({ { "conversations", conversations }, { "link", link } }) } }));
    }

    Notices notices;
};

TEST_F (ConversationList, CreationStartsAConversationFromTheFallbackAndAppliesItBeforeReturning)
{
    withNoPastConversations();
    auto& engine = createServer();

    ASSERT_EQ (engine.conversations.size(), 1u);
    const auto first = engine.conversations.front();
    EXPECT_EQ (engine.selectedConversation, first);
    ASSERT_EQ (first->localRounds.size(), 1u);
    EXPECT_EQ (first->localRounds[0]->description, vq::VqAssistantServer::WelcomeTextModify);
    EXPECT_EQ (first->modifiedAt, vq::ClientConversation::DistantFuture);

    const auto applied = host.appliedSoFar();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_TRUE (applied[0].newConversation);
    // Two juce::var objects are equal only if they are the same object, so the contents are
    // compared as JSON text; this makes the order of the keys count too.
    EXPECT_EQ (juce::JSON::toString (applied[0].settings, true), juce::JSON::toString (engine.fallbackSettings, true));

    // Signed in: the first page was asked for, once.
    EXPECT_EQ (requestsTo ("GET", "/products/zstl/conversations").size(), 1);
}

TEST_F (ConversationList, NewConversationsFromTheWindowAndFromTheHost)
{
    withNoPastConversations();
    auto& engine = createServer();
    engine.addListener (&notices);
    host.forgetApplied();

    engine.startNewConversation (false, {}, {}, true);
    // Nothing is pumped between the call and this check: both notices come before
    // startNewConversation returns, the selection's first.
    EXPECT_EQ (notices.events, (juce::StringArray { "selection", "conversations" }));
    ASSERT_EQ (engine.conversations.size(), 2u);
    auto made = engine.conversations.front();
    EXPECT_EQ (engine.selectedConversation, made);
    EXPECT_EQ (made->localRounds[0]->description, vq::VqAssistantServer::WelcomeText);
    EXPECT_EQ (made->localRounds[0]->role, vq::ClientRound::Role::system);

    auto applied = host.appliedSoFar();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_TRUE (applied[0].newConversation);
    EXPECT_EQ ((int) applied[0].settings["threshold"], -10);

    // The host's own: its sound kept, nothing applied.
    host.forgetApplied();
    // A threshold unlike the -10 applied above, so the round's settings show whether they came
    // from the host.
    host.setSettings (members ({ { "threshold", -3.25 } }));
    engine.startNewConversation ("Drum bus");
    vqtest::settle();

    made = engine.conversations.front();
    EXPECT_EQ (made->name, "Drum bus");
    EXPECT_EQ ((double) made->localRounds[0]->settings["threshold"], -3.25);
    EXPECT_EQ (made->localRounds[0]->description, vq::VqAssistantServer::WelcomeText);
    EXPECT_TRUE (host.appliedSoFar().empty());
}

TEST_F (ConversationList, TakingOffTheOnlyConversationStartsAnotherAndSelectsItTwice)
{
    withNoPastConversations();
    auto& engine = createServer();
    engine.addListener (&notices);
    host.forgetApplied();
    host.setSettings (members ({ { "threshold", -1.5 } }));

    // The four notices are the removal from the list, the selection and the listing of the
    // replacement, and then the repeated selection. The host gets settings twice for the same
    // reason: -10 with the new conversation, then its own -1.5 again.
    engine.deleteConversation (engine.conversations.front());

    EXPECT_EQ (notices.events, (juce::StringArray { "conversations", "selection", "conversations", "selection" }));
    ASSERT_EQ (engine.conversations.size(), 1u);

    const auto applied = host.appliedSoFar();
    ASSERT_EQ (applied.size(), 2u);
    EXPECT_TRUE (applied[0].newConversation);
    EXPECT_EQ ((int) applied[0].settings["threshold"], -10);
    EXPECT_FALSE (applied[1].newConversation);
    EXPECT_EQ ((double) applied[1].settings["threshold"], -1.5) << "the repeated selection refreshed the greeting from the host";

    // One that is not selected changes neither the selection nor the host.
    engine.startNewConversation (false, {}, {}, true);
    host.forgetApplied();
    const auto selectedBefore = engine.selectedConversation;
    // The conversation just started is at the front and selected, so back() is the older one.
    engine.deleteConversation (engine.conversations.back());
    EXPECT_EQ (engine.selectedConversation, selectedBefore);
    EXPECT_TRUE (host.appliedSoFar().empty());
}

TEST_F (ConversationList, WhileADatasetIsGeneratedTheLastConversationLeavesNothingSelected)
{
    withNoPastConversations();
    auto& engine = createServer();
    host.forgetApplied();

    // Only the flag is set, with no run behind it; it alone keeps the deletion from starting a
    // replacement.
    engine.generatingDataset = true;
    engine.deleteConversation (engine.conversations.front());
    EXPECT_TRUE (engine.conversations.empty());
    EXPECT_EQ (engine.selectedConversation, nullptr);

    // Nothing to post to, nothing to record into.
    engine.post ("glue");
    engine.settingsChanged ("gain");
    // The change stays pending until it is drained. Waiting for that shows that the drain copes
    // with a null selection, and gives a stray POST time to reach the log.
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return ! engine.settingsChangePending.load(); }, 5000));
    EXPECT_TRUE (requestsTo ("POST", "/").isEmpty());

    // The run's end starts the skipped conversation.
    engine.generatingDataset = false;
    // Assigning the flag starts nothing by itself, so the step that follows a run is called by
    // hand.
    engine.startNewConversationIfNoneLeft();
    ASSERT_EQ (engine.conversations.size(), 1u);
    EXPECT_EQ (engine.selectedConversation, engine.conversations.front());
    ASSERT_EQ (host.appliedSoFar().size(), 1u);
    EXPECT_TRUE (host.appliedSoFar()[0].newConversation);
}

TEST_F (ConversationList, PagesFollowTheirLinksAndEnd)
{
    // The service's own list stays in place here. Its 45 past conversations, read 20 at a time,
    // take three requests: with the greeting's conversation the list holds 21 entries after the
    // first and 46 after the third.
    auto& engine = createServer();
    ASSERT_EQ (engine.conversations.size(), 21u) << "the greeting's conversation and the first page";
    EXPECT_EQ (engine.conversations[1]->id, "c-1");
    EXPECT_EQ (engine.conversations[1]->intent, vq::ClientConversation::UserIntent::create);
    EXPECT_TRUE (engine.hasMoreConversations);

    const auto first = requestsTo ("GET", "/products/zstl/conversations");
    ASSERT_EQ (first.size(), 1);
    EXPECT_EQ (first[0]["path"].toString(), "/products/zstl/conversations?digest=" + engine.schemaHash + "&count=20");

    // Twice before the reply: one request.
    engine.fetchMoreConversations();
    engine.fetchMoreConversations();
    ASSERT_TRUE (pumpUntilIdle());
    const auto second = requestsTo ("GET", "/products/zstl/conversations");
    ASSERT_EQ (second.size(), 2);
    // The following page is asked for with the link from the reply before, and the link stands in
    // the query exactly once.
    EXPECT_EQ (texts (second[1]["query"]["link"]).size(), 1);

    engine.fetchMoreConversations();
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_EQ (engine.conversations.size(), 46u);
    EXPECT_FALSE (engine.hasMoreConversations) << "the last page has no link";

    // Without a link there is nothing to ask for, so this call sends no request and the count
    // stays at three.
    engine.fetchMoreConversations();
    vqtest::settle();
    EXPECT_EQ (requestsTo ("GET", "/products/zstl/conversations").size(), 3);
}

TEST_F (ConversationList, PagesAsAServiceMayAnswerThem)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::var> conversations;
        juce::var link;
        // How much the list grows, which is less than the page's length when the page repeats
        // known ids.
        size_t added;
        bool more;
    };

    // "explore" is no intent the client knows; the conversation is still listed, with the intent
    // none.
    const juce::Array<juce::var> intents { conversationRecord ("p-1", "create"), conversationRecord ("p-2", "modify"),
                                           conversationRecord ("p-3", "explore") };

    // The cases build on each other: the third sends the ids the first has added, so the list goes
    // from 1 entry to 4 and then stays there.
    const Case cases[] = {
        { "three intents and a link", intents, "next", 3, true },
        // Nothing new on a page says nothing of the pages after it.
        { "an empty page with a link", {}, "next-2", 0, true },
        { "a page of conversations already listed", intents, "next-3", 0, true },
    };

    withNoPastConversations();
    auto& engine = createServer();
    // The first page came without a link, which ended the paging; unless the flag is set again,
    // fetchMoreConversations sends nothing.
    engine.hasMoreConversations = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answerPages (c.conversations, c.link);
        const auto before = engine.conversations.size();
        engine.hasMoreConversations = true;
        engine.fetchMoreConversations();
        ASSERT_TRUE (pumpUntilIdle());
        EXPECT_EQ (engine.conversations.size() - before, c.added);
        EXPECT_EQ (engine.hasMoreConversations, c.more);
    }

    ASSERT_EQ (engine.conversations.size(), 4u);
    EXPECT_EQ (engine.conversations[1]->intent, vq::ClientConversation::UserIntent::create);
    EXPECT_EQ (engine.conversations[2]->intent, vq::ClientConversation::UserIntent::modify);
    EXPECT_EQ (engine.conversations[3]->intent, vq::ClientConversation::UserIntent::none);

    // A page that sends back the link it was asked with ends the paging.
    answerPages ({ conversationRecord ("p-9", "create") }, engine.conversationsLink);
    engine.hasMoreConversations = true;
    engine.fetchMoreConversations();
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_FALSE (engine.hasMoreConversations);
}

// A service whose every page hands out a new link is followed until 50
// pages in a row have added nothing; a page that adds a conversation starts
// the count again.
TEST_F (ConversationList, PagingEndsAfter50PagesInARowThatAddNothing)
{
    struct Case
    {
        const char* name;
        int pageWithANewConversation; // 0 for none
        int pages;
    };

    // Page 1 adds p-1, so in the first case pages 2 to 51 are the 50 that add nothing. In the
    // second, page 30 adds one and starts the count again, and pages 31 to 80 are the 50.
    const Case cases[] = {
        { "nothing new after the first page", 0, 51 },
        { "something new again on page 30", 30, 80 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs a new engine, with an empty list and a count from zero; the old one goes
        // before the service it talks to is reset.
        releaseServer();
        service.reset (members ({ { "service", "assistant" } }));

        // Page n (the first has no link) answers with the link "n<n>" and
        // lists the conversation of the first page again.
        const auto pageAnswer = [&c] (int n)
        {
            const auto id = n == c.pageWithANewConversation ? juce::String ("new-one") : juce::String ("p-1");
            return members ({ { "json", members ({ { "conversations", juce::Array<juce::var> { conversationRecord (id, "create") } },
                                                   { "link", "n" + juce::String (n) } }) } });
        };

        // The service's log runs on from the case before.
        const auto pagesAsked = [this] { return requestsTo ("GET", "/products/zstl/conversations").size(); };
        const auto earlier = pagesAsked();

        service.setRoute ("GET /products/zstl/conversations", pageAnswer (1));
        auto& engine = createServer();
        ASSERT_EQ (pagesAsked(), earlier + 1);
        // Taken from the log because it holds the query with the digest and count, which the
        // routes below must repeat exactly.
        const auto firstPath = requestsTo ("GET", "/products/zstl/conversations").getLast()["path"].toString();

        // Page n is asked for with the link of page n - 1. These longer routes win over the bare
        // path, which would answer "n1" each time. They run to 90, past the 80 pages expected, so
        // that the engine's own limit ends the paging and not a lack of routes.
        for (int n = 2; n <= 90; ++n)
            service.setRoute ("GET " + firstPath + "&link=n" + juce::String (n - 1), pageAnswer (n));

        // The bound of 200 turns makes paging that never ends fail the check below instead of
        // hanging the test.
        for (int turn = 0; turn < 200 && engine.hasMoreConversations; ++turn)
        {
            engine.fetchMoreConversations();
            ASSERT_TRUE (pumpUntilIdle());
        }

        EXPECT_FALSE (engine.hasMoreConversations);
        EXPECT_EQ (pagesAsked() - earlier, c.pages);
        // The greeting's conversation and p-1 make two; new-one is the third.
        EXPECT_EQ (engine.conversations.size(), c.pageWithANewConversation > 0 ? 3u : 2u);
    }
}

TEST_F (ConversationList, AConversationStoredHereAndPagedInLaterIsListedOnce)
{
    withNoPastConversations();
    auto& engine = createServer();
    engine.post ("glue");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());
    // Read only after the post has finished, so that it is the id under which the service knows
    // the conversation.
    const auto stored = engine.selectedConversation->id;

    answerPages ({ conversationRecord (stored, "create"), conversationRecord ("p-5", "create") }, "more");
    engine.hasMoreConversations = true;
    engine.fetchMoreConversations();
    ASSERT_TRUE (pumpUntilIdle());

    // The page lists two conversations, but the stored one is recognised by its id, so only p-5 is
    // added.
    ASSERT_EQ (engine.conversations.size(), 2u);
    EXPECT_EQ (engine.conversations[1]->id, "p-5");
}

TEST_F (ConversationList, TheRoundStoreReadsEachUnknownRoundOnce)
{
    withNoPastConversations();
    auto& engine = createServer();

    // Held replies: the reads are still running when asked again.
    service.setRoute ("GET /rounds/held-1", members ({ { "service", "assistant" }, { "delay", 1.0 } }));

    // Without fetch the store hands out a placeholder and sends nothing.
    const auto placeholder = engine.getRound ("held-1", false);
    EXPECT_EQ (placeholder->role, vq::ClientRound::Role::placeholder);
    EXPECT_EQ (placeholder->description, "loading");
    vqtest::settle();
    EXPECT_TRUE (requestsTo ("GET", "/rounds/").isEmpty());

    // The first call with fetch starts the read and the second finds it running. Both return the
    // same object, so whoever holds the placeholder sees it filled in later.
    EXPECT_EQ (engine.getRound ("held-1", true), placeholder);
    EXPECT_EQ (engine.getRound ("held-1", true), placeholder);
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_EQ (requestsTo ("GET", "/rounds/held-1").size(), 1);
    EXPECT_EQ (placeholder->role, vq::ClientRound::Role::assistant) << "filled in, same object";
    EXPECT_EQ (placeholder->description, "Gentle glue with a slower release.");
    EXPECT_EQ (placeholder->modelInfo.workerModelName, "Worker") << "the models were fetched at creation";

    // Known: never read again.
    engine.getRound ("held-1", true);
    vqtest::settle();
    EXPECT_EQ (requestsTo ("GET", "/rounds/held-1").size(), 1);

    // A failed read is tried again only when asked with fetch.
    service.setRoute ("GET /rounds/broken", members ({ { "status", 500 } }));
    engine.getRound ("broken", true);
    ASSERT_TRUE (pumpUntilIdle());
    // The failed id is remembered: asking without fetch leaves it alone, while asking with fetch
    // sends a second request.
    EXPECT_EQ (engine.failedRoundIds.count ("broken"), 1u);
    engine.getRound ("broken", false);
    vqtest::settle();
    EXPECT_EQ (requestsTo ("GET", "/rounds/broken").size(), 1);
    engine.getRound ("broken", true);
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_EQ (requestsTo ("GET", "/rounds/broken").size(), 2);
}

TEST_F (ConversationList, SelectingAConversationReadsItsUnknownRoundsAndAppliesTheSelectedOneWhenKnown)
{
    answerPages ({ conversationRecord ("p-1", "create", { juce::var ("u-1"), juce::var ("u-2"), juce::var ("u-3") }) }, juce::var());
    auto& engine = createServer();
    ASSERT_EQ (engine.conversations.size(), 2u);
    host.forgetApplied();

    // The delay keeps all three reads running while the conversation is selected a second time.
    for (const auto* id : { "u-1", "u-2", "u-3" })
        service.setRoute ("GET /rounds/" + juce::String (id), members ({ { "service", "assistant" }, { "delay", 0.5 } }));

    const auto past = engine.conversations[1];
    engine.setSelectedConversation (past, false, true);
    EXPECT_TRUE (host.appliedSoFar().empty()) << "the selected round is not known yet";
    // Selecting again must neither repeat the running reads nor make the host receive the settings
    // twice once the selected round arrives.
    engine.setSelectedConversation (past, false, true);
    ASSERT_TRUE (pumpUntilIdle());

    // The path is matched by its beginning, so this counts the reads of u-1, u-2 and u-3 together.
    EXPECT_EQ (requestsTo ("GET", "/rounds/u-").size(), 3);

    const auto applied = host.appliedSoFar();
    ASSERT_EQ (applied.size(), 1u) << "only the read of the selected round reaches the host";
    EXPECT_FALSE (applied[0].newConversation);
    EXPECT_EQ ((double) applied[0].settings["threshold"], -12.5);
}

TEST_F (ConversationList, PageAndErrorNotices)
{
    withNoPastConversations();
    auto& engine = createServer();
    engine.addListener (&notices);

    // Setting the page it already has is no change and tells the listeners nothing, whereas
    // clearError notifies on each call, even when there is no error left to clear.
    engine.setPage (engine.page);
    EXPECT_TRUE (notices.events.isEmpty());
    engine.clearError();
    engine.clearError();
    EXPECT_EQ (notices.events, (juce::StringArray { "engine error", "engine error" }));
}
} // namespace
