#pragma once

#include "libvq/api/ApiConfig.h"
#include "libvq/api/BearerTokenSource.h"
#include "libvq/api/RAIIJuceGUI.h"
#include "libvq/api/TypedRequests.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vq
{
class Auth;
class RequestScheduler;
class ModelCache;
class UserCache;
struct Conversation;
struct Dataset;
struct Model;
struct PlanEntry;
struct Round;
struct User;

// One round as postRounds sends it: the six fields the service stores, the
// role as its number (0 is the placeholder, sent as "unkown", then system,
// user, assistant). Plain, so that the layer above decides what a round is.
struct RoundToPost
{
    juce::String id;
    juce::String parentId;
    int role = 0;
    juce::String prompt;
    juce::var settings;     // sent as it is; void goes as null
    juce::String description;
};

// The service client object that CreateApi hands to a host: the request
// pool, the base URLs of the services, the sign-in state, the caches of
// models and users, and the endpoints of the assistant and account
// services. It owns itself from CreateApi to ReleaseApi; code inside the
// library takes further owners from its weak self reference.
//
// Every endpoint is called on the message thread and ends in exactly one
// call of its success or its failure callback, later, on the message thread
// (none once the message loop has gone). Ids and other texts are
// percent-encoded before they become part of a path or a query.
class VqApi : public std::enable_shared_from_this<VqApi>
{
public:
    // Joins the message loop and starts the request pool; throws when
    // either cannot be had.
    VqApi (int abiVersion, const juce::String& accountApiBaseUrl, const juce::String& assistantApiBaseUrl);

    // Cancels every request before anything else goes, without waiting for
    // them to come back.
    ~VqApi();

    // CreateApi: null for an ABI version other than 2 to 4 or an environment
    // name Auth refuses; otherwise a new object. Throws when it cannot be
    // built, after releasing what was.
    static VqApi* create (const ApiConfig* config, int abiVersion);

    // ReleaseApi: drops the object's own reference. The destruction runs on
    // the library's message thread, where timers and completions run; the
    // caller waits for it, at most handOverWaitMs, unless a released
    // assistant server still holds the object (see releasedServersHolding).
    static void release (VqApi* api);

    // An owner of the object when it is one that create returned and release
    // has not yet been given; null for any other pointer, null included.
    // Hosts hand objects back through C, so a pointer is never trusted on
    // its own.
    static std::shared_ptr<VqApi> findLive (const VqApi* api);

    // The last owner of an object lets go of it on the message thread (at
    // once when already there, or when there is no loop to post to), waiting
    // as release does.
    static void releaseOnMessageThread (std::shared_ptr<VqApi> owner);

    using ModelsCallback = std::function<void (std::vector<std::shared_ptr<Model>> models, int orchestratorModelId,
                                               int workerModelId, int descriptionModelId)>;
    using ModelCallback = std::function<void (std::shared_ptr<Model>)>;
    using ConversationCallback = std::function<void (std::shared_ptr<Conversation>)>;
    using ConversationsCallback = std::function<void (const std::vector<std::shared_ptr<Conversation>>& conversations,
                                                      const juce::String& link)>;
    using RoundCallback = std::function<void (std::shared_ptr<Round>)>;
    using RoundsPostedCallback = std::function<void (const std::vector<std::shared_ptr<Round>>& rounds,
                                                     const std::optional<std::vector<std::shared_ptr<PlanEntry>>>& plan)>;
    using UserCallback = std::function<void (std::shared_ptr<User>)>;
    using DatasetCallback = std::function<void (std::shared_ptr<Dataset>)>;

    // The product's models with the service's default model for each role;
    // the models are stored in the model cache first.
    void listModels (const juce::String& productId, ModelsCallback onModels, FailureCallback onFailure);

    // One model, stored in the model cache first.
    void getModel (int id, ModelCallback onModel, FailureCallback onFailure);

    // A new conversation with its system round. The name is left out when
    // it is empty.
    void createEmptyConversation (const juce::String& productId,
                                  const juce::String& schemaHash,
                                  const juce::var& schema,
                                  const juce::String& systemMessage,
                                  const juce::String& name,
                                  const juce::String& prompt,
                                  const juce::var& settings,
                                  const juce::String& welcomeMessage,
                                  std::function<void (std::shared_ptr<Conversation>, std::shared_ptr<Round>)> onCreated,
                                  FailureCallback onFailure);

    // A new conversation branching from an existing round.
    void createConversationWithHead (const juce::String& headRoundId, const juce::String& name,
                                     ConversationCallback onCreated, FailureCallback onFailure);

    // One page of the product's conversations; the link of the previous
    // page (empty for the first) asks for the next. An empty link in the
    // answer means there is no further page.
    void listConversations (const juce::String& productId, const juce::String& schemaHash, const juce::String& link,
                            int count, ConversationsCallback onPage, FailureCallback onFailure);

    void getRound (const juce::String& roundId, RoundCallback onRound, FailureCallback onFailure);

    // Stores the rounds after the parent (empty when there is none); the
    // service answers with the rounds it stored, in order, and the plan it
    // followed, absent when it sent none. The two model ids are sent only
    // when given.
    void postRounds (const juce::String& conversationId, const juce::String& parentRoundId,
                     std::vector<RoundToPost> rounds, const std::optional<int>& orchestratorModelId,
                     const std::optional<int>& workerModelId, RoundsPostedCallback onPosted, FailureCallback onFailure);

    // Asks the service to describe the round's settings. The verbosity is
    // sent as "low", "medium" or "high" for 0, 1 and 2 and left out for any
    // other value; the model id only when given.
    void requestDescription (const juce::String& roundId, int verbosity, const std::optional<int>& descriptionModelId,
                             RoundCallback onRound, FailureCallback onFailure);

    // The signed-in user, from the account service.
    void getMe (UserCallback onUser, FailureCallback onFailure);

    // One user by id, stored in the user cache first.
    void getUser (const juce::String& id, UserCallback onUser, FailureCallback onFailure);

    // Creates the dataset record, then sends the examples (as JSON) with a
    // PUT to the upload address the record carries, without the sign-in
    // header. Only an https address is contacted (plain http only on this
    // computer); no redirect is followed; the PUT ends within
    // getUploadTimeLimitMs. Releasing the object between the two steps ends
    // the call without a callback. With onCreated, the record is handed
    // over once it exists and carries an upload address, before the PUT:
    // when only the PUT fails, uploadExamples sends the examples to the same
    // record again instead of making another.
    void uploadDataset (const juce::String& productId,
                        const juce::String& name,
                        const juce::String& description,
                        const juce::var& schema,
                        const juce::String& schemaHash,
                        const juce::var& examples,
                        DatasetCallback onUploaded,
                        FailureCallback onFailure,
                        DatasetCallback onCreated = {});

    // The second step of uploadDataset alone: the examples to the upload
    // address of a record the service made earlier.
    void uploadExamples (std::shared_ptr<Dataset> record,
                         const juce::var& examples,
                         DatasetCallback onUploaded,
                         FailureCallback onFailure);

    // The time limit of the examples' upload (10 minutes). Tests shorten it.
    static int getUploadTimeLimitMs();
    static void setUploadTimeLimitMs (int milliseconds);

    static constexpr int cacheMaxAgeSeconds = 300;
    static constexpr int minAbiVersion = 2;
    static constexpr int maxAbiVersion = 4;

    // Assistant servers that hosts have released and that still hold this
    // object on their way out: while any does, ReleaseApi's reference is not
    // the last, and ReleaseApi has nothing to wait for.
    std::atomic<int> releasedServersHolding { 0 };

    juce::SharedResourcePointer<RAIIJuceGUI> messageLoop;
    std::shared_ptr<RequestScheduler> scheduler;
    const int abiVersion;
    const juce::String accountApiBaseUrl;
    const juce::String assistantApiBaseUrl;
    std::shared_ptr<Auth> auth;
    std::shared_ptr<UserCache> userCache;
    std::shared_ptr<ModelCache> modelCache;
    std::shared_ptr<VqApi> self;

private:
    // The same object as auth, as the endpoints' requests ask it for tokens.
    std::shared_ptr<BearerTokenSource> tokens;

    JUCE_DECLARE_NON_COPYABLE (VqApi)
};
} // namespace vq
