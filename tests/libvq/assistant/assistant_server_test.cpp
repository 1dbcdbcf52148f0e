/*
 * Tests either make a server from an API object and compare the engine's fields with expected
 * values, or build the host readers and writers over a recording client with no server at all. The
 * settings file is a real one on disk, with Python as the second reader and writer, so that the
 * engine is not checked only against itself. Wherever a server is made, it goes before the API
 * object it came from. The test body runs on the message thread, so work posted from another
 * thread is delivered only while a test pumps the loop.
 */
#include "AssistantTestSupport.h"

#include "libvq/assistant/HostBridges.h"
#include "libvq/assistant/MarshalToMessageThread.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

// The engine linked into the test: creation, the host's texts, the bridges
// into the host and the assistant's settings file.
using namespace assistanttest;

namespace
{
// The schemaHash expected for every unusable schema. Seven different inputs are compared with this
// one value, so the digest has to come from the empty object put in their place and not from the
// text the host gave.
constexpr const char* emptySchemaDigest = "dc7048f8f8747f561349cde127705c16";

// The settings file as an independent writer makes it: Python's XML
// library, the entries given as a JSON object.
void writeSettingsWithPython (const juce::var& entries)
{
    // Python's write creates the file but no folders, and SetUp has just deleted the data
    // directory.
    settingsFile().getParentDirectory().createDirectory();
    // With -c, sys.argv[1] is the first argument after the script: here the file, then the JSON
    // object. ElementTree refuses attribute values that are not strings, so entries must hold
    // texts, such as "7" and not 7.
    const auto script = R"(
import json, sys
import xml.etree.ElementTree as ET
root = ET.Element("PROPERTIES")
for name, value in json.loads(sys.argv[2]).items():
    ET.SubElement(root, "VALUE", name=name, val=value)
ET.ElementTree(root).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
)";
    ASSERT_TRUE (vqtest::runToEnd ({ CORVELL_TEST_PYTHON3, "-c", script, settingsFile().getFullPathName(),
                                     juce::JSON::toString (entries, true) }).has_value());
}

// The entries of the settings file as Python's XML library reads them.
juce::var readSettingsWithPython()
{
    // The child count of each entry is reported beside its value, because a value nested as an
    // element instead of kept in the val attribute would otherwise show only as a missing text.
    const auto script = R"(
import json, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(json.dumps({"tag": root.tag, "children": [len(list(e)) for e in root],
                  "entries": {e.get("name"): e.get("val") for e in root}}))
)";
    const auto output = vqtest::runToEnd ({ CORVELL_TEST_PYTHON3, "-c", script, settingsFile().getFullPathName() });
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one. On failure the caller gets an empty object.
    EXPECT_TRUE (output.has_value());
    return juce::JSON::parse (output.value_or ("{}"));
}

// Deletes the data directory on both sides of each test, so that settings saved by one server
// cannot decide what a server in the next test reads.
class AssistantServer : public ::testing::Test
{
protected:
    void SetUp() override { vq::VqDataDirectory::get().deleteRecursively(); }
    void TearDown() override { vq::VqDataDirectory::get().deleteRecursively(); }
};
} // namespace

TEST_F (AssistantServer, CreationRefusesAnythingButALiveApiObject)
{
    auto api = makeApi();
    ASSERT_NE (api, nullptr);

    // A readable address with no API object behind it, which tells a check of the object from a
    // mere check for null. It is used again for ReleaseApi at the end.
    int notAnApi = 0;
    EXPECT_EQ (CreateAssistantServer (nullptr, "P", "", "{}", "", "", nullptr, nullptr), nullptr);
    EXPECT_EQ (CreateAssistantServer (reinterpret_cast<vq::VqApi*> (&notAnApi), "P", "", "{}", "", "", nullptr, nullptr), nullptr);

    auto server = makeServer (api.get());
    EXPECT_NE (server, nullptr);
    server.reset();

    // Ownership is taken out of the smart pointer first, so that its deleter does not release the
    // same object again at the end of the test. The address stays in hand to be offered once more
    // after its release.
    auto* released = api.release();
    ReleaseApi (released);
    EXPECT_EQ (CreateAssistantServer (released, "P", "", "{}", "", "", nullptr, nullptr), nullptr);

    // A pointer that is not an API object is not released either.
    ReleaseApi (reinterpret_cast<vq::VqApi*> (&notAnApi));
}

