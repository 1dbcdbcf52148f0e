// Posting prompts (creating a conversation on the service first when it
// exists only here), redo, the round store that gives every reader one
// object per round id, and the busy set behind the activity notice.

#include "libvq/api/Conversation.h"
#include "libvq/api/Round.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/VqAssistantServer.h"

namespace vq
{
bool VqAssistantServer::isBusy (const void* object) const
{
    return busy.count (object) > 0;
}

// Membership is by address and not counted: two calls with true are undone by one with false. The
// insert or erase result tells whether the state really changed, so repeating the current state
// announces nothing.
void VqAssistantServer::setBusy (const void* object, bool isNowBusy)
{
    const auto changed = isNowBusy ? busy.insert (object).second : busy.erase (object) > 0;

    if (changed)
        sendActivityChanged();
}

namespace
{
// The prompt's continuation once its conversation exists on the service:
// the choices it was sent with travel along, and a conversation gone
// meanwhile posts nothing.
std::function<void()> postLater (std::weak_ptr<ClientConversation> weak, juce::String prompt, AssistantServer::Verbosity verbosity,
                                 std::optional<int> orchestrator, std::optional<int> worker, std::optional<int> describer)
{
    return [weak = std::move (weak), prompt = std::move (prompt), verbosity, orchestrator, worker, describer]
    {
        if (const auto conversation = weak.lock())
            conversation->post (prompt, verbosity, orchestrator, worker, describer);
    };
}

// A creation that failed leaves its conversation with the error and no
// longer busy; an empty one tells of the error first, one with a head of
// the activity first.
FailureCallback creationFailed (std::weak_ptr<VqAssistantServer> weakEngine, std::weak_ptr<ClientConversation> weakConversation,
                                bool errorFirst)
{
    return [weakEngine, weakConversation, errorFirst] (std::optional<int>, std::optional<int>, const juce::String& message)
    {
        const auto engine = weakEngine.lock();
        const auto local = weakConversation.lock();

        if (engine == nullptr || local == nullptr)
            return;

        // Captures by reference are enough here, as the lambda runs only inside this callback,
        // while the locked conversation and the message are still alive.
        const auto tellError = [&local, &message]
        {
            local->error = message;
            local->sendErrorChanged();
        };

        if (errorFirst)
            tellError();

        engine->setBusy (local.get(), false);

        if (! errorFirst)
            tellError();
    };
}
} // namespace

void VqAssistantServer::post (const juce::String& prompt)
{
    if (selectedConversation == nullptr)
        return;

    postPrompt (selectedConversation, prompt);
}

// Both a typed prompt and a redo come through here. The id decides the path: empty means the
// service has no such conversation yet, so the prompt has to wait in a continuation until the
// creation succeeds; if that fails, the continuation is never run.
void VqAssistantServer::postPrompt (std::shared_ptr<ClientConversation> conversation, const juce::String& prompt)
{
    // The choices of this moment travel with the prompt.
    const auto chosenVerbosity = verbosity;
    const auto orchestrator = orchestratorModelId;
    const auto worker = workerModelId;
    const auto describer = descriptionModelId;

    if (conversation->id.isNotEmpty())
    {
        conversation->post (prompt, chosenVerbosity, orchestrator, worker, describer);
        return;
    }

    // The conversation is copied, not moved, into the first argument: the order in which arguments
    // are evaluated is not fixed, and a move could leave postLater with an empty pointer, so the
    // prompt would never be posted.
    postConversation (conversation, prompt, postLater (conversation, prompt, chosenVerbosity, orchestrator, worker, describer));
}

void VqAssistantServer::postConversation (std::shared_ptr<ClientConversation> conversation, const juce::String& prompt,
                                          std::function<void()> continuation)
{
    // This comes before the branch below because postEmptyConversation sends the settings of the
    // first local round; brought up to date any later, they would miss the request.
    conversation->updateLocalRoundIfSelected();
    conversation->pushLocalAssistantRound (prompt);

    // A conversation from startNewConversation has its greeting as a local round and no round ids,
    // so its first prompt takes the empty path. With round ids there is a stored round to continue
    // from.
    if (conversation->roundIds.empty())
        postEmptyConversation (std::move (conversation), prompt, std::move (continuation));
    else
        postNonEmptyConversation (std::move (conversation), prompt, std::move (continuation));
}

void VqAssistantServer::postEmptyConversation (std::shared_ptr<ClientConversation> conversation, const juce::String& prompt,
                                               std::function<void()> continuation)
{
    // Raised before the request goes out, so that whichever callback answers finds the mark to
    // clear.
    setBusy (conversation.get(), true);

    const std::weak_ptr<VqAssistantServer> weakEngine = weak_from_this();
    const std::weak_ptr<ClientConversation> weakConversation = conversation;
    // Needs at least one local round, since front() on an empty list is undefined. For a new
    // conversation that is the greeting, which carries the settings the conversation started from.
    const auto settings = conversation->localRounds.front()->settings;

    api.createEmptyConversation (
        productId, schemaHash, schema, systemMessage, conversation->name, prompt, settings, WelcomeText,
        [weakEngine, weakConversation, continuation] (std::shared_ptr<Conversation> record, std::shared_ptr<Round> systemRecord)
        {
            const auto engine = weakEngine.lock();

            if (engine == nullptr)
                return;

            // Called before the conversation is looked up: the answer proves the service reachable
            // even if the conversation is gone.
            engine->fetchWhatIsMissing();

            const auto systemRound = ClientRound::server (*engine, systemRecord, std::nullopt);
            // Stored before the conversation refers to it, so that getRound for this id returns
            // this object and makes no placeholder.
            engine->storeRound (systemRound);

            const auto local = weakConversation.lock();

            if (local == nullptr)
                return;

            engine->setBusy (local.get(), false);
            local->id = record->id;
            local->name = record->name;
            local->intent = ClientConversation::intentFromText (record->intent);
            // The stored system round takes the place of the local rounds: the ids go from none to
            // one, and the local list is emptied. Both are done before the notice and the
            // selection, so listeners see a consistent conversation. The continuation comes last
            // because it posts to the id set above.
            local->roundIds = { systemRound->id };
            local->localRounds.clear();
            local->sendRoundsChanged();
            local->selectRound (systemRound->id);
            continuation();
        },
        creationFailed (weakEngine, weakConversation, true));
}

// The prompt is left unnamed because this creation request does not carry it; it reaches the
// service only through the continuation. The caller must have checked that there are round ids, as
// the last one becomes the head.
void VqAssistantServer::postNonEmptyConversation (std::shared_ptr<ClientConversation> conversation, const juce::String&,
                                                  std::function<void()> continuation)
{
    setBusy (conversation.get(), true);

    const std::weak_ptr<VqAssistantServer> weakEngine = weak_from_this();
    const std::weak_ptr<ClientConversation> weakConversation = conversation;

    api.createConversationWithHead (
        conversation->roundIds.back(), conversation->name,
        [weakEngine, weakConversation, continuation] (std::shared_ptr<Conversation> record)
        {
            const auto engine = weakEngine.lock();
            const auto local = weakConversation.lock();

            if (engine != nullptr)
                engine->fetchWhatIsMissing();

            if (engine == nullptr || local == nullptr)
                return;

            engine->setBusy (local.get(), false);
            local->id = record->id;
            local->name = record->name;

            // Only the round postConversation pushed for the prompt goes, because the continuation
            // posts that prompt again. Unlike the empty path, earlier local rounds and the round
            // ids stay.
            if (! local->localRounds.empty())
                local->localRounds.pop_back();

            local->sendRoundsChanged();
            continuation();
        },
        creationFailed (weakEngine, weakConversation, false));
}

void VqAssistantServer::redoLastPrompt (std::shared_ptr<ClientConversation> conversation)
{
    if (conversation == nullptr)
        return;

    const auto last = conversation->getLastRound();

    // The answer view offers redo only under an answer; without a round
    // there is no prompt to ask again.
    if (last == nullptr)
        return;

    // Read before the round is popped. The prompt then goes out with the choices in force now, not
    // those it was first asked with.
    const auto prompt = last->prompt;
    conversation->popLastRound();
    postPrompt (std::move (conversation), prompt);
}

void VqAssistantServer::storeRound (std::shared_ptr<ClientRound> round)
{
    // The move is only a cast until the assignment runs, so the key is still read from a valid
    // pointer. A round already stored under this id is replaced; holders of the old object keep
    // it.
    roundsById[round->id] = std::move (round);
}

std::shared_ptr<ClientRound> VqAssistantServer::getRound (const juce::String& id, bool fetch)
{
    if (const auto found = roundsById.find (id); found != roundsById.end())
    {
        const auto round = found->second;

        // A placeholder made with fetch false is read on the first call with fetch true. Further
        // calls while that request runs start no second one, and after a failure the next call
        // with fetch true tries again.
        if (fetch && fetchingRoundIds.count (id) == 0
            && (round->role == ClientRound::Role::placeholder || failedRoundIds.count (id) > 0))
            fetchRound (round);

        return round;
    }

    auto round = std::make_shared<ClientRound> (*this, id, juce::String(), ClientRound::Role::placeholder, juce::String(),
                                                juce::var(), "loading", ClientRound::ModelInfo(), std::nullopt);
    // Stored before the fetch, so that a caller asking meanwhile shares this object.
    roundsById[id] = round;

    if (fetch)
        fetchRound (round);

    return round;
}

void VqAssistantServer::fetchRound (std::shared_ptr<ClientRound> round)
{
    const auto id = round->id;
    failedRoundIds.erase (id);
    // Marked before the request: an answer that came at once would otherwise erase the id first
    // and leave it marked as being read for good, blocking every retry.
    fetchingRoundIds.insert (id);

    const std::weak_ptr<VqAssistantServer> weakEngine = weak_from_this();
    const std::weak_ptr<ClientRound> weakRound = round;

    api.getRound (
        id,
        [weakEngine, weakRound, id] (std::shared_ptr<Round> record)
        {
            if (const auto fetched = weakRound.lock())
            {
                // The record is read into the existing object, so everyone who was handed the
                // placeholder sees the content without asking again.
                fetched->readFrom (*record);
                fetched->sendChanged();
            }

            const auto engine = weakEngine.lock();

            if (engine == nullptr)
                return;

            engine->fetchingRoundIds.erase (id);
            engine->fetchWhatIsMissing();

            // The round shown became known: the host now plays it.
            if (const auto selected = engine->selectedConversation; selected != nullptr && selected->selectedRoundId == id)
                engine->loadSelectedRoundSettings (*selected, false);
        },
        [weakEngine, id] (std::optional<int>, std::optional<int>, const juce::String&)
        {
            if (const auto engine = weakEngine.lock())
            {
                engine->fetchingRoundIds.erase (id);
                // The round itself is left as it was and no notice is sent; the id is only
                // remembered, for getRound to retry.
                engine->failedRoundIds.insert (id);
            }
        });
}
} // namespace vq
