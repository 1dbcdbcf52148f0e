/*
 * Tests a named lock backed by a file against two kinds of rival: other processes, played by
 * forked children that take flock on the same file, and another thread using a second lock object
 * of the same name. The children report over pipes, so the parent knows what they hold before it
 * goes on. Each test makes its own TempFolder and hands it to its locks in place of the default
 * folder.
 */
#include "support/TempFolder.h"

#include "platform/UserProcessLock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
using testsupport::TempFolder;

// A child process that holds flock on a file until told to let go, as a
// second instance of the product in another host would.
class LockingChild
{
public:
    // Blocks until the child has answered, so locked is settled by the time the constructor
    // returns.
    explicit LockingChild (const juce::File& file)
    {
        int toChild[2], toParent[2];

        if (::pipe (toChild) != 0 || ::pipe (toParent) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            // Only async-signal-safe calls from here on.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
            // Without LOCK_NB this waits for the lock if someone else has it.
            const char ok = (fd >= 0 && ::flock (fd, LOCK_EX) == 0) ? '1' : '0';
            [[maybe_unused]] auto written = ::write (toParent[1], &ok, 1);
            char command;
            // The child keeps the lock by blocking here. Leaving through _exit closes its
            // descriptor, which drops the lock, and skips the exit handlers copied from the
            // parent.
            [[maybe_unused]] auto readBytes = ::read (toChild[0], &command, 1);
            ::_exit (0);
        }

        ::close (toChild[0]);
        ::close (toParent[1]);
        commandPipe = toChild[1];
        char ok = '0';
        // The parent has closed its own write end, so a child that dies without answering gives
        // end of file here, and locked stays false instead of the read hanging.
        locked = ::read (toParent[0], &ok, 1) == 1 && ok == '1';
        ::close (toParent[0]);
    }

    // Waits for the child to exit, so the lock is free on return. Resetting pid makes a second
    // call, such as the destructor's, do nothing.
    void release()
    {
        if (pid <= 0)
            return;

        const char command = 'x';
        [[maybe_unused]] auto written = ::write (commandPipe, &command, 1);
        ::close (commandPipe);
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
    }

    ~LockingChild() { release(); }

    bool locked = false;

private:
    pid_t pid = -1;
    int commandPipe = -1;
};

// Whether another process could take the file's lock right now.
bool anotherProcessCanLock (const juce::File& file)
{
    int result[2];

    if (::pipe (result) != 0)
        return false;

    const pid_t pid = ::fork();

    if (pid == 0)
    {
        // The child opens the file anew because flock belongs to the open file description: a
        // descriptor inherited through fork would share the parent's lock and show no conflict.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
        // LOCK_NB makes this a probe that answers at once. A lock it does get ends with the child,
        // which the parent waits for, so the probe leaves nothing locked.
        const char ok = (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        [[maybe_unused]] auto written = ::write (result[1], &ok, 1);
        ::_exit (0);
    }

    ::close (result[1]);
    // If the child sends nothing, this stays '0' and counts as not lockable.
    char ok = '0';
    [[maybe_unused]] auto readBytes = ::read (result[0], &ok, 1);
    ::close (result[0]);
    int status = 0;
    ::waitpid (pid, &status, 0);
    return ok == '1';
}

TEST (UserProcessLock, ExcludesOtherProcesses)
{
    TempFolder temp ("corvell-lock-test");
    UserProcessLock lock ("settings.lock", temp.get());

    ASSERT_TRUE (lock.enter (0));
    EXPECT_TRUE (lock.isLocked());
    EXPECT_FALSE (anotherProcessCanLock (lock.getLockFile()));

    lock.exit();
    EXPECT_FALSE (lock.isLocked());
    EXPECT_TRUE (anotherProcessCanLock (lock.getLockFile()));
}

TEST (UserProcessLock, WaitsForAnotherProcessWithinTheTimeout)
{
    TempFolder temp ("corvell-lock-test");
    UserProcessLock lock ("settings.lock", temp.get());

    // The lock file's path is known before enter is called, so the child can take the lock first.
    LockingChild child (lock.getLockFile());
    ASSERT_TRUE (child.locked);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (lock.enter (150));
    // The bound is 10 ms below the timeout of 150, leaving room for timer rounding.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (140));
    EXPECT_FALSE (lock.isLocked());

    // The child lets go after about 100 ms, while enter may wait up to 5 s, so the lock has to be
    // picked up during the wait.
    std::thread releaser ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); child.release(); });
    EXPECT_TRUE (lock.enter (5000));
    // Joined before the scope ends, since the thread uses child by reference.
    releaser.join();
    lock.exit();
}

