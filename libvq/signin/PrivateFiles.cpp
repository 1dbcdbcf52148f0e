/*
 * Creates owner-only folders, replaces whole files in them and reports a file's time and size. A
 * replacement first secures the folder, then fills a temporary file there, and gives it the
 * target's name only as the last step. Failures come back as false or an empty state, not as
 * exceptions.
 */
#include "libvq/signin/PrivateFiles.h"

#include "platform/DescriptorWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq::PrivateFiles
{
namespace
{
bool isFolder (const juce::File& folder, struct stat& info)
{
    return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}
} // namespace

bool makePrivateFolder (const juce::File& folder)
{
    struct stat info {};

    if (isFolder (folder, info))
    {
        // Others lose what they had; what the owner has stays as it is.
        if ((info.st_mode & 077) != 0)
            ::chmod (folder.getFullPathName().toRawUTF8(), info.st_mode & 0700);

        return true;
    }

    const auto parent = folder.getParentDirectory();

    // Climbs only through missing parents: one that already exists is not passed to the recursion
    // and keeps its mode. The root, being its own parent, ends the climb.
    if (parent != folder && ! isFolder (parent, info) && ! makePrivateFolder (parent))
        return false;

    // mkdir's mode passes through the umask; chmod sets it exactly.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    // EEXIST may mean that another process made the folder first, or that a plain file has the
    // name; only the second fails here.
    if (! isFolder (folder, info))
        return false;

    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return true;
}

bool replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();

    if (! makePrivateFolder (folder) || target.isDirectory())
        return false;

    juce::File temporary;
    int descriptor = -1;

    // O_EXCL refuses a name that is taken, so a collision draws a new random suffix; another error
    // would only repeat and ends the attempt.
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        temporary = folder.getChildFile (target.getFileName() + ".tmp-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (descriptor < 0 && errno != EEXIST)
            return false;
    }

    if (descriptor < 0)
        return false;

    const auto* data = text.toRawUTF8();
    // The umask can take bits from open's mode, hence fchmod. The flush comes before the rename,
    // so that a crash cannot leave the target's name on unwritten data.
    bool written = ::fchmod (descriptor, 0600) == 0
                && writeAllToDescriptor (descriptor, data, text.getNumBytesAsUTF8())
                && ::fsync (descriptor) == 0;

    // close stands first so that it runs even after a failed write.
    written = (::close (descriptor) == 0) && written;

    if (written && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return false;
}

void makeOwnerOnly (const juce::File& file)
{
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
}

FileState stateOf (const juce::File& file)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    // 5 s and 250,000,000 ns give 5250 ms.
    return { true, (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000, (juce::int64) info.st_size };
}
} // namespace vq::PrivateFiles
