#include "tests/ui/XTestInput.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/prctl.h>

#include <chrono>
#include <string>

// A gui test program that dies (a crash, a failed assertion that ends it)
// cannot stop its private X server. The server must then not keep the
// program's output open: CTest reads a test's output until every writer has
// closed it, and would wait for the server instead of reporting the death.
namespace
{
// Reads the pipe until its end or the deadline; false when the deadline
// came first.
bool readToTheEnd (int fd, std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return false;

        pollfd waiting { fd, POLLIN, 0 };

        if (::poll (&waiting, 1, (int) left) <= 0)
            continue;

        char buffer[256];
        const auto count = ::read (fd, buffer, sizeof (buffer));

        if (count <= 0)
            return count == 0;

        text.append (buffer, (size_t) count);
    }
}
} // namespace

TEST (PrivateXServer, AProgramThatDiesLeavesItsOutputToNobody)
{
    // The orphaned server comes back to this process, which ends it.
    ASSERT_EQ (::prctl (PR_SET_CHILD_SUBREAPER, 1), 0);

    int output[2];
    ASSERT_EQ (::pipe (output), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The test program, its output going where CTest reads it; it
        // starts its server, names it, and dies without stopping it.
        ::dup2 (output[1], 1);
        ::dup2 (output[1], 2);
        ::close (output[0]);
        ::close (output[1]);

        auto* server = new guitest::PrivateXServer();
        const auto line = "xvfb " + std::to_string (server->processId()) + " " + (server->isRunning() ? "running" : "not running") + "\n";
        [[maybe_unused]] auto written = ::write (1, line.data(), line.size());
        ::_exit (3);
    }

    ::close (output[1]);
    std::string text;
    const bool ended = readToTheEnd (output[0], text, 20000);
    ::close (output[0]);

    int status = 0;
    ::waitpid (child, &status, 0);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 3);

    // The server outlived its program: it goes here.
    const auto words = juce::StringArray::fromTokens (juce::String (text), false);
    const auto serverPid = words.size() >= 3 && words[0] == "xvfb" ? words[1].getIntValue() : 0;
    ASSERT_GT (serverPid, 0) << text;
    EXPECT_EQ (words[2], juce::String ("running")) << text;
    ::kill (serverPid, SIGTERM);
    ::waitpid (serverPid, &status, 0);

    EXPECT_TRUE (ended) << "the program's output stayed open after it had died";
}
