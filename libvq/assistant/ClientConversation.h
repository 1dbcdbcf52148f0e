#pragma once

#include "libvq/api/PlanEntry.h"
#include "libvq/assistant/AssistantServer.h"
#include "libvq/assistant/ClientRound.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vq
{
class VqAssistantServer;
struct Round;

// One conversation as the engine and the window see it: its identity, its
// rounds (the service's, named by roundIds and held in the engine's round
// store, followed by the local ones), the selected round (whose settings
// the host should be playing) and the last failure. It posts prompts and
// turns the service's answer into rounds.
//
// Message thread only. Always owned by a std::shared_ptr. The members are
// public; whoever writes one calls the matching notification afterwards.
class ClientConversation : public std::enable_shared_from_this<ClientConversation>
{
public:
    enum class UserIntent : std::int32_t
    {
        none = 0,
        create = 1, // a new sound
        modify = 2  // a change of the current sound
    };

    // "create" and "modify"; any other text reads as none.
    static UserIntent intentFromText (const juce::String& text);

    // The time of every conversation made here and not yet on the service.
    static const juce::Time DistantFuture;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void conversationRoundsChanged (ClientConversation& conversation) = 0;
        virtual void conversationSelectedRoundChanged (ClientConversation& conversation) = 0;
        virtual void conversationErrorChanged (ClientConversation& conversation) = 0;
    };

    // Selects the last round.
    ClientConversation (VqAssistantServer& engine,
                        const juce::String& id,
                        const juce::String& name,
                        UserIntent intent,
                        const std::vector<juce::String>& roundIds,
                        const std::vector<std::shared_ptr<ClientRound>>& localRounds,
                        const juce::Time& modifiedAt);

    // Leaves the engine's busy set when a request is in flight; its reply
    // then finds the conversation gone.
    virtual ~ClientConversation();

    void selectLastRound();

    // Selects the round of this id unless it is selected already; the local
    // round being left keeps what the host plays now.
    void selectRound (const juce::String& roundId);

    // When the selected round is a local one, it takes the host's current
    // settings. Service rounds never change here; nothing is announced.
    void updateLocalRoundIfSelected();

    // The local round of this id, or null.
    std::shared_ptr<ClientRound> findLocalRound (const juce::String& roundId) const;

    // The last local round, else the engine's round of the last service id
    // (never fetched), else null.
    std::shared_ptr<ClientRound> getLastRound() const;

    // Clears the error, removes the last round and, when it was selected,
    // selects the new last one.
    void popLastRound();

    // Appends the placeholder answer of a prompt being posted.
    void pushLocalAssistantRound (const juce::String& prompt);

    // Sends the prompt with the local rounds; the conversation must be on
    // the service (id not empty). Does nothing while a post is running or
    // has failed and was neither retried nor cancelled.
    void post (const juce::String& prompt,
               AssistantServer::Verbosity verbosity,
               const std::optional<int>& orchestratorModelId,
               const std::optional<int>& workerModelId,
               const std::optional<int>& descriptionModelId);

    // The successful end of a post: the service's rounds replace the local
    // ones, and its newest answer is selected (the engine then applies it).
    void receivePostedRounds (const std::vector<std::shared_ptr<Round>>& records,
                              const std::optional<Plan>& plan,
                              AssistantServer::Verbosity verbosity,
                              const std::optional<int>& descriptionModelId);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void sendRoundsChanged();
    void sendSelectedRoundChanged();
    void sendErrorChanged();

    VqAssistantServer& engine;
    juce::String id;
    juce::String name;
    UserIntent intent;
    std::vector<juce::String> roundIds;
    std::vector<std::shared_ptr<ClientRound>> localRounds;
    juce::Time modifiedAt;
    juce::String selectedRoundId;
    juce::StringArray modifiedSettingNames;
    juce::String error;
    juce::ListenerList<Listener> listeners;

private:
    bool hasRound (const juce::String& roundId) const;

    JUCE_DECLARE_NON_COPYABLE (ClientConversation)
};
} // namespace vq
