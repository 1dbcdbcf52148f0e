#pragma once

#include "platform/WakeSignal.h"

#include "libvq/assistant/AssistantServer.h"
#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/SettingsChangeRing.h"
#include "libvq/assistant/HostBridges.h"
#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetEngine.h"
#include "libvq/signin/Auth.h"
#include "platform/StrictPropertiesFile.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vq
{
class VqApi;
class VqLookAndFeel;
struct User;

// The engine behind the AssistantServer a host holds: everything the
// assistant window shows, the exchange with the host, the dataset builder,
// the window itself and the assistant's settings file.
//
// Threads. The host's calls come on any thread (see AssistantServer.h).
// Everything else runs on the library's message thread, and so does the
// destructor: the server owns itself (selfReference) from creation until
// the host releases it, posted work and service completions hold weak
// references only, and the last reference is always let go of there, so
// that the window never dies on another thread or under running work.
class VqAssistantServer : public AssistantServer,
                          public DatasetEngine,
                          public Auth::Listener,
                          public ClientConversation::Listener,
                          public std::enable_shared_from_this<VqAssistantServer>
{
public:
    // The window's pages.
    enum Page : int
    {
        chatPage = 0,
        historyPage = 1,
        datasetBuilderPage = 2
    };

    // The window and its pages; every call comes on the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void assistantUserChanged() {}
        virtual void assistantPageChanged() {}
        virtual void assistantErrorChanged() {}
        virtual void assistantConversationsChanged() {}
        virtual void assistantConversationSelectionChanged() {}
        virtual void assistantActivityChanged() {}
        virtual void assistantVisibilityChanged() {}
    };

    // The window is made above this layer: the window's layer installs the
    // function that makes it, before the first server is created. The
    // window takes the look-and-feel and runs onClose when its close button
    // is pressed.
    using WindowFactory = std::unique_ptr<juce::DocumentWindow> (*) (VqAssistantServer& server,
                                                                      std::unique_ptr<VqLookAndFeel> lookAndFeel,
                                                                      std::function<void()> onClose);
    static void setWindowFactory (WindowFactory factory);

    // Saved this long after the settings menu changed a key.
    static constexpr int settingsSaveDelayMs = 3000;

    // The keys of the assistant's settings file.
    static constexpr const char* verbosityKey = "last_saved_verbosity_level";
    static constexpr const char* animationDisabledKey = "background_animation_disabled";
    static constexpr const char* orchestratorModelKey = "orchestrator_model_id";
    static constexpr const char* workerModelKey = "worker_model_id";
    static constexpr const char* descriptionModelKey = "description_model_id";
    static constexpr const char* tutorialKey = "should_run_tutorial";

    // Use create: the server must be owned by a std::shared_ptr.
    VqAssistantServer (VqApi& api,
                       const char* productId,
                       const char* datasetUserId,
                       const char* schemaJson,
                       const char* systemMessage,
                       const char* fallbackSettingsJson,
                       FreeStringFunction freeString,
                       AssistantClient* client);

    ~VqAssistantServer() override;

    // CreateAssistantServer: null, making nothing, when `api` is not a live
    // API object; otherwise the new server, owning itself. Throws when it
    // cannot be made, after letting go of what was made.
    static AssistantServer* create (VqApi* api,
                                    const char* productId,
                                    const char* datasetUserId,
                                    const char* schemaJson,
                                    const char* systemMessage,
                                    const char* fallbackSettingsJson,
                                    FreeStringFunction freeString,
                                    AssistantClient* client);

    // ReleaseAssistantServer.
    static void release (AssistantServer* server);

    //==============================================================================
    // AssistantServer
    void startNewConversation (const char* name) override;
    void settingsChanged (const char* name) override;
    bool isVisible() const override;
    void setVisible (bool visible) override;
    void setBounds (int x, int y, int width, int height) override;

    // Auth::Listener
    void authSessionChanged() override;

    // DatasetEngine (VqAssistantServerDataset.cpp)
    VqApi& getDatasetApi() override;
    juce::String getDatasetProductId() const override;
    juce::var getDatasetSchema() const override;
    juce::String getDatasetSchemaHash() const override;
    void showChatPage() override;
    void setGeneratingDataset (bool generating) override;
    bool isGeneratingDataset() const override;

    //==============================================================================
    void fetchUser();
    void fetchModels();

    // Signed in, asks for the user record and the models where either is
    // still missing and not already asked for. A start that could not reach
    // the service is recovered from this: closing the error, showing the
    // window and every later success of the engine's requests (the service
    // is reachable again) call it.
    void fetchWhatIsMissing();

    // Once the user's record and the models are both here, an error that
    // only said they could not be had is out of date, and goes. Any other
    // error stays until the user closes it.
    void dropAnsweredFetchError();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void setPage (Page newPage);

    void sendUserChanged();
    void sendErrorChanged();
    void sendActivityChanged();

    // Clears `client`: once this returns, no call into the host starts, and
    // none is running on another thread.
    void stopCallingHost();

    // Moves selfReference out: the server's hold on itself ends with it.
    std::shared_ptr<VqAssistantServer> releaseSelf();

    // Lets go of a reference on the library's message thread: at once when
    // already there outside any call into the host, otherwise by a posted
    // DeferredRelease. With waitForIt, a host thread outside any call into
    // the host waits for it, at most handOverWaitMs (see HandOver::wait).
    static void releaseOnMessageThread (std::shared_ptr<VqAssistantServer> reference, bool waitForIt = true);

    //==============================================================================
    // Conversations and the engine's notices (VqAssistantServerConversations.cpp).
    static const juce::String WelcomeText;
    static const juce::String WelcomeTextModify;
    static constexpr int conversationPageSize = 20;

    // A new local conversation with its greeting, first in the list and
    // selected; with apply its settings go to the host. Does nothing while
    // a dataset is being generated.
    void startNewConversation (bool settingsModified, const juce::String& name, const juce::var& settings, bool apply);

    // The conversation that was skipped while a dataset was generated, once
    // the list is empty.
    void startNewConversationIfNoneLeft();

    void appendConversation (std::shared_ptr<ClientConversation> conversation, bool flag, bool apply);
    void setSelectedConversation (std::shared_ptr<ClientConversation> conversation, bool flag, bool apply);
    void sendConversationsChanged();
    void fetchMoreConversations();
    void deleteConversation (std::shared_ptr<ClientConversation> conversation);
    void clearError();

    // Posting and the round store (VqAssistantServerRounds.cpp).
    void post (const juce::String& prompt);
    void postConversation (std::shared_ptr<ClientConversation> conversation, const juce::String& prompt,
                           std::function<void()> continuation);
    void postEmptyConversation (std::shared_ptr<ClientConversation> conversation, const juce::String& prompt,
                                std::function<void()> continuation);
    void postNonEmptyConversation (std::shared_ptr<ClientConversation> conversation, const juce::String& prompt,
                                   std::function<void()> continuation);
    void redoLastPrompt (std::shared_ptr<ClientConversation> conversation);

    // The prompt of post and redo: posted at once to a conversation on the
    // service, after its creation to one that exists only here, with the
    // user's choices of this moment.
    void postPrompt (std::shared_ptr<ClientConversation> conversation, const juce::String& prompt);

    // The stored round of this id, a "loading" placeholder when it is new;
    // with fetch, read from the service unless known or being read.
    std::shared_ptr<ClientRound> getRound (const juce::String& id, bool fetch);
    void fetchRound (std::shared_ptr<ClientRound> round);
    void storeRound (std::shared_ptr<ClientRound> round);

    // Conversations and rounds with a request in flight; a change is
    // announced as activity.
    bool isBusy (const void* object) const;
    void setBusy (const void* object, bool busy);

    // The settings exchange (VqAssistantServerSettingsExchange.cpp).
    static constexpr int settingsDrainIntervalMs = 20; // the drop window after a dataset run
    void drainSettingsChanges();
    void settingsChangedExternally();
    void markSettingsModified (bool modified);
    void loadSelectedRoundSettings (ClientConversation& conversation, bool newConversation);

    // Every push of settings to the host: the host's reports made meanwhile
    // are its echo, not the user's changes. Nothing while a push runs.
    void applySettingsToHost (const juce::var& settings, bool newConversation);

    // ClientConversation::Listener: the selected conversation only.
    void conversationRoundsChanged (ClientConversation&) override {}
    void conversationSelectedRoundChanged (ClientConversation& conversation) override;
    void conversationErrorChanged (ClientConversation&) override {}

    //==============================================================================
    VqApi& api;
    std::shared_ptr<VqApi> apiOwner;
    juce::String productId;
    juce::String datasetUserId;
    juce::var schema;
    juce::String schemaHash;
    juce::String systemMessage;
    std::recursive_mutex clientLock;
    AssistantClient* client = nullptr;
    std::atomic<bool> clientReleased { false };
    // Set by ReleaseAssistantServer; the destructor uncounts it from the
    // API object's releasedServersHolding.
    std::atomic<bool> releasedByHost { false };
    FreeStringFunction freeString = nullptr;
    std::function<juce::var()> hostGetSettings;
    std::function<void (const juce::var&, bool)> hostApplySettings;
    juce::var fallbackSettings;
    std::shared_ptr<VqAssistantServer> selfReference;
    std::unordered_set<const void*> busy;
    std::vector<std::shared_ptr<ClientConversation>> conversations;
    std::shared_ptr<ClientConversation> selectedConversation;
    SettingsChangeRing settingsChangeRing;
    std::atomic<bool> settingsChangePending { false };
    bool dropNextSettingsDrain = false;
    // Wakes the message thread for a drain after the host reported a change.
    // Made once the server has joined the session; read by settingsChanged
    // on any thread.
    std::unique_ptr<WakeSignal> settingsWake;
    std::atomic<WakeSignal*> settingsWakeToRing { nullptr };
    // After a dataset run: one drain a moment later, which drops what the
    // host still reports of the run's loads (unless a wake drained first).
    FunctionTimer settingsDrainTimer { [this]
                                       {
                                           settingsDrainTimer.stop();
                                           drainSettingsChanges();
                                       } };
    juce::StringArray changedSettingNames;
    juce::String conversationsLink;
    bool hasMoreConversations = true;
    bool fetchingConversations = false;
    // Pages in a row that listed nothing new. A service that keeps handing
    // out new links without new conversations is not followed for ever.
    int pagesWithoutNewConversations = 0;
    static constexpr int maxPagesWithoutNewConversations = 50;
    std::unordered_map<juce::String, std::shared_ptr<ClientRound>> roundsById;
    std::unordered_set<juce::String> fetchingRoundIds;
    std::unordered_set<juce::String> failedRoundIds;
    Verbosity verbosity = Medium;
    bool backgroundAnimationEnabled = true;
    std::optional<int> orchestratorModelId;
    std::optional<int> workerModelId;
    std::optional<int> descriptionModelId;
    std::atomic<bool> applyingSettings { false };
    std::atomic<bool> settingsModified { true };
    std::shared_ptr<User> user;
    // The user id a user request is in flight for, if any; one at a time
    // per user.
    std::optional<juce::String> userRequestedFor;
    bool fetchingModels = false;
    bool modelsArrived = false;
    juce::String error;
    // The failure of the user's record as `error` took it, which a later
    // fetch answers; empty when there is none to answer.
    juce::String userFetchFailure;
    int lastSessionState = 0;
    juce::String lastSessionUserName;
    Page page = chatPage;
    DatasetBuilder datasetBuilder;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<juce::DocumentWindow> window;
    std::optional<juce::Rectangle<int>> pendingBounds;
    std::atomic<bool> visible { false };
    // Raised while the dataset builder loads presets in the host. Read by
    // settingsChanged on any thread: the changes those loads cause are not
    // the user's.
    std::atomic<bool> generatingDataset { false };
    // What the host played when the dataset run began; given back to it
    // when the run ends, however it ends.
    juce::var settingsBeforeDataset;
    StrictPropertiesFile properties;

private:
    class DeferredRelease;

    HostClientSlot clientSlot();

    // The steps of creation after construction, on the message thread:
    // joining Auth's listeners and the first fetches.
    void joinAuth();

    // Takes the user's choices from the settings file.
    void readSettingsFile();

    void runSetVisible (bool shouldBeVisible);
    void runSetBounds (juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE (VqAssistantServer)
};
} // namespace vq
