/*
 * Keeps a conversation's two round lists in step with the service: the ids of stored rounds, then
 * the local rounds still to be sent. Posting appends a placeholder answer, marks the conversation
 * busy and sends the local list. A reply turns the records into engine rounds, moves the selection
 * to the answer and empties the local list; a failure keeps that list and records the message.
 * Moving the selection to another round first saves the host's settings into the local round being
 * left.
 */
#include "libvq/assistant/ClientConversation.h"

#include "libvq/api/Round.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/VqAssistantServer.h"

#include <algorithm>

namespace vq
{
const juce::Time ClientConversation::DistantFuture = juce::Time::fromISO8601 ("3000-01-01T00:00:00.000Z");

ClientConversation::UserIntent ClientConversation::intentFromText (const juce::String& text)
{
    // The comparison is exact, case included: "Create" reads as none.
    if (text == "create")
        return UserIntent::create;

    if (text == "modify")
        return UserIntent::modify;

    return UserIntent::none;
}

ClientConversation::ClientConversation (VqAssistantServer& engineToUse,
                                        const juce::String& idToUse,
                                        const juce::String& nameToUse,
                                        UserIntent intentToUse,
                                        const std::vector<juce::String>& roundIdsToUse,
                                        const std::vector<std::shared_ptr<ClientRound>>& localRoundsToUse,
                                        const juce::Time& modifiedAtToUse)
    : engine (engineToUse),
      id (idToUse),
      name (nameToUse),
      intent (intentToUse),
      roundIds (roundIdsToUse),
      localRounds (localRoundsToUse),
      modifiedAt (modifiedAtToUse)
{
    // No listener can be attached yet, so this first selection is announced to nobody.
    selectLastRound();
}

ClientConversation::~ClientConversation()
{
    engine.setBusy (this, false);
}

void ClientConversation::sendRoundsChanged()
{
    listeners.call ([this] (Listener& listener) { listener.conversationRoundsChanged (*this); });
}

void ClientConversation::sendSelectedRoundChanged()
{
    listeners.call ([this] (Listener& listener) { listener.conversationSelectedRoundChanged (*this); });
}

void ClientConversation::sendErrorChanged()
{
    listeners.call ([this] (Listener& listener) { listener.conversationErrorChanged (*this); });
}

void ClientConversation::selectRound (const juce::String& roundId)
{
    // An empty id is ignored, so the selection can only be cleared by writing selectedRoundId
    // directly, as receivePostedRounds does.
    if (roundId.isEmpty() || roundId == selectedRoundId)
        return;

    // Has to run before selectedRoundId changes, or the host's settings would be saved into the
    // round being entered.
    updateLocalRoundIfSelected();
    selectedRoundId = roundId;
    sendSelectedRoundChanged();
}

void ClientConversation::selectLastRound()
{
    if (! localRounds.empty())
        selectRound (localRounds.back()->id);
    else if (! roundIds.empty())
        selectRound (roundIds.back());
}

std::shared_ptr<ClientRound> ClientConversation::findLocalRound (const juce::String& roundId) const
{
    const auto found = std::find_if (localRounds.begin(), localRounds.end(),
                                     [&roundId] (const auto& round) { return round->id == roundId; });
    return found != localRounds.end() ? *found : nullptr;
}

bool ClientConversation::hasRound (const juce::String& roundId) const
{
    return findLocalRound (roundId) != nullptr || std::find (roundIds.begin(), roundIds.end(), roundId) != roundIds.end();
}

void ClientConversation::updateLocalRoundIfSelected()
{
    // The host is asked for its settings only when the selected id names a local round.
    if (const auto round = findLocalRound (selectedRoundId))
        round->settings = engine.hostGetSettings();
}

std::shared_ptr<ClientRound> ClientConversation::getLastRound() const
{
    if (! localRounds.empty())
        return localRounds.back();

    if (! roundIds.empty())
        return engine.getRound (roundIds.back(), false);

    return nullptr;
}

void ClientConversation::popLastRound()
{
    error.clear();
    sendErrorChanged();

    const auto last = getLastRound();

    if (last == nullptr)
        return;

    const auto wasSelected = last->id == selectedRoundId;

    if (! localRounds.empty())
        localRounds.pop_back();
    else
        roundIds.pop_back();

    // The removed round is already out of its list, so selecting another does not save the host's
    // settings into it.
    if (wasSelected)
        selectLastRound();

    sendRoundsChanged();
}

void ClientConversation::pushLocalAssistantRound (const juce::String& prompt)
{
    // The placeholder carries the prompt but no settings. While it stays last in the local list,
    // post accepts no further prompt.
    localRounds.push_back (ClientRound::local (engine, ClientRound::Role::assistant, prompt, juce::var(),
                                               "*generating settings"));
    sendRoundsChanged();
}

void ClientConversation::post (const juce::String& prompt,
                               AssistantServer::Verbosity verbosity,
                               const std::optional<int>& orchestratorModelId,
                               const std::optional<int>& workerModelId,
                               const std::optional<int>& descriptionModelId)
{
    // A local assistant round at the end is the placeholder of an earlier post. It leaves through
    // receivePostedRounds on success or popLastRound after a failure, and only then can a new
    // prompt go out.
    if (! localRounds.empty() && localRounds.back()->role == ClientRound::Role::assistant)
        return;

    // The settings are copied into the request below, so the selected local round must take the
    // host's current ones first.
    updateLocalRoundIfSelected();
    pushLocalAssistantRound (prompt);
    engine.setBusy (this, true);

    std::vector<RoundToPost> rounds;
    rounds.reserve (localRounds.size());

    // The placeholder is sent too, since it carries the prompt: with one local round waiting, two
    // go out. The cast relies on the role numbers being those RoundToPost describes.
    for (const auto& round : localRounds)
        rounds.push_back ({ round->id, round->parentId, (int) round->role, round->prompt, round->settings, round->description });

    // The callbacks hold a weak reference, so a running request does not keep a closed
    // conversation alive.
    const std::weak_ptr<ClientConversation> weak = weak_from_this();

    engine.api.postRounds (
        id, roundIds.empty() ? juce::String() : roundIds.back(), std::move (rounds), orchestratorModelId, workerModelId,
        [weak, verbosity, descriptionModelId] (const std::vector<std::shared_ptr<Round>>& records, const std::optional<Plan>& plan)
        {
            if (const auto conversation = weak.lock())
            {
                conversation->engine.fetchWhatIsMissing();
                conversation->receivePostedRounds (records, plan, verbosity, descriptionModelId);
            }
        },
        [weak] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            const auto conversation = weak.lock();

            if (conversation == nullptr)
                return;

            // The local rounds stay as they were, placeholder included, so nothing the user
            // entered is lost and the failed prompt can still be read from the last round.
            conversation->error = message;
            conversation->sendErrorChanged();
            conversation->engine.setBusy (conversation.get(), false);
        });
}