TEST_F (AssistantServer, ASchemaThatIsNoObjectIsTheEmptyOne)
{
    auto api = makeApi();
    // Both texts have balanced brackets, and the second is even an object at its outermost level.
    // It is expected to count as empty all the same, so the depth of 300 alone must be enough to
    // reject a schema.
    const auto deep = juce::String::repeatedString ("[", 300) + juce::String::repeatedString ("]", 300);
    const auto deepObject = juce::String::repeatedString (R"({"a":)", 300) + "1" + juce::String::repeatedString ("}", 300);

    const std::pair<const char*, juce::String> cases[] = {
        { "null", {} }, { "array", "[]" }, { "number", "3" }, { "malformed", "oops" },
        { "300 levels", deep }, { "300 objects", deepObject }, { "empty", "" },
    };

    for (const auto& [name, schema] : cases)
    {
        // A juce::String cannot carry a null pointer, so the "null" case is picked out by its
        // name. The "empty" case passes a real pointer to a text of no length, which keeps the two
        // apart.
        auto server = makeServer (api.get(), nullptr, name == juce::String ("null") ? nullptr : schema.toRawUTF8());
        ASSERT_NE (server, nullptr) << name;
        EXPECT_EQ (engine (server).schemaHash, emptySchemaDigest) << name;
        ASSERT_NE (engine (server).schema.getDynamicObject(), nullptr) << name;
        EXPECT_EQ (engine (server).schema.getDynamicObject()->getProperties().size(), 0) << name;
    }

    // A usable object gets a digest of its own. This one has 31 characters and the empty schema's
    // has 32, so the length is not fixed, and padding digests to one length would fail here.
    auto server = makeServer (api.get(), nullptr, R"({"x":3})");
    EXPECT_EQ (engine (server).schemaHash, "ba1831e8aba8cddd4f982e764f189cd");
}

TEST_F (AssistantServer, HostTextsAreUtf8OrElseOneBytePerCharacter)
{
    auto api = makeApi();
    const juce::String cafe (juce::CharPointer_UTF8 ("caf\xc3\xa9"));

    struct Case { const char* text; juce::String expected; };
    // The choice is made for the whole text, not character by character. In the third case c3 a9
    // alone would be one valid character, but ff never occurs in UTF-8, so all three bytes are
    // read singly and give three characters: U+00C3, U+00A9 and U+00FF.
    const Case cases[] = {
        { "caf\xc3\xa9", cafe },                                                         // UTF-8
        { "caf\xe9", cafe },                                                             // Latin-1
        { "\xc3\xa9\xff", juce::String (juce::CharPointer_UTF8 ("\xc3\x83\xc2\xa9\xc3\xbf")) }, // invalid: bytewise
        { nullptr, {} },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        ServerPointer server (CreateAssistantServer (api.get(), c.text, c.text, "{}", c.text, nullptr, nullptr, nullptr));
        ASSERT_NE (server, nullptr);
        EXPECT_EQ (engine (server).productId, c.expected);
        EXPECT_EQ (engine (server).datasetUserId, c.expected);
        EXPECT_EQ (engine (server).systemMessage, c.expected);
    }

    // Escapes are not processed in a raw literal, so the two bytes of the accented letter come
    // from an ordinary literal joined between two raw ones.
    ServerPointer server (CreateAssistantServer (api.get(), "P", "", "{}", "", R"({"name": "caf)" "\xc3\xa9" R"("})",
                                                 nullptr, nullptr));
    EXPECT_EQ (engine (server).fallbackSettings["name"].toString(), cafe);
}

