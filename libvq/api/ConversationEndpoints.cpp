/*
 * Implements the calls that create, list and extend conversations and that fetch or describe
 * rounds. Each one builds a path, adds a JSON body unless it is a GET, and passes both to a send
 * helper together with the shared scheduler and tokens. The helper is given a local Response type
 * whose constructor decodes the answer, and a small lambda unpacks that into the caller's
 * callback. Texts that go into a URL pass through pathSegment or queryValue first, so ids with
 * special characters need no care from the caller.
 */
#include "libvq/api/VqApi.h"

#include "libvq/api/Conversation.h"
#include "libvq/api/PathPieces.h"
#include "libvq/api/PlanEntry.h"
#include "libvq/api/Round.h"

namespace vq
{
// The product id goes out twice, in the path and in the body. The new conversation and its system
// round come back in one answer and reach onCreated together.
void VqApi::createEmptyConversation (const juce::String& productId,
                                     const juce::String& schemaHash,
                                     const juce::var& schema,
                                     const juce::String& systemMessage,
                                     const juce::String& name,
                                     const juce::String& prompt,
                                     const juce::var& settings,
                                     const juce::String& welcomeMessage,
                                     std::function<void (std::shared_ptr<Conversation>, std::shared_ptr<Round>)> onCreated,
                                     FailureCallback onFailure)
{
    struct Response
    {
        // Members are initialised in the order they are declared, the conversation first. If
        // decoding either one throws, no Response exists and onCreated has nothing to receive.
        explicit Response (const juce::var& json)
            : conversation (Conversation::fromJson (json["conversation"])),
              systemRound (Round::fromJson (json["systemRound"]))
        {
        }

        std::shared_ptr<Conversation> conversation;
        std::shared_ptr<Round> systemRound;
    };

    // Held by a bare pointer until the juce::var in the send call takes it over by reference
    // count; an early return added in between would leak it.
    auto* body = new juce::DynamicObject();
    body->setProperty ("productId", productId);
    body->setProperty ("schema", schema);
    body->setProperty ("schemaHash", schemaHash);
    body->setProperty ("systemMessage", systemMessage);

    // An empty name leaves the property out altogether, while the other texts are sent even when
    // empty.
    if (name.isNotEmpty())
        body->setProperty ("name", name);

    body->setProperty ("prompt", prompt);
    body->setProperty ("settings", settings);
    body->setProperty ("welcomeMessage", welcomeMessage);

    sendPostRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl),
                               "products/" + pathSegment (productId) + "/conversations", juce::var (body),
                               [onCreated] (std::shared_ptr<Response> response) { onCreated (response->conversation, response->systemRound); },
                               std::move (onFailure));
}

// The head round is named only in the path. Unlike in createEmptyConversation, an empty name is
// still sent as a property.
void VqApi::createConversationWithHead (const juce::String& headRoundId, const juce::String& name,
                                        ConversationCallback onCreated, FailureCallback onFailure)
{
    struct Response
    {
        explicit Response (const juce::var& json) : conversation (Conversation::fromJson (json["conversation"])) {}

        std::shared_ptr<Conversation> conversation;
    };

    auto* body = new juce::DynamicObject();
    body->setProperty ("name", name);

    sendPostRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl),
                               "rounds/" + pathSegment (headRoundId) + "/conversations", juce::var (body),
                               [onCreated] (std::shared_ptr<Response> response) { onCreated (response->conversation); },
                               std::move (onFailure));
}

// Fetches one page. The link that comes with the answer is handed to onPage, and this method takes
// such a link to put into the next query.
void VqApi::listConversations (const juce::String& productId, const juce::String& schemaHash, const juce::String& link,
                               int count, ConversationsCallback onPage, FailureCallback onFailure)
{
    struct Response
    {
        explicit Response (const juce::var& json)
        {
            // Keeps the order of the answer. One element that fails to decode by throwing loses
            // the whole page, not just itself.
            for (const auto& element : requiredList (json, "conversations"))
                conversations.push_back (Conversation::fromJson (element));

            link = textField (json, "link");
        }

        std::vector<std::shared_ptr<Conversation>> conversations;
        juce::String link;
    };

    // The schema hash travels under the name "digest": product "p1", hash "abc" and count 20 give
    // "products/p1/conversations?digest=abc&count=20". The count is sent as given, with no range
    // check.
    auto path = "products/" + pathSegment (productId) + "/conversations?digest=" + queryValue (schemaHash)
              + "&count=" + juce::String (count);

    // Appended last with "&", which relies on the query having been opened by "?" above.
    if (link.isNotEmpty())
        path << "&link=" << queryValue (link);

    sendGetRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl), path,
                              [onPage] (std::shared_ptr<Response> response) { onPage (response->conversations, response->link); },
                              std::move (onFailure));
}

