/*
 * Builds rounds from local values or from a service record, refreshes them, and runs the request
 * that has the service describe one. Both factories end in the same constructor, and server and
 * readFrom translate a record through the same helpers, so a new and a refreshed round read alike.
 * A description request raises generatingDescription and the engine's busy mark; either reply
 * stores its result, tells the listeners and then lowers both through endDescriptionRequest.
 */
#include "libvq/assistant/ClientRound.h"

#include "libvq/api/Model.h"
#include "libvq/api/ModelCache.h"
#include "libvq/api/Round.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/VqAssistantServer.h"

namespace vq
{
namespace
{
juce::String modelName (const VqApi& api, const std::optional<int>& id)
{
    if (! id.has_value() || api.modelCache == nullptr)
        return {};

    // A cached "a/b/model" gives "model"; a name without a slash comes back whole.
    if (const auto model = api.modelCache->getCachedObject (*id))
        return model->name.fromLastOccurrenceOf ("/", false, false);

    return {};
}
} // namespace

ClientRound::Role ClientRound::roleFromText (const juce::String& text)
{
    if (text == "user")
        return Role::user;

    if (text == "assistant")
        return Role::assistant;

    return Role::system;
}

ClientRound::ModelInfo modelInfoFromApiRound (const VqApi& api, const Round& record)
{
    return { modelName (api, record.orchestratorModelId),
             modelName (api, record.workerModelId),
             modelName (api, record.descriptionModelId) };
}

ClientRound::ClientRound (VqAssistantServer& engineToUse,
                          const juce::String& idToUse,
                          const juce::String& parentIdToUse,
                          Role roleToUse,
                          const juce::String& promptToUse,
                          const juce::var& settingsToUse,
                          const juce::String& descriptionToUse,
                          const ModelInfo& modelInfoToUse,
                          const std::optional<Plan>& planToUse)
    : engine (engineToUse),
      id (idToUse),
      parentId (parentIdToUse),
      role (roleToUse),
      prompt (promptToUse),
      settings (settingsToUse),
      description (descriptionToUse),
      modelInfo (modelInfoToUse),
      plan (planToUse)
{
}

ClientRound::~ClientRound()
{
    // The engine is held by plain reference and called here, so it must outlive the round.
    engine.setBusy (this, false);
}

std::shared_ptr<ClientRound> ClientRound::local (VqAssistantServer& engine, Role role, const juce::String& prompt,
                                                 const juce::var& settings, const juce::String& description)
{
    return std::make_shared<ClientRound> (engine, juce::Uuid().toString(), juce::String(), role, prompt, settings,
                                          description, ModelInfo(), std::nullopt);
}

std::shared_ptr<ClientRound> ClientRound::server (VqAssistantServer& engine, std::shared_ptr<Round> record,
                                                  const std::optional<Plan>& plan)
{
    jassert (record != nullptr);
    // A juce::var shares its object when copied; the clone keeps later edits of either side's
    // settings from reaching the other.
    return std::make_shared<ClientRound> (engine, record->id, record->parentRoundId, roleFromText (record->role),
                                          record->prompt, record->settings.clone(), record->description,
                                          modelInfoFromApiRound (engine.api, *record), plan);
}

// Sends no change itself: the caller does so once it has finished writing.
void ClientRound::readFrom (const Round& record)
{
    parentId = record.parentRoundId;
    role = roleFromText (record.role);
    prompt = record.prompt;
    settings = record.settings.clone();
    description = record.description;
    modelInfo = modelInfoFromApiRound (engine.api, record);
}

void ClientRound::sendChanged()
{
    listeners.call ([this] (Listener& listener) { listener.roundChanged (*this); });
}

void ClientRound::generateDescription (AssistantServer::Verbosity verbosity, const std::optional<int>& descriptionModelId)
{
    error.clear();
    sendChanged();

    // A call made while a request is already running skips this second notice.
    if (! generatingDescription)
    {
        generatingDescription = true;
        sendChanged();
    }

    engine.setBusy (this, true);

    // Needs a shared_ptr owner already in place, so this cannot be called from a constructor.
    const std::weak_ptr<ClientRound> weak = weak_from_this();

    engine.api.requestDescription (
        id, (int) verbosity, descriptionModelId,
        [weak] (std::shared_ptr<Round> record)
        {
            // The strong pointer also keeps the round alive if a listener drops the last other
            // reference during sendChanged.
            const auto round = weak.lock();

            if (round == nullptr)
                return;

            // A reply is also the occasion to fetch a user or models the engine still lacks.
            round->engine.fetchWhatIsMissing();
            round->modelInfo = modelInfoFromApiRound (round->engine.api, *record);
            round->description = record->description;
            // Listeners hear of the new description while generatingDescription is still true,
            // then once more when it falls.
            round->sendChanged();
            round->endDescriptionRequest();
        },
        [weak] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            const auto round = weak.lock();

            if (round == nullptr)
                return;

            // The previous description and model names stay as they were.
            round->error = message;
            round->sendChanged();
            round->endDescriptionRequest();
        });
}

void ClientRound::endDescriptionRequest()
{
    // With two requests running, the first reply lowers the flag; the second finds it false and
    // sends no further notice from here.
    if (generatingDescription)
    {
        generatingDescription = false;
        sendChanged();
    }

    engine.setBusy (this, false);
}
} // namespace vq
