/*
 * Builds the two library objects an assistant test needs, an API object and a server on top of it,
 * through the library's own create functions, and ties each to its release function with a
 * unique_ptr. The server takes a bare pointer to the API object and the smart pointer around it
 * keeps no ownership of that object, so the two lifetimes are the test's to order. The recorder
 * attaches to the engine behind such a server and turns its notices into strings that a test can
 * compare in order.
 */
#pragma once

// Shared by the assistant's in-process tests: the library's code linked
// into the test, whose main thread is the library's message thread.

#include "libvq/api/ApiConfig.h"
#include "libvq/api/User.h"
#include "libvq/api/VqApi.h"
#include "libvq/api/VqDataDirectory.h"
#include "libvq/assistant/AssistantServer.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/LibvqTestSupport.h"
#include "libvq/VqApiTestSupport.h"
#include "support/FakeService.h"
#include "support/AssistantTestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace assistanttest
{
struct ApiDeleter
{
    void operator() (vq::VqApi* api) const { vqtest::releaseApiAndItsRequests (api); }
};

using ApiPointer = std::unique_ptr<vq::VqApi, ApiDeleter>;

// An API object whose services are at these addresses (nobody listens on
// the default one), in the "staging" environment.
inline ApiPointer makeApi (const juce::String& serviceUrl = "http://127.0.0.1:9")
{
    // The config is filled with pointers into this string, so it needs a name and must live until
    // CreateApi has returned.
    const auto url = serviceUrl.toStdString();
    // A given service URL replaces the first two addresses only; the third stays on port 9.
    const vq::ApiConfig config { url.c_str(), url.c_str(), "http://127.0.0.1:9", "client", "staging" };
    return ApiPointer (CreateApi (&config, 4));
}

struct ServerDeleter
{
    void operator() (vq::AssistantServer* server) const { ReleaseAssistantServer (server); }
};

using ServerPointer = std::unique_ptr<vq::AssistantServer, ServerDeleter>;

inline ServerPointer makeServer (vq::VqApi* api, vq::AssistantClient* client = nullptr,
                                 const char* schemaJson = "{}", const char* productId = "P")
{
    // No fallback settings are passed, and client may be null for a server without a host.
    return ServerPointer (CreateAssistantServer (api, productId, "ada", schemaJson, "system", nullptr,
                                                 testsupport::freeHostText, client));
}

inline vq::VqAssistantServer& engine (const ServerPointer& server)
{
    // The cast is unchecked and the result is dereferenced: the pointer must not be empty and must
    // hold a VqAssistantServer.
    return *static_cast<vq::VqAssistantServer*> (server.get());
}

inline juce::File settingsFile()
{
    return vq::VqDataDirectory::get().getChildFile (".properties");
}

// Records the engine's notifications in order.
struct EngineRecorder : public vq::VqAssistantServer::Listener
{
    // Registered for exactly the recorder's lifetime. The destructor uses the server again, so the
    // recorder has to go before the server does.
    explicit EngineRecorder (vq::VqAssistantServer& s) : server (s) { server.addListener (this); }
    ~EngineRecorder() override { server.removeListener (this); }

    // Each notice is stored with the state read at that moment, for example "user:ada" after a
    // sign-in as ada and "user:none" once the user is null.
    void assistantUserChanged() override { events.add (server.user != nullptr ? "user:" + server.user->id : "user:none"); }
    void assistantErrorChanged() override { events.add ("error:" + server.error); }
    void assistantVisibilityChanged() override { events.add (server.isVisible() ? "visible" : "hidden"); }
    void assistantPageChanged() override { events.add ("page:" + juce::String ((int) server.page)); }

    vq::VqAssistantServer& server;
    juce::StringArray events;
};
} // namespace assistanttest
