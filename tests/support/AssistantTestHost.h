#pragma once

// A host of the assistant for tests: the build's libvq loaded as the
// plug-in loads it (through VqLibraryBinding, never an installed copy), an
// API object that talks to a fake service, a client that records what the
// library calls and on which thread, and a client over a real
// ZestrelProcessor.

#include "libvq/assistant/AssistantServer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZestrelProcessor;
class VqLibraryBinding;

namespace testsupport
{
//==============================================================================
// The build's libvq.so.4, opened once for the process.
class BuiltVqLibrary
{
public:
    static VqLibraryBinding& binding();

    // CreateApi with a configuration naming these services ("staging"
    // environment and a login service nobody answers unless given); null
    // when the library refuses.
    static vq::VqApi* createApi (const juce::String& assistantUrl, const juce::String& accountUrl,
                                 const juce::String& environment = "staging",
                                 const juce::String& loginUrl = "http://127.0.0.1:9");
    static void releaseApi (vq::VqApi* api);

    static vq::AssistantServer* createServer (vq::VqApi* api,
                                              const char* productId,
                                              const char* datasetUserId,
                                              const char* schemaJson,
                                              const char* systemMessage,
                                              const char* fallbackSettingsJson,
                                              void (*freeString) (void*),
                                              vq::AssistantClient* client);
    static void releaseServer (vq::AssistantServer* server);
};

// The name of the calling thread, as Linux keeps it.
juce::String currentThreadName();

//==============================================================================
// Texts handed to the library: each is a fresh allocation the library must
// give back to freeHostText exactly once. Anything else aborts the process,
// so a test cannot pass over a double or foreign free.
const char* makeHostText (const std::string& text);
void freeHostText (void* text);

// How many texts made by makeHostText have not been freed yet.
size_t outstandingHostTexts();

//==============================================================================
// Records every call of the library with the thread it came on.
class RecordingClient : public vq::AssistantClient
{
public:
    struct Call
    {
        std::string name;
        std::string argument;
        bool flag = false;
        juce::String thread;
    };

    // What getSettings and getPresetList return: a new host text of this
    // content, or null. The library reads them on its own thread too, at any
    // moment, so they change under the client's lock.
    void setSettingsText (std::optional<std::string> text);
    void setPresetListText (std::optional<std::string> text);

    // Run inside the matching call, after it was recorded. Seen from another
    // thread, a count that includes the call says nothing yet of what its
    // hook does: a test that reads the hook's findings waits for a flag the
    // hook sets last.
    std::function<void()> onGetSettings, onApplySettings, onVisibilityChanged;

    const char* getSettings() override;
    void applySettings (const char* json, bool newConversation) override;
    const char* getPresetList() override;
    void loadPreset (const char* id) override;
    void visibilityChanged() override;

    std::vector<Call> calls() const;
    std::vector<Call> callsNamed (const std::string& name) const;
    size_t count (const std::string& name) const;

    // The texts returned by the readers, in order.
    std::vector<const void*> returnedTexts() const;

private:
    void record (Call call);

    mutable std::mutex lock;
    std::vector<Call> recorded;
    std::vector<const void*> returned;
    std::optional<std::string> settingsText, presetListText;

    // A new host text of `content` (one of the two above, read under the
    // lock), recorded as returned; null for none.
    const char* returnText (const std::optional<std::string>& content);
};

//==============================================================================
// The product as a host of the assistant: settings are the processor's
// parameters by id (real values), presets come from its preset store,
// parameter changes are reported to the server, and the schema is built
// from the parameters the processor declares.
class ProcessorClient : public vq::AssistantClient,
                        private juce::AudioProcessorParameter::Listener
{
public:
    explicit ProcessorClient (ZestrelProcessor& processor);
    ~ProcessorClient() override;

    // The server that settingsChanged goes to (may be null).
    void attach (vq::AssistantServer* server);

    // A JSON schema of the processor's parameters: one property per
    // parameter id, with its kind, range, default and documentation.
    juce::String makeSchemaJson() const;

    const char* getSettings() override;
    void applySettings (const char* json, bool newConversation) override;
    const char* getPresetList() override;

    // Loads on the plug-in's message thread and returns when it is done, at
    // most loadPresetWaitMs later.
    void loadPreset (const char* id) override;
    void visibilityChanged() override;

    static constexpr int loadPresetWaitMs = 5000;

    std::atomic<int> visibilityChanges { 0 };

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    ZestrelProcessor& processor;
    std::atomic<vq::AssistantServer*> server { nullptr };
};
} // namespace testsupport
