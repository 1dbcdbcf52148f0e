#pragma once

#include "libvq/api/PlanEntry.h"
#include "libvq/assistant/AssistantServer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace vq
{
class VqApi;
class VqAssistantServer;
struct Round;

// One round of a conversation as the engine and the window see it: a
// prompt, the host settings that answer it, the description of those
// settings, who made them, the models that worked on it and the plan the
// service followed. A local round exists only here (a greeting, the user's
// own changes, the answer of a prompt being posted); a server round was read
// from the service.
//
// Message thread only. Always owned by a std::shared_ptr: replies of the
// service hold weak references and do nothing once the round is gone. The
// members are public; whoever writes one calls sendChanged afterwards.
class ClientRound : public std::enable_shared_from_this<ClientRound>
{
public:
    enum class Role : std::int32_t
    {
        placeholder = 0, // stored before the service was asked for it
        system = 1,      // a conversation's greeting with its starting settings
        user = 2,        // settings the user made in the host
        assistant = 3    // settings the assistant made for the prompt
    };

    // "system", "user" and "assistant"; any other text reads as system.
    static Role roleFromText (const juce::String& text);

    // Display names of the models; empty for a model the cache lacks.
    struct ModelInfo
    {
        juce::String orchestratorModelName;
        juce::String workerModelName;
        juce::String descriptionModelName;

        bool operator== (const ModelInfo& other) const
        {
            return orchestratorModelName == other.orchestratorModelName && workerModelName == other.workerModelName
                && descriptionModelName == other.descriptionModelName;
        }
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void roundChanged (ClientRound& round) = 0;
    };

    ClientRound (VqAssistantServer& engine,
                 const juce::String& id,
                 const juce::String& parentId,
                 Role role,
                 const juce::String& prompt,
                 const juce::var& settings,
                 const juce::String& description,
                 const ModelInfo& modelInfo,
                 const std::optional<Plan>& plan);

    // Leaves the engine's busy set when a description request is in flight;
    // its reply then finds the round gone.
    virtual ~ClientRound();

    // A round made here, under a fresh id, without parent, models or plan.
    static std::shared_ptr<ClientRound> local (VqAssistantServer& engine, Role role, const juce::String& prompt,
                                               const juce::var& settings, const juce::String& description);

    // A round built from the service's record, every new round of one reply
    // with the same plan.
    static std::shared_ptr<ClientRound> server (VqAssistantServer& engine, std::shared_ptr<Round> record,
                                                const std::optional<Plan>& plan);

    // Takes what the service says of the round now; the plan stays.
    void readFrom (const Round& record);

    // Asks the service to describe the round's stored settings. Each call
    // sends a request; the first reply to come ends the busy state.
    void generateDescription (AssistantServer::Verbosity verbosity, const std::optional<int>& descriptionModelId);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void sendChanged();

    VqAssistantServer& engine;
    juce::String id;
    juce::String parentId;
    Role role;
    juce::String prompt;
    juce::var settings;
    juce::String description;
    ModelInfo modelInfo;
    std::optional<Plan> plan;
    juce::String error;
    juce::ListenerList<Listener> listeners;
    bool generatingDescription = false;

private:
    void endDescriptionRequest();

    JUCE_DECLARE_NON_COPYABLE (ClientRound)
};

// The names of the record's models, from the API's model cache only: the
// part after the last "/" of each cached model's name.
ClientRound::ModelInfo modelInfoFromApiRound (const VqApi& api, const Round& record);
} // namespace vq
