#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The fake web service (fake_service.py), started for one test on
// 127.0.0.1 and told per route how to behave. Nothing a test does through it
// reaches further than the loopback interface.
namespace testsupport
{
class FakeService
{
public:
    // With https true the service presents a self-signed certificate made
    // for the occasion, which no client should trust. The service ends on
    // its own after lifetimeSeconds (and when this process goes), so that a
    // test that hangs leaves nothing behind; a long benchmark asks for more.
    explicit FakeService (bool https = false, int lifetimeSeconds = 600);
    ~FakeService();

    FakeService (const FakeService&) = delete;
    FakeService& operator= (const FakeService&) = delete;

    bool isRunning() const { return started && port > 0; }
    int getPort() const { return port; }

    // "http://127.0.0.1:<port>" (https with a certificate).
    juce::String baseUrl() const;
    juce::URL url (const juce::String& pathAndQuery = {}) const;

    // The behaviour of every route not named by setRoute.
    void setDefault (const juce::var& behaviour);

    // The behaviour for "METHOD path" or "path" (see fake_service.py).
    void setRoute (const juce::String& key, const juce::var& behaviour);

    // Forgets every route and sets the default.
    void reset (const juce::var& defaultBehaviour);

    // The default: this body with this status.
    void replyWith (const juce::String& body, int status = 200);

    // Logged events of one kind ("request", "client_closed"), oldest first.
    juce::Array<juce::var> events (const juce::String& kind) const;
    juce::Array<juce::var> requests() const { return events ("request"); }

    bool waitForEvents (const juce::String& kind, int count, int timeoutMs) const;

    // A loopback address nobody listens on: connecting is refused at once.
    static juce::String refusedBaseUrl();

    // A behaviour object from name and value pairs.
    static juce::var behaviour (std::initializer_list<std::pair<const char*, juce::var>> members);

private:
    void writeBehaviours();

    juce::File portFile() const      { return folder.getChildFile ("port"); }
    juce::File logFile() const       { return folder.getChildFile ("log.jsonl"); }
    juce::File behaviourFile() const { return folder.getChildFile ("behaviour.json"); }

    // The log as read so far: the events of its complete lines, and where
    // the next read starts. Each look reads only what was added since, so
    // a long run's waits do not grow with its log.
    struct LogReader
    {
        std::mutex lock;
        juce::int64 offset = 0;
        std::string partialLine;
        std::vector<juce::var> events;
    };

    juce::File folder;
    std::unique_ptr<LogReader> logReader = std::make_unique<LogReader>();
    juce::ChildProcess process;
    bool https = false;
    bool started = false;
    int port = 0;
    juce::var defaultBehaviour;
    juce::NamedValueSet routes;
};
} // namespace testsupport
