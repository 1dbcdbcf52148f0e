#include "platform/LinkLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace
{
std::mutex launcherMutex;
LinkLauncher::Launcher currentLauncher;

// Openers we started and have not seen finish. The opener may live as long
// as the browser it starts, so nothing waits for it; each later launch
// collects the ones that have ended. Waiting on a thread of our own instead
// would leave that thread inside a plug-in binary the host may unload.
std::mutex childMutex;
std::vector<pid_t> runningChildren;

void collectFinishedChildren()
{
    const std::lock_guard<std::mutex> lock (childMutex);

    for (auto it = runningChildren.begin(); it != runningChildren.end();)
    {
        int status = 0;
        const auto result = ::waitpid (*it, &status, WNOHANG);

        // Gone (also when the host reaped it for us) or finished: forget it.
        if (result != 0)
            it = runningChildren.erase (it);
        else
            ++it;
    }
}

bool hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x20 || c == 0x7f)
            return true;
    }

    return false;
}

bool isWebLink (const juce::String& text, const char* scheme)
{
    const auto prefix = juce::String (scheme) + "://";

    if (! text.startsWithIgnoreCase (prefix))
        return false;

    if (hasControlCharacters (text) || text.containsChar (' '))
        return false;

    const auto afterScheme = text.substring (prefix.length());
    const auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false)
                                      .upToFirstOccurrenceOf ("?", false, false)
                                      .upToFirstOccurrenceOf ("#", false, false);
    const auto host = authority.fromLastOccurrenceOf ("@", false, false);

    return host.isNotEmpty() && ! host.startsWithChar (':');
}

bool isAbsolutePath (const juce::String& text)
{
    // A leading slash also means the opener cannot mistake it for an option.
    return text.startsWithChar ('/') && ! hasControlCharacters (text);
}
} // namespace

bool LinkLauncher::isAcceptable (const juce::String& target, int accepted)
{
    if ((accepted & https) != 0 && isWebLink (target, "https"))
        return true;

    if ((accepted & http) != 0 && isWebLink (target, "http"))
        return true;

    if ((accepted & filePath) != 0 && isAbsolutePath (target))
        return true;

    return false;
}

bool LinkLauncher::open (const juce::String& target, int accepted)
{
    if (! isAcceptable (target, accepted))
        return false;

    Launcher launcher;
    {
        const std::lock_guard<std::mutex> lock (launcherMutex);
        launcher = currentLauncher;
    }

    const juce::StringArray arguments { "xdg-open", target };
    return launcher != nullptr ? launcher (arguments) : spawnDetached (arguments);
}

LinkLauncher::Launcher LinkLauncher::setLauncher (Launcher replacement)
{
    const std::lock_guard<std::mutex> lock (launcherMutex);
    std::swap (currentLauncher, replacement);
    return replacement;
}

bool LinkLauncher::spawnDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    collectFinishedChildren();

    std::vector<std::string> storage;
    storage.reserve ((size_t) arguments.size());

    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    std::vector<char*> argv;
    argv.reserve (storage.size() + 1);

    for (auto& argument : storage)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;

    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return false;
    }

    // The host's descriptors (audio devices, project files, sockets) are not
    // the browser's business, and neither is its signal set-up.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
   #if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
   #endif

    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const auto result = posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
        return false;

    const std::lock_guard<std::mutex> lock (childMutex);
    runningChildren.push_back (child);
    return true;
}
