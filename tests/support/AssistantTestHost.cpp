/*
 * Tests drive the built libvq as a host would, through functions looked up by name in one library
 * binding that the whole process shares. Texts handed to the library are registered on creation
 * and struck off when it gives them back, so that table links both clients to the free callback.
 * RecordingClient logs a call first, then runs its hook, then produces the answer, while
 * ProcessorClient turns the same calls into reads and writes of real parameters. In the other
 * direction, a parameter change reaches whichever server was last attached.
 */
#include "support/AssistantTestHost.h"

#include "libvq/LibvqTestSupport.h"

#include "platform/JsonWriter.h"
#include "processor/VqLibraryBinding.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameter.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#ifndef VQ_LIBRARY_FOLDER
 #error "VQ_LIBRARY_FOLDER names the build's libvq folder"
#endif

namespace testsupport
{
namespace
{
// The record CreateApi reads, as a host declares it.
struct Config
{
    // Only pointers are kept here, so the strings behind them must live until CreateApi returns.
    // The library gets the record as an untyped pointer, so the compiler cannot catch a changed
    // field order.
    const char* assistantApiBaseUrl;
    const char* accountApiBaseUrl;
    const char* loginBaseUrl;
    const char* oauthClientId;
    const char* environment;
};

using CreateApiFunction = vq::VqApi* (*) (const void*, int);
using ReleaseApiFunction = void (*) (vq::VqApi*);
using CreateServerFunction = decltype (&CreateAssistantServer);
using ReleaseServerFunction = decltype (&ReleaseAssistantServer);

// The cast is unchecked: Function must match the exported signature exactly, since a wrong type
// compiles and only goes wrong when called.
template <typename Function>
Function entry (const char* name)
{
    auto* address = BuiltVqLibrary::binding().resolveSymbol (name);

    // Ending the process here means callers can call the result at once without a null test.
    if (address == nullptr)
    {
        std::fprintf (stderr, "the built libvq does not export %s\n", name);
        std::abort();
    }

    return reinterpret_cast<Function> (address);
}

// Addresses made by makeHostText and not yet freed. The lock is needed because texts may be made
// and freed on different threads.
struct HostTexts
{
    std::mutex lock;
    std::set<const void*> live;
};

HostTexts& hostTexts()
{
    // Allocated once and never deleted, so a text freed late, during process exit, still finds a
    // valid table.
    static auto* texts = new HostTexts();
    return *texts;
}

// Whole numbers go into the schema as integers, so that its text reads
// back as a host's hand-written schema would.
juce::var schemaNumber (float value)
{
    // 3.0 becomes the integer 3, while 0.5 stays a double. The magnitude limit keeps the cast
    // within int's range, so 2000000.0 stays a double too.
    if (std::trunc (value) == value && std::abs (value) < 1.0e6f)
        return (int) value;

    return (double) value;
}
} // namespace

//==============================================================================
VqLibraryBinding& BuiltVqLibrary::binding()
{
    // Never deleted, so the library's functions are not pulled away by static destruction while
    // something still uses them.
    static auto* library = new VqLibraryBinding (juce::File (VQ_LIBRARY_FOLDER));
    return *library;
}

vq::VqApi* BuiltVqLibrary::createApi (const juce::String& assistantUrl, const juce::String& accountUrl,
                                      const juce::String& environment, const juce::String& loginUrl)
{
    // Named locals keep the UTF-8 buffers alive across the call; c_str() of a temporary would
    // dangle by the time CreateApi reads it.
    const auto assistant = assistantUrl.toStdString(), account = accountUrl.toStdString(), env = environment.toStdString(),
               login = loginUrl.toStdString();
    // The initialisers follow the field order of Config, not that of the parameters: login comes
    // before the client id, and the environment last.
    const Config config { assistant.c_str(), account.c_str(), login.c_str(), "client", env.c_str() };
    return entry<CreateApiFunction> ("CreateApi") (&config, 4);
}

void BuiltVqLibrary::releaseApi (vq::VqApi* api)
{
    entry<ReleaseApiFunction> ("ReleaseApi") (api);
}

vq::AssistantServer* BuiltVqLibrary::createServer (vq::VqApi* api, const char* productId, const char* datasetUserId,
                                                   const char* schemaJson, const char* systemMessage,
                                                   const char* fallbackSettingsJson, void (*freeString) (void*),
                                                   vq::AssistantClient* client)
{
    return entry<CreateServerFunction> ("CreateAssistantServer") (api, productId, datasetUserId, schemaJson, systemMessage,
                                                                 fallbackSettingsJson, freeString, client);
}

void BuiltVqLibrary::releaseServer (vq::AssistantServer* server)
{
    entry<ReleaseServerFunction> ("ReleaseAssistantServer") (server);
}

juce::String currentThreadName()
{
    return vqtest::currentThreadName();
}

//==============================================================================
const char* makeHostText (const std::string& text)
{
    // The extra byte holds the terminator. malloc pairs with the std::free in freeHostText.
    auto* copy = static_cast<char*> (std::malloc (text.size() + 1));

    if (copy == nullptr)
        std::abort();

    std::memcpy (copy, text.c_str(), text.size() + 1);

    auto& texts = hostTexts();
    const std::lock_guard<std::mutex> guard (texts.lock);
    texts.live.insert (copy);
    return copy;
}

// Null aborts as well, because it is never in the table.
void freeHostText (void* text)
{
    {
        auto& texts = hostTexts();
        const std::lock_guard<std::mutex> guard (texts.lock);

        // The address is struck off before the memory is freed. In the other order, another
        // thread's malloc could reuse the address and register it, and this erase would then
        // remove the new text's entry.
        if (texts.live.erase (text) == 0)
        {
            std::fprintf (stderr, "freeString was given %p, which is no outstanding host text\n", text);
            std::abort();
        }
    }

    std::free (text);
}

size_t outstandingHostTexts()
{
    auto& texts = hostTexts();
    const std::lock_guard<std::mutex> guard (texts.lock);
    return texts.live.size();
}

//==============================================================================
void RecordingClient::setSettingsText (std::optional<std::string> text)
{
    const std::lock_guard<std::mutex> guard (lock);
    settingsText = std::move (text);
}

void RecordingClient::setPresetListText (std::optional<std::string> text)
{
    const std::lock_guard<std::mutex> guard (lock);
    presetListText = std::move (text);
}

// The parameter refers to a member, so it is copied under the lock before use. The lock is not
// recursive and is taken twice, briefly, leaving the text to be made outside it. A null answer
// adds nothing to the returned list.
const char* RecordingClient::returnText (const std::optional<std::string>& content)
{
    const auto copy = [&]
    {
        const std::lock_guard<std::mutex> guard (lock);
        return content;
    }();

    if (! copy.has_value())
        return nullptr;

    const auto* text = makeHostText (*copy);
    const std::lock_guard<std::mutex> guard (lock);
    returned.push_back (text);
    return text;
}

// Overwrites whatever thread name the caller put in. It must run on the library's calling thread,
// as the name is read there.
void RecordingClient::record (Call call)
{
    call.thread = currentThreadName();
    const std::lock_guard<std::mutex> guard (lock);
    recorded.push_back (std::move (call));
}

const char* RecordingClient::getSettings()
{
    record ({ "getSettings", {}, false, {} });

    // The hook runs without the lock held, so it may call calls() or setSettingsText; a text it
    // sets is the one returned below.
    if (onGetSettings)
        onGetSettings();

    return returnText (settingsText);
}

void RecordingClient::applySettings (const char* json, bool newConversation)
{
    // A null text is recorded as an empty one, so the two look the same in the log.
    record ({ "applySettings", json != nullptr ? json : "", newConversation, {} });

    if (onApplySettings)
        onApplySettings();
}

const char* RecordingClient::getPresetList()
{
    record ({ "getPresetList", {}, false, {} });

    return returnText (presetListText);
}

void RecordingClient::loadPreset (const char* id)
{
    record ({ "loadPreset", id != nullptr ? id : "", false, {} });
}

void RecordingClient::visibilityChanged()
{
    record ({ "visibilityChanged", {}, false, {} });

    if (onVisibilityChanged)
        onVisibilityChanged();
}

// Returns a snapshot, so a test can go through it while the library keeps adding calls.
std::vector<RecordingClient::Call> RecordingClient::calls() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return recorded;
}

