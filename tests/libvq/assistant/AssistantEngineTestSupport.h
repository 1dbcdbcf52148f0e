#pragma once

// The assistant engine in this process (the library's code linked in, the
// test's message loop as the library's), over the fake assistant service,
// signed in, with a host that records what the engine asks of it.

#include "libvq/EndpointTestSupport.h"
#include "libvq/api/Conversation.h"
#include "libvq/api/Round.h"
#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/ClientRound.h"
#include "libvq/assistant/VqAssistantServer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vqtest
{
// A host whose settings are a JSON text the test sets.
class EngineHost : public vq::AssistantClient
{
public:
    struct Applied
    {
        juce::var settings;
        bool newConversation = false;
    };

    const char* getSettings() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++settingsReads;
        return settingsText.empty() ? nullptr : ::strdup (settingsText.c_str());
    }

    void applySettings (const char* json, bool newConversation) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            applied.push_back ({ juce::JSON::parse (juce::String::fromUTF8 (json)), newConversation });
        }

        if (onApplySettings)
            onApplySettings();
    }

    const char* getPresetList() override { return nullptr; }
    void loadPreset (const char*) override {}
    void visibilityChanged() override {}

    static void freeText (void* text) { ::free (text); }

    void setSettings (const juce::var& settings)
    {
        const std::lock_guard<std::mutex> guard (lock);
        settingsText = juce::JSON::toString (settings, true).toStdString();
    }

    std::vector<Applied> appliedSoFar() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return applied;
    }

    void forgetApplied()
    {
        const std::lock_guard<std::mutex> guard (lock);
        applied.clear();
    }

    std::function<void()> onApplySettings;
    int settingsReads = 0;

private:
    mutable std::mutex lock;
    std::string settingsText;
    std::vector<Applied> applied;
};

// Notes every notice of the engine and of the conversations it is given,
// in one list, in order.
class Notices : public vq::VqAssistantServer::Listener,
                public vq::ClientConversation::Listener
{
public:
    void assistantConversationsChanged() override { events.add ("conversations"); }
    void assistantConversationSelectionChanged() override { events.add ("selection"); }
    void assistantActivityChanged() override { events.add ("activity"); }
    void assistantErrorChanged() override { events.add ("engine error"); }

    void conversationRoundsChanged (vq::ClientConversation&) override { events.add ("rounds"); }
    void conversationSelectedRoundChanged (vq::ClientConversation& c) override
    {
        events.add ("selected round");

        if (onSelectedRound)
            onSelectedRound (c);
    }
    void conversationErrorChanged (vq::ClientConversation&) override { events.add ("error"); }

    std::function<void (vq::ClientConversation&)> onSelectedRound;
    juce::StringArray events;
};

class AssistantEngine : public Endpoints
{
protected:
    static constexpr const char* schemaJson = R"({"type": "object", "properties": {"threshold": {"type": "number"}}})";

    void SetUp() override
    {
        Endpoints::SetUp();
        host.setSettings (members ({ { "threshold", -6.0 }, { "ratio", 2 } }));
    }

    void TearDown() override
    {
        releaseServer();
        Endpoints::TearDown();
    }

    // Created as CreateAssistantServer creates it; the first page of past
    // conversations is asked for (signed in) unless the test made the
    // service answer otherwise.
    vq::VqAssistantServer& createServer (const char* fallback = R"({"threshold": -10, "mode": "clean"})")
    {
        auto* created = vq::VqAssistantServer::create (api, "zstl", "ada", schemaJson, "You set a compressor.", fallback,
                                                       &EngineHost::freeText, &host);
        server = dynamic_cast<vq::VqAssistantServer*> (created);
        EXPECT_NE (server, nullptr);
        settle();
        EXPECT_TRUE (pumpUntilIdle());
        return *server;
    }

    void releaseServer()
    {
        if (server != nullptr)
        {
            vq::VqAssistantServer::release (std::exchange (server, nullptr));
            settle();
        }
    }

    // Requests of one method whose path starts so, as the service logged them.
    juce::Array<juce::var> requestsTo (const juce::String& method, const juce::String& pathStart) const
    {
        juce::Array<juce::var> found;

        for (const auto& request : service.requests())
            if (request["method"].toString() == method && request["path"].toString().startsWith (pathStart))
                found.add (request);

        return found;
    }

    bool waitForRequests (const juce::String& method, const juce::String& pathStart, int count, int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return requestsTo (method, pathStart).size() >= count; }, timeoutMs);
    }

    bool pumpUntilIdle (int timeoutMs = 20000)
    {
        return pumpUntil ([this] { return server->busy.empty() && server->fetchingRoundIds.empty() && ! server->fetchingConversations; },
                          timeoutMs);
    }

    static juce::var object (std::initializer_list<std::pair<const char*, juce::var>> list) { return members (list); }

    EngineHost host;
    vq::VqAssistantServer* server = nullptr;
};
} // namespace vqtest