void ClientConversation::receivePostedRounds (const std::vector<std::shared_ptr<Round>>& records,
                                              const std::optional<Plan>& plan,
                                              AssistantServer::Verbosity verbosity,
                                              const std::optional<int>& descriptionModelId)
{
    for (const auto& record : records)
    {
        const auto round = ClientRound::server (engine, record, plan);
        // Stored before its id is listed or selected, so that a lookup by id in the engine can
        // find it.
        engine.storeRound (round);
        roundIds.push_back (round->id);

        if (round->role == ClientRound::Role::assistant)
        {
            round->modelInfo = modelInfoFromApiRound (engine.api, *record);
            round->sendChanged();

            if (round->description.isEmpty())
                round->generateDescription (verbosity, descriptionModelId);

            // Runs for each assistant record, so with two answers in one reply both are announced
            // and the later one stays selected.
            selectRound (round->id);
        }
    }

    localRounds.clear();

    // A reply without an answer may have taken the selected local round
    // away; a selection naming no round would never resolve in the view.
    if (! hasRound (selectedRoundId))
    {
        // The local list is empty by now, so the last service id is chosen; when there is none
        // either, the selection stays empty.
        selectedRoundId.clear();
        selectLastRound();
    }

    sendRoundsChanged();
    engine.setBusy (this, false);
}
} // namespace vq
