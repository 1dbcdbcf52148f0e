#include "libvq/LibvqTestSupport.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameter.h"
#include "support/AssistantTestHost.h"

#include <gtest/gtest.h>

#include <thread>

// The assistant through the built libvq.so.4, loaded as the plug-in loads
// it: what a host sees of creation, of the texts it hands over and of the
// library's threads. No window is shown here.
using testsupport::BuiltVqLibrary;

namespace
{
// Nobody listens there: a signed-out library never calls it anyway.
vq::VqApi* createApi()
{
    return BuiltVqLibrary::createApi ("http://127.0.0.1:9", "http://127.0.0.1:9");
}

vq::AssistantServer* createServer (vq::VqApi* api, vq::AssistantClient* client, const char* schema = "{}")
{
    return BuiltVqLibrary::createServer (api, "P", "ada", schema, "system", nullptr, testsupport::freeHostText, client);
}

size_t openDescriptors()
{
    size_t count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
    {
        juce::ignoreUnused (entry);
        ++count;
    }

    return count;
}

bool settlesAt (const std::function<size_t()>& count, size_t expected)
{
    return vqtest::waitUntil ([&] { return count() == expected; }, 5000);
}
} // namespace

TEST (AssistantLibrary, CreationRefusesAnythingButALiveApiObject)
{
    EXPECT_EQ (createServer (nullptr, nullptr), nullptr);

    long notAnApi[8] {};
    EXPECT_EQ (createServer (reinterpret_cast<vq::VqApi*> (notAnApi), nullptr), nullptr);

    auto* api = createApi();
    ASSERT_NE (api, nullptr);
    auto* server = createServer (api, nullptr);
    EXPECT_NE (server, nullptr);
    BuiltVqLibrary::releaseServer (server);
    BuiltVqLibrary::releaseServer (nullptr);

    BuiltVqLibrary::releaseApi (api);
    EXPECT_EQ (createServer (api, nullptr), nullptr);
}

TEST (AssistantLibrary, TheHostsSettingsTextIsFreedOnceBeforeTheCallReturns)
{
    auto* api = createApi();
    testsupport::RecordingClient client;
    auto* server = createServer (api, &client);
    ASSERT_NE (server, nullptr);

    const auto hostThread = testsupport::currentThreadName();

    struct Case { std::optional<std::string> text; size_t freed; };
    const Case cases[] = {
        { std::string ("{}"), 1 },
        { std::nullopt, 0 },
        { std::string ("{\"unterminated"), 1 },
        { std::string ("[1, 2]"), 1 },
    };

    // The new conversation's own work on the library's thread may read the
    // settings too, at any moment; the host's call is the read made on the
    // host's thread.
    const auto readsOnHostThread = [&]
    {
        const auto reads = client.callsNamed ("getSettings");
        return std::count_if (reads.begin(), reads.end(), [&] (const auto& r) { return r.thread == hostThread; });
    };

    for (const auto& c : cases)
    {
        client.setSettingsText (c.text);
        const auto before = client.returnedTexts().size();
        const auto hostReadsBefore = readsOnHostThread();

        server->startNewConversation ("first");

        if (c.freed == 0)
            EXPECT_EQ (client.returnedTexts().size(), before);
        else
            EXPECT_GE (client.returnedTexts().size() - before, c.freed);

        EXPECT_EQ (readsOnHostThread(), hostReadsBefore + 1) << "not read on the calling thread";
    }

    server->startNewConversation (nullptr);
    BuiltVqLibrary::releaseServer (server);

    // freeHostText aborts on a pointer it did not hand out or already took
    // back; once no call can reach the host, every text it handed out is back.
    EXPECT_EQ (testsupport::outstandingHostTexts(), 0u);

    // No call reaches the host after the release.
    const auto callsAfterRelease = client.calls().size();
    vqtest::waitUntil ([] { return false; }, 300);
    EXPECT_EQ (client.calls().size(), callsAfterRelease);
    BuiltVqLibrary::releaseApi (api);
}

TEST (AssistantLibrary, WithoutAFreeFunctionTextsAreReadAndKept)
{
    auto* api = createApi();
    testsupport::RecordingClient client;
    client.setSettingsText ("{}");
    auto* server = BuiltVqLibrary::createServer (api, "P", "", "{}", "", nullptr, nullptr, &client);
    ASSERT_NE (server, nullptr);

    server->startNewConversation ("x");
    BuiltVqLibrary::releaseServer (server);

    // The host's call read the settings once; the new conversation's own
    // work on the library's thread may read them again before the release.
    // Whatever was read, nothing was freed.
    EXPECT_GE (client.count ("getSettings"), 1u);
    EXPECT_EQ (testsupport::outstandingHostTexts(), client.count ("getSettings"));

    BuiltVqLibrary::releaseApi (api);

    for (const auto* text : client.returnedTexts())
        testsupport::freeHostText (const_cast<void*> (text));
}

TEST (AssistantLibrary, ManyServersComeAndGoWithoutLeavingThreadsOrDescriptors)
{
    auto* api = createApi();
    ASSERT_NE (api, nullptr);
    testsupport::RecordingClient client;

    // One server first, so that whatever the library makes once is there.
    BuiltVqLibrary::releaseServer (createServer (api, &client));

    const auto threads = vqtest::processThreads().size();
    const auto descriptors = openDescriptors();

    for (int i = 0; i < 1000; ++i)
    {
        auto* server = createServer (api, &client, R"({"type": "object", "properties": {"gainDB": {"type": "number"}}})");
        ASSERT_NE (server, nullptr) << i;
        server->setBounds (10, 10, 300, 300);
        BuiltVqLibrary::releaseServer (server);
    }

    EXPECT_TRUE (settlesAt ([] { return vqtest::processThreads().size(); }, threads));
    EXPECT_TRUE (settlesAt (openDescriptors, descriptors));
    BuiltVqLibrary::releaseApi (api);
}

// The product as the host: its settings read through the library on a
// host thread, and its parameter changes reported from wherever they are
// made, the audio thread's kind of thread included.
TEST (AssistantLibrary, TheProductAsHost)
{
    ZestrelProcessor processor;
    testsupport::ProcessorClient client (processor);
    auto* api = createApi();
    const auto schema = client.makeSchemaJson();
    auto* server = BuiltVqLibrary::createServer (api, "zstl", "", schema.toRawUTF8(), "", nullptr,
                                                 testsupport::freeHostText, &client);
    ASSERT_NE (server, nullptr);
    client.attach (server);

    server->startNewConversation ("from the product");

    // Every text the product handed out comes back: the host's own read
    // before its call returned, a read that the new conversation's work on
    // the library's thread may be making at this moment once it is done.
    EXPECT_TRUE (vqtest::waitUntil ([] { return testsupport::outstandingHostTexts() == 0; }, 20000))
        << testsupport::outstandingHostTexts() << " texts still out";

    auto* gain = dynamic_cast<CorvellParameter*> (processor.findParameter ("gainDB"));
    ASSERT_NE (gain, nullptr);

    std::thread ([gain]
    {
        for (int i = 0; i < 100; ++i)
            gain->setValueNotifyingHost ((float) i / 100.0f);
    }).join();

    client.attach (nullptr);
    BuiltVqLibrary::releaseServer (server);
    BuiltVqLibrary::releaseApi (api);
}