TEST_F (AssistantServer, TheReadersFreeTheHostsTextOnceBeforeTheyReturn)
{
    std::recursive_mutex lock;
    testsupport::RecordingClient recorder;
    vq::AssistantClient* client = &recorder;
    std::atomic<bool> released { false };
    // The slot has to refer to these locals and not copy them: further down, released and client
    // are changed after the readers were built, and the readers must notice.
    const vq::HostClientSlot slot { lock, client, released };
    const auto readSettings = vq::makeHostSettingsReader (slot, testsupport::freeHostText);
    const auto readPresets = vq::makeHostPresetListReader (slot, testsupport::freeHostText);

    struct Case { std::optional<std::string> text; bool object; };
    const Case cases[] = {
        { std::string ("{}"), true },
        { std::string (R"({"gainDB": 3.5})"), true },
        { std::nullopt, false },
        { std::string ("{oops"), false },
        { std::string (""), false },
    };

    for (const auto& c : cases)
    {
        recorder.setSettingsText (c.text);
        recorder.setPresetListText (c.text);

        for (const auto* reader : { &readSettings, &readPresets })
        {
            const auto returnedBefore = recorder.returnedTexts().size();
            const auto value = (*reader)();

            // Freed (by freeHostText, which aborts on a foreign or repeated
            // pointer) before the reader returned; null never reaches it.
            EXPECT_EQ (testsupport::outstandingHostTexts(), 0u);
            // Exactly one more text per read shows that the host is asked once and that nothing is
            // kept from the call before. A null answer adds none.
            EXPECT_EQ (recorder.returnedTexts().size(), returnedBefore + (c.text.has_value() ? 1 : 0));
            EXPECT_EQ (value.getDynamicObject() != nullptr, c.object) << c.text.value_or ("null");
        }
    }

    // The last case left the settings text empty, so the 3.5 read earlier must not linger: each
    // call depends on what the host answers now.
    EXPECT_EQ (readSettings()["gainDB"].isVoid(), true);

    // Released, or without a client, nothing is called and nothing is read.
    const auto callsBefore = recorder.calls().size();
    // The two conditions are tried apart: first the flag with a client still in place, then no
    // client with the flag cleared. Either alone must stop the call.
    released = true;
    EXPECT_TRUE (readSettings().isVoid());
    released = false;
    client = nullptr;
    EXPECT_TRUE (readSettings().isVoid());
    EXPECT_TRUE (readPresets().isVoid());
    EXPECT_EQ (recorder.calls().size(), callsBefore);
}

TEST_F (AssistantServer, TextsForTheHostAreUtf8Json)
{
    std::recursive_mutex lock;
    testsupport::RecordingClient recorder;
    vq::AssistantClient* client = &recorder;
    std::atomic<bool> released { false };
    const vq::HostClientSlot slot { lock, client, released };
    const juce::String cafe (juce::CharPointer_UTF8 ("caf\xc3\xa9"));

    // The var shares ownership of the object through its reference count, so the raw pointer stays
    // usable for as long as value lives.
    auto* settings = new juce::DynamicObject();
    const juce::var value (settings);
    settings->setProperty ("name", cafe);
    // Character 7 may not stand unescaped in a JSON string, and 0.1 must come back as exactly the
    // same double, so these two entries test the escaping and the number format.
    settings->setProperty ("bell", juce::String::charToString (7));
    settings->setProperty ("gain", 0.1);

    vq::makeHostSettingsApplier (slot) (value, true);
    vq::makeHostPresetLoader (slot) (cafe);

    const auto applied = recorder.callsNamed ("applySettings");
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_TRUE (applied[0].flag);

    // Any JSON reader takes it.
    const auto script = "import json,sys; v=json.loads(sys.argv[1]); print(v['name'] == 'caf\\u00e9' and v['bell'] == '\\x07' and v['gain'] == 0.1)";
    // The recorded bytes are decoded explicitly as UTF-8, since the plain char pointer constructor
    // of juce::String is meant for ASCII. The trim takes off the newline that print adds.
    EXPECT_EQ (vqtest::runToEnd ({ CORVELL_TEST_PYTHON3, "-c", script, juce::String::fromUTF8 (applied[0].argument.c_str()) })
                   .value_or ("").trim(), "True") << applied[0].argument;

    const auto loaded = recorder.callsNamed ("loadPreset");
    ASSERT_EQ (loaded.size(), 1u);
    // Unlike the settings, the preset's name arrives as bare UTF-8 bytes, without JSON quotes
    // around it.
    EXPECT_EQ (loaded[0].argument, "caf\xc3\xa9");
}

