/*
 * Starts a Python web service as a child process for a test and exchanges files with it in a
 * folder of its own, where the port, the log and the behaviours are kept. The constructor writes a
 * first behaviour file, launches the service and waits for the port file, so isRunning() has to be
 * true before a URL is of use. Changes to the default or a route are held in memory, and the whole
 * behaviour file is then rewritten. Events come back through the log, which events() reads piece
 * by piece under a lock and waitForEvents() polls.
 */
#include "support/FakeService.h"
#include "support/Waiting.h"

#include <stdlib.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
bool runToCompletion (const juce::StringArray& arguments, int timeoutMs)
{
    juce::ChildProcess child;
    // The exit code counts only once the process has finished, hence the order. Stream flags of 0
    // capture no output, so a talkative child cannot block on a pipe that nobody reads.
    return child.start (arguments, 0) && child.waitForProcessToFinish (timeoutMs) && child.getExitCode() == 0;
}
} // namespace

FakeService::FakeService (bool useHttps, int lifetimeSeconds)
    : https (useHttps)
{
    // A proxy configured in the environment must not see loopback traffic.
    ::setenv ("no_proxy", "*", 1);
    ::setenv ("NO_PROXY", "*", 1);

    // A fresh Uuid keeps tests that run side by side out of each other's port, log and behaviour
    // files.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("fakeservice-" + juce::Uuid().toString());
    folder.createDirectory();
    replyWith ("{}");

    juce::StringArray arguments {
        CORVELL_TEST_PYTHON3, CORVELL_FAKE_SERVICE_SCRIPT,
        "--port-file", portFile().getFullPathName(),
        "--log-file", logFile().getFullPathName(),
        "--behaviour-file", behaviourFile().getFullPathName(),
        "--parent-pid", juce::String ((int) ::getpid()),
        "--lifetime", juce::String (lifetimeSeconds)
    };

    if (https)
    {
        const auto cert = folder.getChildFile ("cert.pem").getFullPathName();
        const auto key = folder.getChildFile ("key.pem").getFullPathName();

        if (! runToCompletion ({ CORVELL_TEST_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                 "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                                 "-addext", "subjectAltName=IP:127.0.0.1" }, 30000))
            return;

        arguments.addArray ({ "--cert", cert, "--key", key });
    }

    started = process.start (arguments, 0);
    const auto ready = juce::Time::getMillisecondCounter() + 15000;

    while (started && ! portFile().existsAsFile() && juce::Time::getMillisecondCounter() < ready)
        juce::Thread::sleep (10);

    // After a timeout the missing file reads as empty text and gives port 0, so isRunning() is
    // false even though the process was started.
    port = portFile().loadFileAsString().trim().getIntValue();
}

FakeService::~FakeService()
{
    process.kill();
    process.waitForProcessToFinish (5000);
    folder.deleteRecursively();
}

juce::String FakeService::baseUrl() const
{
    return juce::String (https ? "https" : "http") + "://127.0.0.1:" + juce::String (port);
}

juce::URL FakeService::url (const juce::String& pathAndQuery) const
{
    return juce::URL (baseUrl() + pathAndQuery);
}

void FakeService::setDefault (const juce::var& behaviourToUse)
{
    defaultBehaviour = behaviourToUse;
    writeBehaviours();
}

void FakeService::setRoute (const juce::String& key, const juce::var& behaviourToUse)
{
    routes.set (key, behaviourToUse);
    writeBehaviours();
}

void FakeService::reset (const juce::var& defaultBehaviourToUse)
{
    // Routes go first, since setDefault() writes the file and would otherwise write the old ones
    // again.
    routes.clear();
    setDefault (defaultBehaviourToUse);
}

void FakeService::replyWith (const juce::String& body, int status)
{
    reset (behaviour ({ { "status", status }, { "body", body } }));
}

void FakeService::writeBehaviours()
{
    auto* routeObject = new juce::DynamicObject();

    for (const auto& route : routes)
        routeObject->setProperty (route.name, route.value);

    auto* file = new juce::DynamicObject();
    file->setProperty ("routes", juce::var (routeObject));
    file->setProperty ("default", defaultBehaviour);

    // Replaced in one step: the service reads it for every request.
    const auto temporary = folder.getChildFile ("behaviour.tmp");
    temporary.replaceWithText (juce::JSON::toString (juce::var (file)));
    temporary.moveFileTo (behaviourFile());
}

juce::Array<juce::var> FakeService::events (const juce::String& kind) const
{
    auto& reader = *logReader;
    const std::lock_guard<std::mutex> guard (reader.lock);

    if (juce::FileInputStream stream (logFile()); stream.openedOk() && stream.setPosition (reader.offset))
    {
        juce::MemoryBlock added;
        stream.readIntoMemoryBlock (added);
        // The offset also passes the bytes of an unfinished line, which wait in partialLine. If
        // the log gains {"a":1}, a newline and {"b, the offset moves by 11, one event is parsed,
        // and the last 3 bytes stay for the next call.
        reader.offset += (juce::int64) added.getSize();
        reader.partialLine.append (static_cast<const char*> (added.getData()), added.getSize());

        // Only whole lines: the service may be writing the next one.
        std::string::size_type lineStart = 0;

        for (auto end = reader.partialLine.find ('\n'); end != std::string::npos; end = reader.partialLine.find ('\n', lineStart))
        {
            const auto line = juce::String::fromUTF8 (reader.partialLine.data() + lineStart, (int) (end - lineStart));

            if (line.isNotEmpty())
                reader.events.push_back (juce::JSON::parse (line));

            lineStart = end + 1;
        }

        reader.partialLine.erase (0, lineStart);
    }

    juce::Array<juce::var> found;

    for (const auto& event : reader.events)
        if (event["event"].toString() == kind)
            found.add (event);

    return found;
}

bool FakeService::waitForEvents (const juce::String& kind, int count, int timeoutMs) const
{
    // The count covers the whole log since the service started, and reset() does not clear it. To
    // wait for one more request, ask for the number already seen plus one.
    return waitUntil ([&] { return events (kind).size() >= count; }, timeoutMs);
}

juce::String FakeService::refusedBaseUrl()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const auto freePort = socket.getBoundPort();
    socket.close();
    return "http://127.0.0.1:" + juce::String (freePort);
}

juce::var FakeService::behaviour (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* object = new juce::DynamicObject();

    for (const auto& [name, value] : members)
        object->setProperty (name, value);

    return juce::var (object);
}
} // namespace testsupport
