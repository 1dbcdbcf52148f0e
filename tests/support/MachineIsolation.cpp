#include "support/MachineIsolation.h"

#include "platform/ProductFolders.h"
#include "support/PrivateHome.h"
#include "support/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport
{
namespace
{
bool& builtBinariesFlag()
{
    static bool loads = false;
    return loads;
}

// The folder this process keeps its private home and root in, removed when
// the process ends.
const juce::File& processFolder()
{
    static const juce::File folder = []
    {
        auto made = makeUniqueFolder ("/tmp/corvell-test-XXXXXX");

        if (made == juce::File())
            std::abort();

        return made;
    }();

    static const bool removedAtExit = (std::atexit ([] { processFolder().deleteRecursively(); }) == 0);
    juce::ignoreUnused (removedAtExit);
    return folder;
}

juce::String errorText (const char* what)
{
    return juce::String (what) + ": " + juce::String (std::strerror (errno));
}

bool writeWhole (const char* path, const std::string& text)
{
    const int fd = ::open (path, O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto written = ::write (fd, text.data(), text.size());
    ::close (fd);
    return written == (ssize_t) text.size();
}

std::vector<std::string> installedLibraries()
{
    std::vector<std::string> found;
    glob_t matches {};
    const auto pattern = std::string (installedLibraryFolder) + "/libvq.*";

    if (::glob (pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0)
        for (size_t i = 0; i < matches.gl_pathc; ++i)
            found.emplace_back (matches.gl_pathv[i]);

    ::globfree (&matches);
    return found;
}

bool isLibvqName (const char* name)
{
    return std::strncmp (name, "libvq.", 6) == 0;
}

// Covers `folder` with an empty one that shows every entry of the original
// except those `hidden` names, each bound back from the original.
bool coverFolderExcept (const char* folder, bool (*hidden) (const char*), juce::String& whyNot)
{
    // The original stays reachable through this descriptor once covered.
    const int original = ::open (folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (original < 0)
        return (whyNot = errorText ("open"), false);

    std::vector<std::pair<std::string, unsigned char>> entries;

    if (auto* listing = ::fdopendir (::dup (original)))
    {
        while (auto* entry = ::readdir (listing))
        {
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0 || hidden (entry->d_name))
                continue;

            auto type = entry->d_type;
            struct stat info {};

            if (type == DT_UNKNOWN && ::fstatat (original, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK (info.st_mode) ? DT_LNK : (S_ISDIR (info.st_mode) ? DT_DIR : DT_REG);

            entries.emplace_back (entry->d_name, type);
        }

        ::closedir (listing);
    }

    bool ok = ::mount ("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=1m") == 0;

    if (! ok)
        whyNot = errorText ("mount tmpfs");

    for (const auto& [name, type] : entries)
    {
        if (! ok)
            break;

        const auto source = "/proc/self/fd/" + std::to_string (original) + "/" + name;
        const auto target = std::string (folder) + "/" + name;

        if (type == DT_LNK)
        {
            std::vector<char> link (4096, 0);
            const auto length = ::readlinkat (original, name.c_str(), link.data(), link.size() - 1);
            ok = length >= 0 && ::symlink (link.data(), target.c_str()) == 0;
            continue;
        }

        ok = (type == DT_DIR ? ::mkdir (target.c_str(), 0755) : ::mknod (target.c_str(), S_IFREG | 0644, 0)) == 0
             && ::mount (source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;

        if (! ok)
            whyNot = errorText (("bind " + target).c_str());
    }

    ::close (original);
    return ok;
}

// The built plug-in and the Standalone program find the factory content and
// libvq in the system's folders, and nothing of this process changes where
// they look. In a user and mount namespace of the program's own, those
// folders are covered for it and its children; the machine itself is left
// as it is.
bool hideInstalledContent (juce::String& whyNot)
{
    const bool factoryInstalled = juce::File (installedFactoryFolder).isDirectory();
    const bool libraryInstalled = ! installedLibraries().empty();

    if (! factoryInstalled && ! libraryInstalled)
        return true;

    // Root needs only a mount namespace; another user first becomes root of
    // a user namespace in which only their own ids exist.
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    const bool asRoot = uid == 0;

    if (::unshare (asRoot ? CLONE_NEWNS : (CLONE_NEWUSER | CLONE_NEWNS)) != 0)
        return (whyNot = errorText ("unshare"), false);

    if (! asRoot)
    {
        // Denying setgroups is what lets an unprivileged process map its group.
        writeWhole ("/proc/self/setgroups", "deny");

        if (! writeWhole ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1")
            || ! writeWhole ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1"))
            return (whyNot = errorText ("id maps"), false);
    }

    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return (whyNot = errorText ("private mounts"), false);

    if (factoryInstalled && ::mount ("tmpfs", installedFactoryFolder, "tmpfs", MS_NOSUID | MS_NODEV | MS_RDONLY, "mode=0755,size=16k") != 0)
        return (whyNot = errorText ("cover the factory content"), false);

    if (libraryInstalled && ! coverFolderExcept (installedLibraryFolder, isLibvqName, whyNot))
        return false;

    // A new user namespace gave this process every capability inside it;
    // what it does from here on is checked as for the user it runs as.
    if (! asRoot)
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct none[2] {};
        ::syscall (SYS_capset, &header, none);
    }

    return true;
}
} // namespace

bool loadsBuiltBinaries()
{
    builtBinariesFlag() = true;
    return true;
}

juce::String homeAtStart()
{
    juce::MemoryBlock environment;
    juce::File ("/proc/self/environ").loadFileAsData (environment);
    const auto* text = static_cast<const char*> (environment.getData());

    for (size_t offset = 0; offset < environment.getSize();)
    {
        const juce::String entry (juce::CharPointer_UTF8 (text + offset),
                                  juce::CharPointer_UTF8 (text + ::strnlen (text + offset, environment.getSize() - offset) + offset));

        if (entry.startsWith ("HOME="))
            return entry.substring (5);

        offset += (size_t) entry.getNumBytesAsUTF8() + 1;
    }

    return {};
}

bool isolateFromTheMachine (juce::String& whyNot)
{
    // First, while the process has one thread: a new user namespace is
    // refused to a process that has more.
    if (builtBinariesFlag() && ! hideInstalledContent (whyNot))
        return false;

    if (! privateHomeInUse())
    {
        const auto home = processFolder().getChildFile ("home");

        if (! home.createDirectory())
            return (whyNot = "no private home", false);

        usePrivateHome (home);
    }

    const auto root = processFolder().getChildFile ("root");

    if (! root.createDirectory())
        return (whyNot = "no private root", false);

    ProductFolders::setSystemRootOverride (root);
    return true;
}
} // namespace testsupport
