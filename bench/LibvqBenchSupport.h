#pragma once

// What libvq's benchmarks share: the C functions as the plug-in's loader
// resolves them, hosts that answer the library's calls without work, and an
// engine in this process (the library's code linked in; the benchmark's
// main thread is the library's message thread), signed out, its services
// nowhere.

#include "libvq/api/ApiConfig.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/AssistantServer.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "PrivateHome.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>

namespace libvqbench
{
using CreateApiFunction = vq::VqApi* (*) (const void*, int);
using ReleaseApiFunction = void (*) (vq::VqApi*);
using CreateServerFunction = decltype (&CreateAssistantServer);
using ReleaseServerFunction = decltype (&ReleaseAssistantServer);

// A host with no settings and no presets.
struct IdleClient : public vq::AssistantClient
{
    const char* getSettings() override { return nullptr; }
    void applySettings (const char*, bool) override {}
    const char* getPresetList() override { return nullptr; }
    void loadPreset (const char*) override {}
    void visibilityChanged() override {}
};

// A host whose settings are one gain, handed over as the library expects.
struct QuietHost : public vq::AssistantClient
{
    const char* getSettings() override { return ::strdup (R"({"gainDB": 6})"); }
    void applySettings (const char*, bool) override {}
    const char* getPresetList() override { return nullptr; }
    void loadPreset (const char*) override {}
    void visibilityChanged() override {}

    static void freeText (void* text) { ::free (text); }
};

// One engine in this process over a QuietHost, in a private home.
struct SignedOutEngine
{
    explicit SignedOutEngine (const char* schemaJson = R"({"type": "object"})")
    {
        juce::MessageManager::getInstance();
        const vq::ApiConfig config { "http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", "client", "staging" };
        api = vq::VqApi::create (&config, 4);
        server = static_cast<vq::VqAssistantServer*> (vq::VqAssistantServer::create (api, "zstl", "", schemaJson, "s",
                                                                                     R"({"gainDB": 6})", &QuietHost::freeText, &host));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    PrivateHome home;
    QuietHost host;
    vq::VqApi* api = nullptr;
    vq::VqAssistantServer* server = nullptr;
};
} // namespace libvqbench
