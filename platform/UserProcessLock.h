#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A named lock that excludes other threads of this process and other
// processes of the same user, and nobody else.
//
// JUCE's InterProcessLock takes a fixed file in /var/tmp that any user can
// take first, and does not exclude two holders inside one process. This one
// takes an in-process mutex of the same name and then flock() on a lock
// file in a folder of the user's own; the file is created with mode 0600
// and never followed through a symbolic link.
//
// Not recursive: one thread entering the same name twice waits for itself.
// Each object is used by one thread at a time; threads that share a lock
// each use an object of their own with the same name.
class UserProcessLock
{
public:
    // `name` becomes the lock file's name (made legal as a file name) in
    // `folder`, which is created when missing.
    explicit UserProcessLock (const juce::String& name, const juce::File& folder = getDefaultFolder());
    ~UserProcessLock();

    // Waits at most timeoutMs (forever when negative). True when held.
    bool enter (int timeoutMs = -1);
    void exit();
    bool isLocked() const noexcept;

    juce::File getLockFile() const;

    // The user's application data folder / "Corvell Audio" / ".locks".
    static juce::File getDefaultFolder();

    class ScopedLock
    {
    public:
        explicit ScopedLock (UserProcessLock& lockToTake, int timeoutMs = -1)
            : lock (lockToTake), held (lock.enter (timeoutMs)) {}
        ~ScopedLock() { if (held) lock.exit(); }
        bool isLocked() const noexcept { return held; }

        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        UserProcessLock& lock;
        const bool held;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    void releaseGate();

    JUCE_DECLARE_NON_COPYABLE (UserProcessLock)
};