TEST (UserProcessLock, ExcludesOtherThreadsOfThisProcessByName)
{
    TempFolder temp ("corvell-lock-test");
    UserProcessLock first ("shared", temp.get());
    UserProcessLock second ("shared", temp.get());
    UserProcessLock unrelated ("other", temp.get());

    ASSERT_TRUE (first.enter());
    // A different name in the same folder is a different lock, free even while "shared" is held.
    EXPECT_TRUE (unrelated.enter (0));
    unrelated.exit();

    // The first attempt must be over before `first` lets go, however late
    // the contender's thread gets to run.
    std::atomic<bool> firstAttemptDone { false }, firstAttemptHeld { false }, secondHeld { false };
    std::thread contender ([&]
    {
        firstAttemptHeld = second.enter (50);
        firstAttemptDone = true;
        // Starts while first still holds the lock and can succeed only after first.exit() below.
        secondHeld = second.enter (5000);
        second.exit();
    });

    // The deadline keeps this loop from spinning forever if the contender gets stuck.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! firstAttemptDone.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_TRUE (firstAttemptDone.load());
    EXPECT_FALSE (firstAttemptHeld.load());
    EXPECT_FALSE (secondHeld.load());
    first.exit();
    contender.join();
    EXPECT_TRUE (secondHeld.load());
}

TEST (UserProcessLock, LockFileIsPrivateAndNeverASymlinkTarget)
{
    TempFolder temp ("corvell-lock-test");
    const auto folder = temp.get().getChildFile ("nested/locks");

    {
        // The slash and colon in the name must still lead to a lock file under the folder, which
        // nothing here has created beforehand.
        UserProcessLock lock ("a/b:c", folder);
        ASSERT_TRUE (lock.enter (0));
        EXPECT_TRUE (lock.getLockFile().isAChildOf (folder));

        struct stat info {};
        ASSERT_EQ (::stat (lock.getLockFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);
    }

    // A lock file replaced by a link to somewhere else is refused, not
    // followed (and the target is not created).
    const auto target = temp.get().getChildFile ("victim");
    const auto link = temp.get().getChildFile ("linked.lock");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // The link dangles, so an open that followed it with O_CREAT would create "victim"; its
    // absence shows the link was not followed.
    UserProcessLock linked ("linked.lock", temp.get());
    EXPECT_FALSE (linked.enter (0));
    EXPECT_FALSE (target.exists());
}

TEST (UserProcessLock, ScopedLockReleasesAndDefaultFolderIsTheUsers)
{
    TempFolder temp ("corvell-lock-test");
    UserProcessLock lock ("scoped", temp.get());

    {
        // The attempt may fail, which is why isLocked is asked; the closing brace releases the
        // lock.
        const UserProcessLock::ScopedLock scoped (lock, 0);
        EXPECT_TRUE (scoped.isLocked());
        EXPECT_FALSE (anotherProcessCanLock (lock.getLockFile()));
    }

    EXPECT_FALSE (lock.isLocked());
    EXPECT_TRUE (anotherProcessCanLock (lock.getLockFile()));

    // Looks at the path alone, so no lock is taken in the user's own folder.
    EXPECT_TRUE (UserProcessLock::getDefaultFolder().isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}
} // namespace