void VqApi::getRound (const juce::String& roundId, RoundCallback onRound, FailureCallback onFailure)
{
    struct Response
    {
        explicit Response (const juce::var& json) : round (Round::fromJson (json["round"])) {}

        std::shared_ptr<Round> round;
    };

    sendGetRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl), "rounds/" + pathSegment (roundId),
                              [onRound] (std::shared_ptr<Response> response) { onRound (response->round); },
                              std::move (onFailure));
}

namespace
{
// Roles 1 to 3 select their own text, so 2 gives "user". Any other number, such as -1 or 7, takes
// the entry at index 0, which keeps the lookup inside the table.
juce::String roleText (int role)
{
    static const char* const texts[] = { "unkown", "system", "user", "assistant" };
    return texts[role >= 1 && role <= 3 ? role : 0];
}

// The service's names differ from the struct's: parentId is sent as "parentRoundId", and the
// numeric role as a text. The returned juce::var owns the object.
juce::var roundObject (const RoundToPost& round)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("id", round.id);
    object->setProperty ("parentRoundId", round.parentId);
    object->setProperty ("role", roleText (round.role));
    object->setProperty ("prompt", round.prompt);
    object->setProperty ("settings", round.settings);
    object->setProperty ("description", round.description);
    return juce::var (object);
}
} // namespace

// Two levels of parent go out: parentRoundId for the post as a whole, and one inside each round.
// The rounds keep the order of the vector, and an empty vector still sends an empty "rounds" list.
void VqApi::postRounds (const juce::String& conversationId, const juce::String& parentRoundId,
                        std::vector<RoundToPost> rounds, const std::optional<int>& orchestratorModelId,
                        const std::optional<int>& workerModelId, RoundsPostedCallback onPosted, FailureCallback onFailure)
{
    struct Response
    {
        explicit Response (const juce::var& json)
        {
            for (const auto& element : requiredList (json, "rounds"))
                rounds.push_back (Round::fromJson (element));

            // Given the whole answer rather than one field of it, and reached only once every
            // round has been decoded.
            plan = decodePlan (json);
        }

        std::vector<std::shared_ptr<Round>> rounds;
        std::optional<Plan> plan;
    };

    juce::Array<juce::var> roundObjects;

    for (const auto& round : rounds)
        roundObjects.add (roundObject (round));

    auto* body = new juce::DynamicObject();
    body->setProperty ("parentRoundId", parentRoundId);
    body->setProperty ("rounds", roundObjects);

    // Tests for presence, not for the number, so a model id of 0 is sent and only an unset one is
    // left out.
    if (orchestratorModelId.has_value())
        body->setProperty ("orchestratorModelId", *orchestratorModelId);

    if (workerModelId.has_value())
        body->setProperty ("workerModelId", *workerModelId);

    sendPostRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl),
                               "conversations/" + pathSegment (conversationId) + "/rounds", juce::var (body),
                               [onPosted] (std::shared_ptr<Response> response) { onPosted (response->rounds, response->plan); },
                               std::move (onFailure));
}

// Uses the same path as getRound, but with PATCH and a body. With a verbosity out of range and no
// model id, that body is an empty object.
void VqApi::requestDescription (const juce::String& roundId, int verbosity, const std::optional<int>& descriptionModelId,
                                RoundCallback onRound, FailureCallback onFailure)
{
    struct Response
    {
        explicit Response (const juce::var& json) : round (Round::fromJson (json["round"])) {}

        std::shared_ptr<Round> round;
    };

    static const char* const verbosityTexts[] = { "low", "medium", "high" };

    auto* body = new juce::DynamicObject();

    // Guards the array index as well as the property: 1 sends "medium", while -1 or 3 sends no
    // verbosity at all.
    if (verbosity >= 0 && verbosity <= 2)
        body->setProperty ("verbosity", verbosityTexts[verbosity]);

    if (descriptionModelId.has_value())
        body->setProperty ("descriptionModelId", *descriptionModelId);

    sendPatchRequest<Response> (scheduler, tokens, juce::URL (assistantApiBaseUrl), "rounds/" + pathSegment (roundId),
                                juce::var (body),
                                [onRound] (std::shared_ptr<Response> response) { onRound (response->round); },
                                std::move (onFailure));
}
} // namespace vq
