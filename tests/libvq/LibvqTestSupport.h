#pragma once

// Shared by libvq's tests: a private HOME (set before anything asks for a
// folder, so nothing touches the real ~/.config), waiting on conditions with
// deadlines, the threads of the process as /proc shows them, helper
// programs, and tokens and sessions made up for the occasion.

#include "support/PrivateHome.h"
#include "support/Waiting.h"

#include <juce_core/juce_core.h>

#include <pthread.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vqtest
{
// A folder made from a mkdtemp pattern; removed when the process ends.
inline const juce::File& testHome()
{
    static const juce::File home = []
    {
        std::string pattern = "/tmp/libvq-test-home-XXXXXX";
        const char* made = ::mkdtemp (pattern.data());

        if (made == nullptr)
            std::abort();

        testsupport::usePrivateHome (juce::File (made));
        return juce::File (made);
    }();

    static const bool removedAtExit = (std::atexit ([] { testHome().deleteRecursively(); }) == 0);
    juce::ignoreUnused (removedAtExit);
    return home;
}

inline const bool homeReady = (testHome(), true);

using testsupport::pumpUntil;
using testsupport::waitUntil;

struct TaskInfo
{
    int id = 0;
    juce::String name;
};

// The threads of this process, with the names Linux keeps (15 characters
// at most).
inline std::vector<TaskInfo> processThreads()
{
    // ThreadSanitizer's runtime starts a thread of its own with the process's
    // first thread, which may be one a test starts between two counts. One
    // short thread before the first count starts it, so it is in every count.
    static const bool runtimeThreadsStarted = []
    {
        std::thread ([] {}).join();
        return true;
    }();
    juce::ignoreUnused (runtimeThreadsStarted);

    std::vector<TaskInfo> tasks;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        tasks.push_back ({ entry.getFile().getFileName().getIntValue(),
                           entry.getFile().getChildFile ("comm").loadFileAsString().trim() });

    return tasks;
}

inline std::vector<int> threadsNamed (const juce::String& name)
{
    std::vector<int> ids;

    for (const auto& task : processThreads())
        if (task.name == name)
            ids.push_back (task.id);

    return ids;
}

// The name of the calling thread, as Linux keeps it.
inline juce::String currentThreadName()
{
    char name[32] {};
    ::pthread_getname_np (::pthread_self(), name, sizeof (name));
    return juce::String (name);
}
} // namespace vqtest

namespace vqtest
{
// Runs a program to its end; its standard output, or nothing when it
// failed.
inline std::optional<juce::String> runToEnd (const juce::StringArray& arguments, int timeoutMs = 60000)
{
    juce::ChildProcess child;

    if (! child.start (arguments, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    const auto output = child.readAllProcessOutput();

    if (! child.waitForProcessToFinish (timeoutMs) || child.getExitCode() != 0)
        return std::nullopt;

    return output;
}

// The identity token's parts as the login service makes them: URL-safe
// Base64 without padding.
inline juce::String base64Url (const juce::String& text)
{
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8())
        .replaceCharacter ('+', '-').replaceCharacter ('/', '_').trimCharactersAtEnd ("=");
}

// A JSON Web Token with these claims (the signature is not checked).
inline juce::String makeToken (const juce::String& claimsJson)
{
    return base64Url (R"({"alg":"RS256","typ":"JWT"})") + "." + base64Url (claimsJson) + ".c2lnbmF0dXJl";
}

// A session's JSON text for the user, as the login service or the session
// file has it.
inline juce::String sessionJson (const juce::String& user, const juce::String& access = "access-1",
                                 juce::int64 issuedOn = 1700000000, int expiresIn = 3600)
{
    return R"({"id_token": ")" + makeToken (R"({"sub":"1","cognito:username":")" + user + R"("})")
         + R"(", "access_token": ")" + access + R"(", "refresh_token": "refresh-)" + user
         + R"(", "token_type": "Bearer", "expires_in": )" + juce::String (expiresIn)
         + R"(, "issued_on": )" + juce::String (issuedOn) + "}";
}

// Whole seconds since 1970, as the session's clock counts.
inline juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}
} // namespace vqtest
