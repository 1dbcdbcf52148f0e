/*
 * Takes a named lock in two stages: first a gate shared by the threads of this process, then
 * flock() on a file that other processes contend for. Leaving gives them back in reverse order, so
 * one thread per lock path at a time opens the file and waits on it. When the file cannot be
 * opened or locked, the gate is handed back before enter returns false.
 */
#include "platform/UserProcessLock.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The in-process half of a lock: one gate per lock file, shared by every
// UserProcessLock of the process that names it. Entries stay for the life
// of the process: there are only a handful of names, and a gate freed while
// another object waits on it would be worse. (Outside the anonymous
// namespace: the lock's Impl holds one.)
struct ProcessGate
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

namespace
{
std::shared_ptr<ProcessGate> getProcessGate (const juce::String& path)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::shared_ptr<ProcessGate>> registry;

    const std::lock_guard<std::mutex> guard (registryMutex);
    // A new path gets a null entry here, filled just below. The key is the path's text, so objects
    // share a gate only when their paths are spelled alike.
    auto& entry = registry[path.toStdString()];

    if (entry == nullptr)
        entry = std::make_shared<ProcessGate>();

    return entry;
}

int openLockFile (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory())
        return -1;

    int fd;

    do
    {
        // O_NOFOLLOW fails the open when the last path component is a symbolic link; O_CLOEXEC
        // keeps a program started by exec from inheriting the descriptor and, with it, the lock.
        fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);

    return fd;
}
} // namespace

struct UserProcessLock::Impl
{
    juce::File file;
    std::shared_ptr<ProcessGate> gate;
    int fd = -1;
    bool held = false;
};

UserProcessLock::UserProcessLock (const juce::String& name, const juce::File& folder)
    : impl (std::make_unique<Impl>())
{
    impl->file = folder.getChildFile (juce::File::createLegalFileName (name.isNotEmpty() ? name : juce::String ("lock")));
    impl->gate = getProcessGate (impl->file.getFullPathName());
}

UserProcessLock::~UserProcessLock()
{
    exit();
}

bool UserProcessLock::enter (int timeoutMs)
{
    if (impl->held)
        return true;

    using Clock = std::chrono::steady_clock;
    // One deadline covers both stages: with 100 ms, a gate that frees after 70 leaves about 30 for
    // the file. A timeout of 0 still tries each stage once, as wait_until checks the gate even
    // when the deadline has passed.
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    {
        std::unique_lock<std::mutex> guard (impl->gate->mutex);
        const auto isFree = [this] { return ! impl->gate->held; };

        if (timeoutMs < 0)
            impl->gate->released.wait (guard, isFree);
        else if (! impl->gate->released.wait_until (guard, deadline, isFree))
            return false;

        impl->gate->held = true;
    }

    const int fd = openLockFile (impl->file);

    if (fd < 0)
    {
        releaseGate();
        return false;
    }

    for (;;)
    {
        if (::flock (fd, timeoutMs < 0 ? LOCK_EX : (LOCK_EX | LOCK_NB)) == 0)
            break;

        // Kept at once, as later calls may change errno. An interrupted call is retried whatever
        // the deadline; a busy file only until then, every 2 ms.
        const int error = errno;
        const bool retry = error == EINTR || (error == EWOULDBLOCK && timeoutMs >= 0 && Clock::now() < deadline);

        if (! retry)
        {
            ::close (fd);
            releaseGate();
            return false;
        }

        if (error == EWOULDBLOCK)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    impl->fd = fd;
    impl->held = true;
    return true;
}

void UserProcessLock::exit()
{
    if (! impl->held)
        return;

    ::flock (impl->fd, LOCK_UN);
    ::close (impl->fd);
    impl->fd = -1;
    impl->held = false;
    // Last, so that the thread let in next does not meet this object's own file lock.
    releaseGate();
}

void UserProcessLock::releaseGate()
{
    {
        const std::lock_guard<std::mutex> guard (impl->gate->mutex);
        impl->gate->held = false;
    }

    impl->gate->released.notify_all();
}

bool UserProcessLock::isLocked() const noexcept
{
    return impl->held;
}

juce::File UserProcessLock::getLockFile() const
{
    return impl->file;
}

juce::File UserProcessLock::getDefaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvell Audio")
        .getChildFile (".locks");
}
