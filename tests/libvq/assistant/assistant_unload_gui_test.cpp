#include "libvq/LibvqTestSupport.h"
#include "libvq/api/VqDataDirectory.h"
#include "support/FakeService.h"
#include "support/TempFolder.h"
#include "tests/libvq/assistant/MonotonicClock.h"
#include "tests/ui/XTestInput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Hosts unload what they load: right after the last release, from whichever
// thread released, even while a request of the library is still waiting for
// its answer. A host of our own (unload_host.cpp, no JUCE of its own) does
// that with the built libvq.so.4 in a child process, so that a crash or a
// hang there is seen here as what it is.
namespace
{
constexpr int rounds = 50;
constexpr int heldRound = 17;

// The child's whole run, sanitizer builds on a loaded machine included.
constexpr int childDeadlineMs = 900000;

// dlclose has nothing to wait for; anything near this is a hang.
constexpr double closeBoundMs = 1000.0;

// The host program, its output going to a file: how it ended is read with
// waitpid, so that a crash is told apart from an exit.
class HostProcess
{
public:
    HostProcess (const juce::StringArray& arguments, const juce::File& outputFile)
        : output (outputFile)
    {
        std::vector<std::string> texts;

        for (const auto& argument : arguments)
            texts.push_back (argument.toStdString());

        std::vector<char*> argv;

        for (auto& text : texts)
            argv.push_back (text.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~HostProcess()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    bool started() const { return pid != 0; }

    bool isRunning()
    {
        if (pid == 0 || ended)
            return false;

        ended = ::waitpid (pid, &status, WNOHANG) == pid;
        return ! ended;
    }

    // How it ended, for the failure message: "exit N" or "signal N".
    juce::String ending() const
    {
        if (! ended)
            return "still running";

        return WIFSIGNALED (status) ? "signal " + juce::String (WTERMSIG (status)) : "exit " + juce::String (WEXITSTATUS (status));
    }

    juce::String readOutput() const { return output.loadFileAsString(); }

private:
    juce::File output;
    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};

// An environment variable as it was, put back when the test leaves, so
// that what the test changes for its host reaches nothing that runs after.
class RestoredVariable
{
public:
    explicit RestoredVariable (const char* variableName) : name (variableName)
    {
        if (const auto* value = std::getenv (name))
            previous = value;
    }

    ~RestoredVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::string previousValue() const { return previous.value_or (""); }

    RestoredVariable (const RestoredVariable&) = delete;
    RestoredVariable& operator= (const RestoredVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// The value after "<key> " on a line of the host's output; -1 when none.
double valueAfter (const juce::String& output, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + " "))
            return line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

    return -1.0;
}

bool heldRequestArrived (const testsupport::FakeService& service)
{
    for (const auto& request : service.requests())
        if (request["path"].toString().startsWith ("/held/"))
            return true;

    return false;
}
} // namespace

TEST (AssistantUnload, FiftyRoundsOfLoadShowReleaseAndUnloadAtOnce)
{
    testsupport::FakeService service;
    ASSERT_TRUE (service.isRunning());
    testsupport::TempFolder folder ("libvq-unload");

    // Signed in, so that every round's assistant asks the service for the
    // user, the models and the conversations as it starts. The held round's
    // user request gets no answer while the round runs.
    service.replyWith ("{}");
    service.setRoute ("/held/me", testsupport::FakeService::behaviour ({ { "hold", folder.child ("never").getFullPathName() } }));
    testsupport::writeFile (vq::VqDataDirectory::get().getChildFile (".staging.session"),
                            vqtest::sessionJson ("ada", "access-ada", vqtest::nowSeconds()));

    const auto goFile = folder.child ("go");
    HostProcess host ({ VQ_TEST_UNLOAD_HOST, VQ_LIBRARY_FILE, service.baseUrl(), juce::String (rounds),
                        juce::String (heldRound), goFile.getFullPathName() },
                      folder.child ("host.log"));
    ASSERT_TRUE (host.started());

    // The held round waits for this before it releases.
    const bool held = vqtest::waitUntil ([&] { return heldRequestArrived (service) || ! host.isRunning(); }, childDeadlineMs);
    goFile.create();
    EXPECT_TRUE (held && heldRequestArrived (service)) << "the held round's request never reached the service";

    const bool finished = vqtest::waitUntil ([&] { return ! host.isRunning(); }, childDeadlineMs);
    const auto output = host.readOutput();

    ASSERT_TRUE (finished) << "the host hung:\n" << output;
    EXPECT_EQ (host.ending(), juce::String ("exit 0")) << output;

    int closes = 0;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        auto tokens = juce::StringArray::fromTokens (line, false);

        if (tokens.size() == 4 && tokens[0] == "round" && tokens[2] == "dlclose_ms")
        {
            ++closes;
            EXPECT_LT (tokens[3].getDoubleValue(), closeBoundMs) << line;
        }
    }

