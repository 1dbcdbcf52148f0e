#pragma once

// The assistant engine over the real plug-in as its host, signed in to the
// fake service, its dataset builder holding the plug-in's preset tree: what
// the dataset tests that run the whole chain start from.

#include "libvq/assistant/AssistantTestSupport.h"
#include "libvq/assistant/DatasetPluginPresets.h"
#include "libvq/AuthTestSupport.h"
#include "libvq/ServiceTestSupport.h"

#include "processor/ZestrelProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace datasettest
{
// Host is the test host's client over the processor, or a class made from
// it that watches what the engine asks of the plug-in.
template <typename Host>
class PluginEngineTest : public ::testing::Test
{
public:
    static constexpr int presetCount = 12;

    static void SetUpTestSuite() { ASSERT_TRUE (writePresetTree (presetCount)); }

    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
        service.setDefault (vqtest::members ({ { "service", "assistant" } }));

        processor = std::make_unique<ZestrelProcessor>();
        ASSERT_TRUE (waitForPresets (*processor, presetCount));
        host = std::make_unique<Host> (*processor);

        api = assistanttest::makeApi (service.baseUrl());
        ASSERT_NE (api, nullptr);
        vqtest::install (*api->auth, vqtest::sessionJson ("ada", "access-ada", vqtest::nowSeconds()));

        makeServer();
    }

    // A new engine over the same plug-in, its preset list read and the
    // first page of past conversations in its list (the engine asks for it
    // as it is made signed in; arriving late, it would change the list
    // under a test).
    void makeServer()
    {
        host->attach (nullptr);
        server.reset();

        const auto schema = host->makeSchemaJson().toStdString();
        server = assistanttest::makeServer (api.get(), host.get(), schema.c_str(), "zstl");
        host->attach (server.get());
        ASSERT_TRUE (vqtest::pumpUntil ([this] { return builder().contentModel->presets.size() == (size_t) presetCount; }, 20000));

        auto& assistant = assistanttest::engine (server);
        ASSERT_TRUE (vqtest::pumpUntil ([&] { return assistant.conversations.size() > 1 && ! assistant.fetchingConversations; }, 20000));
    }

    void TearDown() override
    {
        if (host != nullptr)
            host->attach (nullptr);

        server.reset();
        vqtest::settle();
        api.reset();
        host.reset();
        processor.reset();
    }

    vq::DatasetBuilder& builder() { return assistanttest::engine (server).datasetBuilder; }

    testsupport::FakeService service;
    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<Host> host;
    assistanttest::ApiPointer api;
    assistanttest::ServerPointer server;
};
} // namespace datasettest
