#pragma once

// Hides what an installation of the products put on this machine (the
// factory content in the system's shared data folder, libvq in the system's
// library folder) from the calling process and the processes it starts. The
// built plug-in and the Standalone program look for those in the system's
// folders, and no setting of another process changes where they look, so
// the folders themselves are covered, in a user and mount namespace of the
// process's own; the machine is left as it is. POSIX only, no JUCE: the LV2
// description writer that the build runs uses it too.
//
// Must be called while the process has a single thread: the kernel refuses
// a new user namespace to a process that has more.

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
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
inline constexpr const char* installedFactoryFolder = "/usr/local/share/Corvell Audio";
inline constexpr const char* installedLibraryFolder = "/usr/local/lib";

namespace detail
{
inline std::string errorText (const char* what)
{
    return std::string (what) + ": " + std::strerror (errno);
}

inline bool writeWhole (const char* path, const std::string& text)
{
    const int fd = ::open (path, O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto written = ::write (fd, text.data(), text.size());
    ::close (fd);
    return written == (ssize_t) text.size();
}

inline std::vector<std::string> installedLibraries()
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

inline bool isLibvqName (const char* name)
{
    return std::strncmp (name, "libvq.", 6) == 0;
}

// Covers `folder` with an empty one that shows every entry of the original
// except those `hidden` names, each bound back from the original.
inline bool coverFolderExcept (const char* folder, bool (*hidden) (const char*), std::string& whyNot)
{
    // The original stays reachable through this descriptor once covered.
    const int original = ::open (folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (original < 0)
        return (whyNot = detail::errorText ("open"), false);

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
        whyNot = detail::errorText ("mount tmpfs");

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
            whyNot = detail::errorText (("bind " + target).c_str());
    }

    ::close (original);
    return ok;
}

} // namespace detail

// True when nothing is installed, or when it is hidden now; false, with the
// reason, when it is there and cannot be hidden.
inline bool hideInstalledCopies (std::string& whyNot)
{
    struct stat factory {};
    const bool factoryInstalled = ::stat (installedFactoryFolder, &factory) == 0 && S_ISDIR (factory.st_mode);
    const bool libraryInstalled = ! detail::installedLibraries().empty();

    if (! factoryInstalled && ! libraryInstalled)
        return true;

    // Root needs only a mount namespace; another user first becomes root of
    // a user namespace in which only their own ids exist.
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    const bool asRoot = uid == 0;

    if (::unshare (asRoot ? CLONE_NEWNS : (CLONE_NEWUSER | CLONE_NEWNS)) != 0)
        return (whyNot = detail::errorText ("unshare"), false);

    if (! asRoot)
    {
        // Denying setgroups is what lets an unprivileged process map its group.
        detail::writeWhole ("/proc/self/setgroups", "deny");

        if (! detail::writeWhole ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1")
            || ! detail::writeWhole ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1"))
            return (whyNot = detail::errorText ("id maps"), false);
    }

    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return (whyNot = detail::errorText ("private mounts"), false);

    if (factoryInstalled && ::mount ("tmpfs", installedFactoryFolder, "tmpfs", MS_NOSUID | MS_NODEV | MS_RDONLY, "mode=0755,size=16k") != 0)
        return (whyNot = detail::errorText ("cover the factory content"), false);

    if (libraryInstalled && ! detail::coverFolderExcept (installedLibraryFolder, detail::isLibvqName, whyNot))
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
} // namespace testsupport