    EXPECT_EQ (closes, rounds) << output;
    EXPECT_TRUE (output.contains ("\ndone")) << output;

    vq::VqDataDirectory::get().deleteRecursively();
}

// A host that is being quit releases the library and calls exit at once,
// while the library's own thread is stuck on an X server that does not
// answer (stopped here; a busy machine's server can take seconds). The
// library waits at exit for that thread and for its request threads, all
// of it within one bound of 5 s: a host that is quitting is not kept longer.
TEST (AssistantExit, AHostThatQuitsRightAfterReleaseWaitsAtMostTheExitBoundWhileTheLibraryIsStuck)
{
    constexpr double exitBoundMs = 5000.0;
    // What the end of any process takes after its exit handlers. A
    // sanitizer build's end also looks for leaks or matches what it saw
    // against its suppressions, which takes seconds on a loaded machine;
    // there the test is after what the sanitizer finds, the shipped build
    // checks the bound.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr double processEndMs = 10000.0;
   #else
    constexpr double processEndMs = 2500.0;
   #endif

    testsupport::FakeService service;
    ASSERT_TRUE (service.isRunning());
    testsupport::TempFolder folder ("libvq-exit");

    // The host alone gets the server that will stop (it names itself in
    // DISPLAY as it starts); the test's own display is back for whatever
    // runs after it in this program.
    const RestoredVariable display ("DISPLAY");
    guitest::PrivateXServer stalling;
    ASSERT_TRUE (stalling.isRunning());

   #if defined (__SANITIZE_THREAD__)
    // Past the bound the process ends with the library's threads still
    // running: that is what the bound is for. JUCE's timer thread then meets
    // its lock, a static of the library, already destroyed by the exit. The
    // host alone is told so; everything else it does is still checked.
    const RestoredVariable sanitizerOptions ("TSAN_OPTIONS");
    const auto suppressions = folder.child ("tsan.supp");
    const auto shared = juce::File (juce::String (sanitizerOptions.previousValue())
                                        .fromFirstOccurrenceOf ("suppressions=", false, false)
                                        .upToFirstOccurrenceOf (" ", false, false));
    ASSERT_TRUE (suppressions.replaceWithText ((shared.existsAsFile() ? shared.loadFileAsString() : juce::String())
                                               + "\nrace:juce::Timer::TimerThread::run\nmutex:juce::Timer::TimerThread::run\n",
                                               false, false, "\n"));
    ::setenv ("TSAN_OPTIONS", ("suppressions=" + suppressions.getFullPathName()).toRawUTF8(), 1);
   #endif

    const auto goFile = folder.child ("go");
    HostProcess host ({ VQ_TEST_UNLOAD_HOST, "exit", VQ_LIBRARY_FILE, service.baseUrl(), goFile.getFullPathName() },
                      folder.child ("host.log"));

    ASSERT_TRUE (host.started());
    ASSERT_TRUE (vqtest::waitUntil ([&] { return host.readOutput().contains ("shown") || ! host.isRunning(); }, childDeadlineMs));
    ASSERT_TRUE (host.isRunning()) << host.readOutput();

    // The shown window paints and its highlight sweeps: within moments the
    // library's thread waits for a reply that does not come.
    ::kill (stalling.processId(), SIGSTOP);
    struct Resume
    {
        ~Resume() { ::kill (server.processId(), SIGCONT); }
        guitest::PrivateXServer& server;
    } resume { stalling };
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    goFile.create();
    const auto goAt = monotonicMs();

    // Looked at every millisecond until the host has ended: a minute after
    // its exit call, or two after the go file without one, it is hung.
    double exitCalledAt = -1.0;

    while (host.isRunning())
    {
        if (exitCalledAt <= 0.0)
            exitCalledAt = valueAfter (host.readOutput(), "exit_at");

        const auto now = monotonicMs();

        if (exitCalledAt > 0.0 ? now - exitCalledAt > 60000.0 : now - goAt > 120000.0)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    const auto endedAt = monotonicMs();
    const auto output = host.readOutput();
    const auto exitAt = valueAfter (output, "exit_at");

    ASSERT_FALSE (host.isRunning()) << "the host never ended:\n" << output;
    EXPECT_EQ (host.ending(), juce::String ("exit 0")) << output;
    ASSERT_GT (exitAt, 0.0) << output;

    const auto exitMs = endedAt - exitAt;
    EXPECT_LT (exitMs, exitBoundMs + processEndMs) << output;
    std::cout << "release took " << valueAfter (output, "release_ms") << " ms, exit " << exitMs << " ms" << std::endl;
}