TEST_F (AssistantServer, TheSettingsFileGivesTheUsersChoices)
{
    using Optional = std::optional<int>;

    struct Case
    {
        const char* name;
        juce::var entries;   // void: the file is made by other means
        vq::AssistantServer::Verbosity verbosity;
        bool animation;
        Optional orchestrator, worker, description;
    };

    const auto entries = [] (std::initializer_list<std::pair<const char*, juce::var>> list)
    {
        return testsupport::FakeService::behaviour (list);
    };

    // High verbosity and a running animation are what remains when a value is absent or not
    // recognised; the match is exact, so "verbosity_low" gives High. Of the ids, "0" is accepted,
    // while "-1" and "99999999999", which is beyond a 32-bit int, leave the field without a value.
    // The last three columns are orchestrator, worker and description, in that order.
    const Case cases[] = {
        { "medium", entries ({ { "last_saved_verbosity_level", "Verbosity_Medium" } }), vq::AssistantServer::Medium, true, {}, {}, {} },
        { "low", entries ({ { "last_saved_verbosity_level", "Verbosity_Low" } }), vq::AssistantServer::Low, true, {}, {}, {} },
        { "no key", entries ({ { "worker_model_id", "7" } }), vq::AssistantServer::High, true, {}, Optional (7), {} },
        { "other text", entries ({ { "last_saved_verbosity_level", "verbosity_low" } }), vq::AssistantServer::High, true, {}, {}, {} },
        { "ids", entries ({ { "orchestrator_model_id", "-1" }, { "description_model_id", "0" }, { "worker_model_id", "99999999999" } }),
          vq::AssistantServer::High, true, {}, {}, Optional (0) },
        { "animation empty", entries ({ { "background_animation_disabled", "" } }), vq::AssistantServer::High, true, {}, {}, {} },
        { "animation false", entries ({ { "background_animation_disabled", "false" } }), vq::AssistantServer::High, true, {}, {}, {} },
        { "animation off", entries ({ { "background_animation_disabled", "true" } }), vq::AssistantServer::High, false, {}, {}, {} },
        { "damaged", {}, vq::AssistantServer::High, true, {}, {}, {} },
        { "fifo", {}, vq::AssistantServer::High, true, {}, {}, {} },
        { "folder", {}, vq::AssistantServer::High, true, {}, {}, {} },
        { "no file", {}, vq::AssistantServer::High, true, {}, {}, {} },
    };

    auto api = makeApi();

    for (const auto& c : cases)
    {
        // The fixture cleans up only between tests, so each case removes what the last one left,
        // which may be a pipe or a folder under the file's name. The directory is made again
        // because mkfifo does not create parents.
        vq::VqDataDirectory::get().deleteRecursively();
        vq::VqDataDirectory::get().createDirectory();
        const juce::String name (c.name);

        if (! c.entries.isVoid())
        {
            writeSettingsWithPython (c.entries);
        }
        else if (name == "damaged")
        {
            // The Verbosity_Low entry is complete and the text breaks off only in the comment
            // after it. High is still expected, so nothing is salvaged from a file that does not
            // parse as a whole.
            ASSERT_TRUE (settingsFile().replaceWithText (R"(<?xml version="1.0"?><PROPERTIES><VALUE name="last_saved_verbosity_level" val="Verbosity_Low"/><!--)"));
        }
        else if (name == "fifo")
        {
            // A plain open for reading on a pipe without a writer waits for one, so a server that
            // tried it would hang the test here.
            ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
        }
        else if (name == "folder")
        {
            ASSERT_TRUE (settingsFile().createDirectory());
        }

        auto server = makeServer (api.get());
        ASSERT_NE (server, nullptr) << c.name;
        const auto& e = engine (server);
        EXPECT_EQ (e.verbosity, c.verbosity) << c.name;
        EXPECT_EQ (e.backgroundAnimationEnabled, c.animation) << c.name;
        EXPECT_EQ (e.orchestratorModelId, c.orchestrator) << c.name;
        EXPECT_EQ (e.workerModelId, c.worker) << c.name;
        EXPECT_EQ (e.descriptionModelId, c.description) << c.name;
    }
}

