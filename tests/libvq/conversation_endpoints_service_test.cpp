#include "libvq/EndpointTestSupport.h"
#include "libvq/api/Conversation.h"
#include "libvq/api/Round.h"

// The conversation and round endpoints against the fake assistant service.
// Key order is read back by Python's own parser, which keeps it.
namespace
{
using vqtest::members;

using Conversations = std::vector<std::shared_ptr<vq::Conversation>>;

class ConversationEndpoints : public vqtest::Endpoints
{
protected:
    struct Page
    {
        std::shared_ptr<vqtest::Outcome> outcome;
        Conversations conversations;
        juce::String link;
    };

    std::shared_ptr<Page> listPage (const juce::String& link)
    {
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
};
} // namespace

TEST_F (ConversationEndpoints, ANewConversationSendsItsBodyInOrderWithoutAnEmptyName)
{
    const auto [conversation, systemRound] = createEmpty ("Drum bus");
    ASSERT_NE (conversation, nullptr);
    ASSERT_NE (systemRound, nullptr);
    EXPECT_EQ (conversation->id, "c-1");
    EXPECT_EQ (conversation->name, "Drum bus");
    EXPECT_EQ (systemRound->role, "system");
    EXPECT_EQ ((double) systemRound->settings["threshold"], -12.5);

    auto request = lastRequest();
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/products/zstl/conversations");
    EXPECT_EQ (texts (request["body_keys"]),
               (juce::StringArray { "productId", "schema", "schemaHash", "systemMessage", "name", "prompt", "settings", "welcomeMessage" }));
    EXPECT_EQ (request["body_json"]["welcomeMessage"].toString(), "Hello!");
    EXPECT_EQ (request["body_json"]["schema"]["parameters"][0].toString(), "threshold");

    createEmpty ("");
    request = lastRequest();
    EXPECT_EQ (texts (request["body_keys"]),
               (juce::StringArray { "productId", "schema", "schemaHash", "systemMessage", "prompt", "settings", "welcomeMessage" }));
}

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
        EXPECT_EQ (created->roundIds, (std::vector<juce::String> { "r-7-2" }));

        const auto request = lastRequest();
        EXPECT_EQ (request["path"].toString(), "/rounds/r-7-2/conversations");
        EXPECT_EQ (texts (request["body_keys"]), juce::StringArray { "name" });
        EXPECT_EQ (request["body_json"]["name"].toString(), name);
        EXPECT_TRUE (request["body_json"].hasProperty ("name"));
    }
}

TEST_F (ConversationEndpoints, PagesFollowTheLinkTheServiceGave)
{
    const auto first = listPage ({});
    ASSERT_TRUE (first->outcome->succeeded);
    EXPECT_EQ (lastRequest()["path"].toString(), "/products/zstl/conversations?digest=hash-1&count=20");
    EXPECT_EQ (first->conversations.size(), 20u);
    EXPECT_EQ (first->conversations.front()->id, "c-1");
    EXPECT_EQ (first->conversations.front()->modifiedAt, juce::Time::fromISO8601 ("2024-05-17T14:03:01.123Z"));
    ASSERT_TRUE (first->link.isNotEmpty());

    // The link holds characters a query value must escape; the service gets
    // back exactly what it sent.
    const auto second = listPage (first->link);
    const auto request = lastRequest();
    EXPECT_TRUE (request["path"].toString().startsWith ("/products/zstl/conversations?digest=hash-1&count=20&link="));
    EXPECT_EQ (texts (request["query"]["link"]), juce::StringArray { first->link });
    ASSERT_EQ (second->conversations.size(), 20u);
    EXPECT_EQ (second->conversations.front()->id, "c-21");

    const auto last = listPage (second->link);
    EXPECT_EQ (last->conversations.size(), 5u);
    EXPECT_EQ (last->link, "") << "the last page answers a null link";
}

TEST_F (ConversationEndpoints, PageAnswersAndWhatTheyDeliver)
{
    struct Case
    {
        const char* name;
        juce::var answer;
        bool succeeds;
        juce::String link;
    };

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
        service.setRoute ("/products/zstl/conversations", members ({ { "json", c.answer } }));

        const auto page = listPage ({});
        EXPECT_EQ (page->outcome->succeeded, c.succeeds);
        EXPECT_EQ (page->link, c.link);

        if (! c.succeeds)
        {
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
    EXPECT_EQ (outcome->message, "HTTP 200 with no details from the server");
}