std::vector<RecordingClient::Call> RecordingClient::callsNamed (const std::string& name) const
{
    std::vector<Call> found;

    for (const auto& call : calls())
        if (call.name == name)
            found.push_back (call);

    return found;
}

size_t RecordingClient::count (const std::string& name) const
{
    return callsNamed (name).size();
}

// Use these as addresses to compare, not to read: the library may have freed the texts already.
std::vector<const void*> RecordingClient::returnedTexts() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return returned;
}

//==============================================================================
ProcessorClient::ProcessorClient (ZestrelProcessor& processorToUse)
    : processor (processorToUse)
{
    // Listens to every parameter, and the destructor goes through the same list to unregister, so
    // the processor must outlive this client.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

ProcessorClient::~ProcessorClient()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

// Takes no ownership. Parameter changes use the stored pointer from any thread, so it must stay
// valid until null or another server is attached.
void ProcessorClient::attach (vq::AssistantServer* serverToTell)
{
    server = serverToTell;
}

juce::String ProcessorClient::makeSchemaJson() const
{
    auto* properties = new juce::DynamicObject();
    // The var holds the reference that keeps the object alive; the raw pointer is only for filling
    // it in.
    const juce::var propertiesValue (properties);

    for (auto* parameter : processor.getParameters())
    {
        auto* corvell = dynamic_cast<CorvellParameter*> (parameter);

        if (corvell == nullptr)
            continue;

        auto* entry = new juce::DynamicObject();
        const juce::var entryValue (entry);
        const auto& range = corvell->range;

        // Settings carry every value as a number in real units; choices and
        // switches are whole numbers.
        const bool whole = dynamic_cast<CorvellParameterChoice*> (corvell) != nullptr
                        || dynamic_cast<CorvellParameterBool*> (corvell) != nullptr;

        entry->setProperty ("type", whole ? "integer" : "number");
        entry->setProperty ("minimum", schemaNumber (range.start));
        entry->setProperty ("maximum", schemaNumber (range.end));
        // The default is stored as a 0 to 1 position and converted to real units: on a linear
        // range of 20 to 220, 0.25 gives 70, written as an integer.
        entry->setProperty ("default", schemaNumber (range.convertFrom0to1 (corvell->getDefaultValue())));

        if (auto* choice = dynamic_cast<CorvellParameterChoice*> (corvell))
        {
            juce::Array<juce::var> labels;

            for (const auto& text : choice->choices)
                labels.add (text);

            entry->setProperty ("labels", labels);
        }
        else if (! whole)
        {
            entry->setProperty ("units", corvell->getLabel());
        }

        entry->setProperty ("title", corvell->getName (100));
        entry->setProperty ("description", "The " + corvell->getName (100) + " parameter");
        properties->setProperty (corvell->paramID, entryValue);
    }

    auto* schema = new juce::DynamicObject();
    const juce::var schemaValue (schema);
    schema->setProperty ("title", "Zestrel");
    schema->setProperty ("type", "object");
    schema->setProperty ("properties", propertiesValue);
    return JsonWriter::toText (schemaValue, false);
}

// Parameters of other kinds are left out, as in the schema, so both texts describe the same ids.
const char* ProcessorClient::getSettings()
{
    auto* settings = new juce::DynamicObject();
    const juce::var value (settings);

    for (auto* parameter : processor.getParameters())
        if (auto* corvell = dynamic_cast<CorvellParameter*> (parameter))
            settings->setProperty (corvell->paramID, corvell->range.convertFrom0to1 (corvell->getValue()));

    return makeHostText (JsonWriter::toText (value, true).toStdString());
}

void ProcessorClient::applySettings (const char* json, bool)
{
    const auto settings = juce::JSON::parse (juce::String::fromUTF8 (json));

    // Text that does not parse to an object changes nothing. Unknown ids are skipped, and
    // parameters not mentioned keep their values. Each value set notifies listeners, so it also
    // comes back through parameterValueChanged to the attached server.
    if (auto* object = settings.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (auto* corvell = dynamic_cast<CorvellParameter*> (processor.findParameter (property.name.toString())))
                corvell->setValueNotifyingHost (corvell->range.convertTo0to1 ((float) (double) property.value));
}

const char* ProcessorClient::getPresetList()
{
    return makeHostText (processor.getPresetList());
}

void ProcessorClient::loadPreset (const char* id)
{
    // The library reads the settings right after this returns, so the load
    // must be done by then. The store posts a load that comes from another
    // thread; here it runs on the plug-in's message thread while this one
    // waits, as a host's own handover would. Tests pump that loop meanwhile.
    const std::string text (id != nullptr ? id : "");
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // On the message thread itself, posting and waiting would block the very loop that has to run
    // the load. Without a message manager there is no loop to post to, so the load runs here too.
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        processor.loadPreset (text);
        return;
    }

    // Shared with the posted function, which may still run and signal after the wait has timed out
    // and this call has returned.
    auto done = std::make_shared<juce::WaitableEvent>();
    auto* target = &processor;

    // If posting fails, there is nothing to wait for. A timeout is not reported: the call returns
    // just as it does after a finished load.
    if (juce::MessageManager::callAsync ([target, text, done] { target->loadPreset (text); done->signal(); }))
        done->wait (loadPresetWaitMs);
}

void ProcessorClient::visibilityChanged()
{
    ++visibilityChanges;
    processor.assistantVisibilityChanged();
}

// The server pointer is loaded once, so the null test and the call use the same value even if
// attach runs in between. A parameter without an id is not reported.
void ProcessorClient::parameterValueChanged (int parameterIndex, float)
{
    // Any thread, the audio thread included: settingsChanged neither locks
    // nor allocates, and the id's text is already there.
    if (auto* target = server.load())
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[parameterIndex]))
            target->settingsChanged (parameter->paramID.toRawUTF8());
}
} // namespace testsupport
