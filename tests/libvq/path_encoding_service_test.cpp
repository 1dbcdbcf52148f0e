/*
 * Calls the API's endpoints with awkward ids and checks, from the request the service recorded,
 * that each id arrived whole as one path segment or one query value. The first test compares the
 * decoded segments and query, which shows that nothing was lost or split. The second compares the
 * raw path, which shows how the id was written. Both read lastRequest(), so a call has to finish
 * before its request is looked at.
 */
#include "libvq/EndpointTestSupport.h"
#include "libvq/api/Conversation.h"
#include "libvq/api/Model.h"
#include "libvq/api/Round.h"
#include "libvq/api/User.h"

// Ids and other texts from the server or the host become one path segment
// or one query value each, whatever they hold. The fake service decodes the
// raw request with Python's own functions; what it decodes must be the text.
namespace
{
// Has to stay above hostileIds, which uses it: objects at namespace scope in one file are
// initialised in the order they are declared.
const juce::String uuid ("3f2b8c1e-9a4d-4c2b-8f1e-2a3b4c5d6e7f");

// Unescaped, these would change the address: a slash adds a segment, dots step up, ? and & start
// or split a query, # begins a fragment, and % reads as an escape. The uuid is the plain id among
// them.
const juce::StringArray hostileIds { "a/b", "../x", "..", ".", "a?b=c&d", "x#y", "a b", juce::String::fromUTF8 ("\xc3\xa9"),
                                     "50%", uuid };

class PathEncoding : public vqtest::Endpoints
{
protected:
    // Runs one endpoint call to its end; the request it made.
    template <typename Call>
    juce::var requestOf (Call call)
    {
        auto outcome = expect();
        call (outcome);
        EXPECT_TRUE (wait (outcome));
        EXPECT_TRUE (outcome->succeeded) << outcome->message;
        // Read only after the wait; before that it could still be the previous call's request.
        return lastRequest();
    }
};
} // namespace

TEST_F (PathEncoding, EveryIdIsOneSegmentOrOneValue)
{
    using Conversations = std::vector<std::shared_ptr<vq::Conversation>>;

    for (const auto& id : hostileIds)
    {
        SCOPED_TRACE (id.toStdString());

        auto request = requestOf ([&] (auto outcome)
        {
            api->getRound (id, successOf<std::shared_ptr<vq::Round>> (outcome, [] (std::shared_ptr<vq::Round>) {}), failureOf (outcome));
        });
        EXPECT_EQ (texts (request["segments"]), (juce::StringArray { "rounds", id }));

        request = requestOf ([&] (auto outcome)
        {
            api->getUser (id, successOf<std::shared_ptr<vq::User>> (outcome, [] (std::shared_ptr<vq::User>) {}), failureOf (outcome));
        });
        EXPECT_EQ (texts (request["segments"]), (juce::StringArray { "me", "users", id }));

        request = requestOf ([&] (auto outcome)
        {
            api->listModels (id, successOf<std::vector<std::shared_ptr<vq::Model>>, int, int, int> (outcome,
                                 [] (std::vector<std::shared_ptr<vq::Model>>, int, int, int) {}),
                             failureOf (outcome));
        });
        EXPECT_EQ (texts (request["segments"]), juce::StringArray { "models" });
        EXPECT_EQ (texts (request["query"]["productId"]), juce::StringArray { id });
        // The count catches an id that leaks into further parameters: an unescaped "a?b=c&d" would
        // be split at the &.
        EXPECT_EQ (request["query"].getDynamicObject()->getProperties().size(), 1);

        request = requestOf ([&] (auto outcome)
        {
            // The same id goes to three places at once, one path segment and two query values, so
            // both kinds of escaping are checked in a single request.
            api->listConversations (id, id, id, 20, successOf<const Conversations&, const juce::String&> (outcome,
                                        [] (const Conversations&, const juce::String&) {}),
                                    failureOf (outcome));
        });
        EXPECT_EQ (texts (request["segments"]), (juce::StringArray { "products", id, "conversations" }));
        EXPECT_EQ (texts (request["query"]["digest"]), juce::StringArray { id });
        EXPECT_EQ (texts (request["query"]["count"]), juce::StringArray { "20" });
        EXPECT_EQ (texts (request["query"]["link"]), juce::StringArray { id });
        EXPECT_EQ (request["query"].getDynamicObject()->getProperties().size(), 3);
    }
}

TEST_F (PathEncoding, PlainIdsGoOutAsTheyAreAndDotsAreNeverAStep)
{
    const auto pathFor = [this] (const juce::String& id)
    {
        auto outcome = expect();
        api->getRound (id, successOf<std::shared_ptr<vq::Round>> (outcome, [] (std::shared_ptr<vq::Round>) {}), failureOf (outcome));
        EXPECT_TRUE (wait (outcome));
        return lastRequest()["path"].toString();
    };

    EXPECT_EQ (pathFor (uuid), "/rounds/" + uuid);
    EXPECT_EQ (pathFor ("r_7.2~x"), "/rounds/r_7.2~x");
    // Dots are escaped only when they are the whole segment. In "../x" escaping the slash is
    // enough, as "..%2Fx" is no longer a step up, and "r_7.2~x" keeps its dot.
    EXPECT_EQ (pathFor (".."), "/rounds/%2E%2E");
    EXPECT_EQ (pathFor ("../x"), "/rounds/..%2Fx");
    EXPECT_EQ (pathFor ("a b"), "/rounds/a%20b");
}
