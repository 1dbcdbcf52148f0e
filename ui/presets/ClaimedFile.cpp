/*
 * Claims a numbered file name by creating the file itself, leaving the caller an empty file to
 * fill.
 */
#include "ui/presets/ClaimedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Creates `file` only when no file of that name exists.
bool createExclusively (const juce::File& file)
{
    // O_EXCL makes open fail on an existing name, so nothing is ever overwritten.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
}
} // namespace

juce::File claimNumberedFile (const juce::File& folder, const juce::File& source)
{
    const auto base = source.getFileNameWithoutExtension();
    const auto extension = source.getFileExtension();

    for (int n = 0; n < 100000; ++n)
    {
        const auto target = folder.getChildFile (n == 0 ? base + extension : base + "-" + juce::String (n) + extension);

        if (createExclusively (target))
            return target;

        // errno still comes from the failed open; another number helps only when the name was
        // taken.
        if (errno != EEXIST)
            return {};
    }

    return {};
}