TEST_F (AssistantServer, TheSettingsFileIsWrittenInItsStrictForm)
{
    auto api = makeApi();

    {
        // No save is asked for. The block ends the server's life before Python reads the file, so
        // the values must be on disk by the time the release is done.
        auto server = makeServer (api.get());
        auto& properties = engine (server).properties;
        properties.setValue ("background_animation_disabled", "true");
        properties.setValue ("last_saved_verbosity_level", "Verbosity_Low");
        // Looks like XML: still an attribute, so that a strict reader reads it.
        properties.setValue ("should_run_tutorial", "<b>false</b>");
    }

    const auto written = readSettingsWithPython();
    EXPECT_EQ (written["tag"].toString(), "PROPERTIES");
    EXPECT_EQ (written["entries"]["background_animation_disabled"].toString(), "true");
    EXPECT_EQ (written["entries"]["should_run_tutorial"].toString(), "<b>false</b>");

    for (const auto& children : *written["children"].getArray())
        EXPECT_EQ ((int) children, 0);

    auto server = makeServer (api.get());
    EXPECT_FALSE (engine (server).backgroundAnimationEnabled);
    EXPECT_EQ (engine (server).verbosity, vq::AssistantServer::Low);
    EXPECT_EQ (engine (server).properties.getValue ("should_run_tutorial"), "<b>false</b>");
}

TEST_F (AssistantServer, MarshalledWorkRunsInPlaceHereAndNeverOnAHostThread)
{
    auto api = makeApi();
    auto server = makeServer (api.get());
    auto& e = engine (server);

    bool ranInPlace = false;
    // The test body is on the message thread already, so the work has to be finished when the call
    // returns, without a turn of the loop.
    vq::marshalToMessageThread (e, "test", [&] { ranInPlace = true; });
    EXPECT_TRUE (ranInPlace);

    std::atomic<bool> ranOnHostThread { false }, ran { false };
    std::thread ([&]
    {
        vq::marshalToMessageThread (e, "test", [&]
        {
            ranOnHostThread = ! juce::MessageManager::getInstance()->isThisTheMessageThread();
            ran = true;
        });
        // This cannot race: the message thread is held in join() until the host thread ends, so
        // the posted work has no chance to run before the pump below.
        EXPECT_FALSE (ran.load());
    }).join();

    EXPECT_TRUE (vqtest::pumpUntil ([&] { return ran.load(); }, 10000));
    EXPECT_FALSE (ranOnHostThread);

    // Work posted for a server that is gone by then does nothing.
    std::atomic<bool> ranAfterRelease { false };
    // Posted from another thread because a call made here would run at once. The join comes before
    // the reset, so the engine is still alive while its reference is used.
    std::thread ([&] { vq::marshalToMessageThread (e, "test", [&] { ranAfterRelease = true; }); }).join();
    server.reset();

    // This message is queued behind the earlier work, so once it has run, that work has had its
    // turn. The flag is shared with the callback, which may outlive the test body if the wait
    // times out.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    EXPECT_TRUE (vqtest::pumpUntil ([done] { return *done; }, 10000));
    EXPECT_FALSE (ranAfterRelease);
}
