#include "libvq/LibvqTestSupport.h"
#include "libvq/api/VqDataDirectory.h"
#include "support/FakeService.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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
