#pragma once

// Runs another program as a user or a host would start it, with an
// environment of the test's choosing (variables set or removed), feeding
// it a text on its standard input and collecting what it prints (standard
// output and error together). How it ended is reported as the shell sees
// it: an exit code, or the signal that ended it, or that it outlived the
// deadline (it is then killed).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport
{
struct ChildResult
{
    bool started = false, timedOut = false;
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
    std::string output;
    double seconds = 0;

    bool exitedWith (int code) const { return started && ! timedOut && signal == 0 && exitCode == code; }
};

struct ChildRun
{
    std::vector<std::string> arguments;                         // the program first
    std::map<std::string, std::optional<std::string>> changes;  // nullopt removes the variable
    std::string input;                                          // written to its standard input, which then closes
    int timeoutMs = 60000;
    // For a program that runs until it is told to stop (a host with a
    // window): once what it printed satisfies this, it is ended as a user
    // ends it, with SIGTERM to its process group.
    std::function<bool (const std::string& output)> until;
};

// A program of ours started under ptrace (strace) in an AddressSanitizer
// build: the leak check at its exit cannot run under ptrace and stops the
// program with an error instead, so it stays off there. Memory errors are
// still caught. Any other build runs it as it is.
inline void leaveLeakCheckOffUnderTrace ([[maybe_unused]] ChildRun& run)
{
#if defined (__SANITIZE_ADDRESS__)
    const char* inherited = std::getenv ("ASAN_OPTIONS");
    run.changes["ASAN_OPTIONS"] = (inherited != nullptr && *inherited != 0 ? std::string (inherited) + ":" : std::string()) + "detect_leaks=0";
#endif
}

inline ChildResult runChild (const ChildRun& run)
{
    ChildResult result;

    std::vector<std::string> environment;

    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto name = entry.substr (0, entry.find ('='));

        if (run.changes.count (name) == 0)
            environment.push_back (entry);
    }

    for (const auto& [name, value] : run.changes)
        if (value.has_value())
            environment.push_back (name + "=" + *value);

    std::vector<char*> argv, envp;

    for (const auto& a : run.arguments)
        argv.push_back (const_cast<char*> (a.c_str()));

    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    int toChild[2], fromChild[2];

    if (::pipe2 (toChild, O_CLOEXEC) != 0)
        return result;

    if (::pipe2 (fromChild, O_CLOEXEC) != 0)
    {
        ::close (toChild[0]);
        ::close (toChild[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 2);

    // Its own process group, so that a deadline ends whatever it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const bool spawned = ::posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (toChild[0]);
    ::close (fromChild[1]);

    if (! spawned)
    {
        ::close (toChild[1]);
        ::close (fromChild[0]);
        return result;
    }

    result.started = true;
    const auto elapsedMs = [&] { return (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count(); };

    // A program that never reads must not block the test.
    ::fcntl (toChild[1], F_SETFL, O_NONBLOCK);
    [[maybe_unused]] auto written = ::write (toChild[1], run.input.data(), run.input.size());
    ::close (toChild[1]);

    bool outputOpen = true, stopped = false;

    while (outputOpen)
    {
        if (! stopped && run.until && run.until (result.output))
        {
            ::kill (-pid, SIGTERM);
            stopped = true;
        }

        const int left = run.timeoutMs - elapsedMs();

        if (left <= 0)
        {
            result.timedOut = true;
            ::kill (-pid, SIGKILL);
            break;
        }

        pollfd waiting { fromChild[0], POLLIN, 0 };

        if (::poll (&waiting, 1, left) <= 0)
            continue;

        char buffer[4096];
        const auto count = ::read (fromChild[0], buffer, sizeof (buffer));

        if (count <= 0)
            outputOpen = false;
        else
            result.output.append (buffer, (size_t) count);
    }

    ::close (fromChild[0]);

    // The output closes when the program and what it started have ended or
    // closed it; the program itself is waited for up to the deadline.
    int status = 0;

    for (;;)
    {
        const auto done = ::waitpid (pid, &status, WNOHANG);

        if (done == pid)
            break;

        if (done < 0)
            return result;

        if (elapsedMs() > run.timeoutMs)
        {
            result.timedOut = true;
            ::kill (-pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }

        ::usleep (10000);
    }

    result.seconds = elapsedMs() / 1000.0;

    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);

    return result;
}
} // namespace testsupport
