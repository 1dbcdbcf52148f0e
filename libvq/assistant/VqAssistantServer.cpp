#include "libvq/assistant/VqAssistantServer.h"

#include "libvq/api/User.h"
#include "libvq/api/VqApi.h"
#include "libvq/api/VqDataDirectory.h"
#include "libvq/assistant/CanonicalSchema.h"
#include "libvq/assistant/HostText.h"
#include "libvq/assistant/MarshalToMessageThread.h"

#include <limits>
#include <utility>

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace
{
// The schema must be an object; anything else a host hands over (null,
// malformed, too deep, another kind of value) is taken as the empty one.
juce::var readSchema (const char* schemaJson)
{
    auto parsed = parseHostJson (schemaJson);

    if (parsed.getDynamicObject() != nullptr)
        return parsed;

    return juce::var (new juce::DynamicObject());
}

// A stored model id: -1 for none. The file is the user's to edit, so a
// number outside int's range counts as none rather than overflowing.
std::optional<int> readModelId (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto digits = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;

    if (digits.length() > 10)
        return std::nullopt;

    const auto value = trimmed.getLargeIntValue();

    if (value == -1 || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;

    return (int) value;
}
} // namespace

//==============================================================================
VqAssistantServer::VqAssistantServer (VqApi& apiToUse,
                                      const char* productIdText,
                                      const char* datasetUserIdText,
                                      const char* schemaJson,
                                      const char* systemMessageText,
                                      const char* fallbackSettingsJson,
                                      FreeStringFunction freeStringFunction,
                                      AssistantClient* hostClient)
    : api (apiToUse),
      apiOwner (apiToUse.shared_from_this()),
      productId (readHostText (productIdText)),
      datasetUserId (readHostText (datasetUserIdText)),
      schema (readSchema (schemaJson)),
      schemaHash (computeSchemaHash (schema)),
      systemMessage (readHostText (systemMessageText)),
      client (hostClient),
      freeString (freeStringFunction),
      hostGetSettings (makeHostSettingsReader (clientSlot(), freeStringFunction)),
      hostApplySettings (makeHostSettingsApplier (clientSlot())),
      fallbackSettings (parseHostJson (fallbackSettingsJson)),
      datasetBuilder (*this,
                      makeHostSettingsReader (clientSlot(), freeStringFunction),
                      makeHostPresetListReader (clientSlot(), freeStringFunction),
                      makeHostPresetLoader (clientSlot())),
      properties (VqDataDirectory::get().getChildFile (".properties"), settingsSaveDelayMs)
{
    lastSessionState = api.auth->getSessionState();
    lastSessionUserName = api.auth->getCurrentUserId();
}

VqAssistantServer::~VqAssistantServer()
{
    api.auth->removeListener (this);
    listeners.clear();
    settingsWakeToRing.store (nullptr);
    settingsWake.reset();
    settingsDrainTimer.stop();
    busy.clear();

    if (selectedConversation != nullptr)
        selectedConversation->removeListener (this);

    if (releasedByHost)
        --api.releasedServersHolding;
}

HostClientSlot VqAssistantServer::clientSlot()
{
    return { clientLock, client, clientReleased };
}

//==============================================================================
AssistantServer* VqAssistantServer::create (VqApi* api,
                                            const char* productId,
                                            const char* datasetUserId,
                                            const char* schemaJson,
                                            const char* systemMessage,
                                            const char* fallbackSettingsJson,
                                            FreeStringFunction freeString,
                                            AssistantClient* client)
{
    // Held until the server holds its own.
    const auto apiOwner = VqApi::findLive (api);

    if (apiOwner == nullptr)
        return nullptr;

    auto server = std::make_shared<VqAssistantServer> (*api, productId, datasetUserId, schemaJson, systemMessage,
                                                       fallbackSettingsJson, freeString, client);
    server->selfReference = server;

    try
    {
        server->readSettingsFile();

        // The first conversation, its fallback settings applied on this
        // thread before the host gets the server.
        server->startNewConversation (true, {}, {}, true);

        // Auth's listener list belongs to the message thread.
        marshalToMessageThread (*server, "CreateAssistantServer", [raw = server.get()] { raw->joinAuth(); });
    }
    catch (...)
    {
        server->stopCallingHost();
        server->selfReference.reset();
        releaseOnMessageThread (std::move (server));
        throw;
    }

    return server.get();
}

void VqAssistantServer::joinAuth()
{
    auto& auth = *api.auth;
    auth.addListener (this);

    // The state may have moved on since construction; nobody told us then.
    if (auth.getSessionState() != lastSessionState || auth.getCurrentUserId() != lastSessionUserName)
    {
        authSessionChanged();
    }
    else if (lastSessionState == Auth::signedInState)
    {
        fetchUser();
        fetchModels();
    }

    if (auth.getSessionState() == Auth::signedInState)
        fetchMoreConversations();

    // From now on a reported change wakes a drain; what was reported before
    // is drained at once.
    settingsWake = std::make_unique<WakeSignal> ([this] { drainSettingsChanges(); });
    settingsWakeToRing.store (settingsWake.get(), std::memory_order_release);
    settingsWake->ring();
}

void VqAssistantServer::readSettingsFile()
{
    const auto storedVerbosity = properties.getValue (verbosityKey);

    if (storedVerbosity == "Verbosity_Low")
        verbosity = Low;
    else if (storedVerbosity == "Verbosity_Medium")
        verbosity = Medium;
    else
        verbosity = High;

    backgroundAnimationEnabled = properties.getValue (animationDisabledKey) != "true";

    const auto readModel = [this] (const char* key, std::optional<int>& id)
    {
        if (properties.containsKey (key))
            id = readModelId (properties.getValue (key));
    };

    readModel (orchestratorModelKey, orchestratorModelId);
    readModel (workerModelKey, workerModelId);
    readModel (descriptionModelKey, descriptionModelId);
}

//==============================================================================
void VqAssistantServer::authSessionChanged()
{
    const auto state = api.auth->getSessionState();
    const auto userId = api.auth->getCurrentUserId();

    if (state == lastSessionState && userId == lastSessionUserName)
        return;

    // Noted first: a fetch that ends at once must find them current.
    lastSessionState = state;
    lastSessionUserName = userId;

    user.reset();
    sendUserChanged();

    if (state == Auth::signedInState)
    {
        fetchUser();
        fetchModels();
    }
}

void VqAssistantServer::fetchUser()
{
    if (user != nullptr)
        return;

    const auto requestedFor = api.auth->getCurrentUserId();

    // The triggers of recovery can come in a burst: one request per user is
    // enough. A request for another user (the session changed meanwhile)
    // does not count; its record is dropped when it comes.
    if (userRequestedFor == requestedFor)
        return;

    userRequestedFor = requestedFor;
    std::weak_ptr<VqAssistantServer> weak = weak_from_this();

    const auto finished = [] (VqAssistantServer& self, const juce::String& id)
    {
        if (self.userRequestedFor == id)
            self.userRequestedFor.reset();
    };

    api.getMe ([weak, requestedFor, finished] (std::shared_ptr<User> record)
               {
                   const auto self = weak.lock();

                   if (self == nullptr)
                       return;

                   finished (*self, requestedFor);

                   // The user may have changed while the request ran.
                   const auto& auth = *self->api.auth;

                   if (record != nullptr && auth.getSessionState() == Auth::signedInState && record->id == auth.getCurrentUserId())
                   {
                       self->user = std::move (record);
                       self->sendUserChanged();
                       self->dropAnsweredFetchError();
                   }

                   // Only the models: asking for the user again here would
                   // loop on a record that keeps being dropped.
                   if (! self->modelsArrived && auth.getSessionState() == Auth::signedInState)
                       self->fetchModels();
               },
               [weak, requestedFor, finished] (std::optional<int>, std::optional<int>, const juce::String& message)
               {
                   const auto self = weak.lock();

                   if (self == nullptr)
                       return;

                   finished (*self, requestedFor);

                   if (self->api.auth->getCurrentUserId() != requestedFor)
                       return;

                   self->user.reset();
                   self->sendUserChanged();
                   self->error = message;
                   self->userFetchFailure = message;
                   self->sendErrorChanged();
               });
}

void VqAssistantServer::fetchModels()
{
    if (fetchingModels)
        return;

    fetchingModels = true;
    std::weak_ptr<VqAssistantServer> weak = weak_from_this();

    // The API keeps the models in its cache, where rounds find their names.
    // The service's default ids are not kept: an id the reply lacks reads
    // as 0, and a round would then ask for model 0.
    api.listModels (productId,
                    [weak] (auto&&...)
                    {
                        if (const auto self = weak.lock())
                        {
                            self->fetchingModels = false;
                            self->modelsArrived = true;
                            self->dropAnsweredFetchError();

                            if (self->api.auth->getSessionState() == Auth::signedInState)
                                self->fetchUser();
                        }
                    },
                    [weak] (auto&&...)
                    {
                        if (const auto self = weak.lock())
                            self->fetchingModels = false;
                    });
}

void VqAssistantServer::fetchWhatIsMissing()
{
    if (api.auth->getSessionState() != Auth::signedInState)
        return;

    fetchUser();

    if (! modelsArrived)
        fetchModels();
}

void VqAssistantServer::dropAnsweredFetchError()
{
    if (user == nullptr || ! modelsArrived || userFetchFailure.isEmpty())
        return;

    const auto answered = std::exchange (userFetchFailure, {});

    // Something else may have been reported since; that is not answered.
    if (error != answered)
        return;

    error.clear();
    sendErrorChanged();
}

//==============================================================================
void VqAssistantServer::addListener (Listener* listener)
{
    listeners.add (listener);
}

void VqAssistantServer::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void VqAssistantServer::setPage (Page newPage)
{
    if (newPage == page)
        return;

    page = newPage;
    listeners.call ([] (Listener& l) { l.assistantPageChanged(); });
}

void VqAssistantServer::sendUserChanged()
{
    listeners.call ([] (Listener& l) { l.assistantUserChanged(); });
}

void VqAssistantServer::sendErrorChanged()
{
    listeners.call ([] (Listener& l) { l.assistantErrorChanged(); });
}

void VqAssistantServer::sendActivityChanged()
{
    listeners.call ([] (Listener& l) { l.assistantActivityChanged(); });
}
} // namespace vq
