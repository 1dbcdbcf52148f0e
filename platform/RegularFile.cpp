/*
 * Opens, reads and copies files through POSIX descriptors, accepting regular files only. The
 * constructor settles whether a file is usable and leaves the descriptor at -1 otherwise; readAll
 * and copy build on such an object and its read().
 */
#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return;

    // O_NONBLOCK makes opening a pipe with no writer fail or return at once
    // instead of waiting; the descriptor is then dropped as no regular file.
    int fd;

    do
    {
        // O_NOCTTY keeps a terminal opened by mistake from becoming the process's controlling one,
        // and O_CLOEXEC keeps the descriptor out of programs started later.
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return;

    struct stat info;

    // Asks the open descriptor, not the path, so type and size belong to the file actually opened
    // even if the name is replaced meanwhile.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return;
    }

    // Reads of a regular file never block anyway; clearing the flag keeps
    // the descriptor ordinary for whatever reads it.
    if (const int flags = ::fcntl (fd, F_GETFL); flags >= 0)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    descriptor = fd;
    size = (juce::int64) info.st_size;
}

RegularFile::~RegularFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::int64 RegularFile::read (void* buffer, size_t bytes) noexcept
{
    if (descriptor < 0)
        return -1;

    for (;;)
    {
        const auto count = ::read (descriptor, buffer, bytes);

        if (count >= 0 || errno != EINTR)
            return (juce::int64) count;
    }
}

bool RegularFile::readAll (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    RegularFile in (file);

    // A file already too large is refused unread.
    if (! in.isOpen() || in.getSize() > maxBytes || maxBytes < 0)
        return false;

    const auto limit = (size_t) maxBytes + 1;
    // The spare byte lets the end be seen without growing the buffer: a 100-byte file gets 101
    // bytes, and the second read returns 0.
    data.setSize (std::min (limit, (size_t) in.getSize() + 1), false);
    size_t filled = 0;

    for (;;)
    {
        if (filled == data.getSize())
        {
            if (filled >= limit)
                break;

            data.setSize (std::min (limit, filled * 2 + 4096), false);
        }

        const auto count = in.read (static_cast<char*> (data.getData()) + filled, data.getSize() - filled);

        if (count < 0)
            return false;

        if (count == 0)
            break;

        filled += (size_t) count;
    }

    data.setSize (filled, false);
    // The one byte allowed beyond maxBytes is what tells a file that is too long from an exact
    // fit.
    return (juce::int64) filled <= maxBytes;
}

bool RegularFile::isRegular (const juce::File& file)
{
    struct stat info;
    // stat needs no read permission on the file, so true does not promise that it can be opened.
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

bool RegularFile::copy (const juce::File& source, const juce::File& destination)
{
    RegularFile in (source);

    // The source is opened first, so an unusable one leaves the destination untouched. The old
    // file has to go because FileOutputStream appends to an existing one.
    if (! in.isOpen() || ! destination.deleteFile())
        return false;

    bool copied = false;

    {
        juce::FileOutputStream out (destination);

        if (out.failedToOpen())
            return false;

        juce::HeapBlock<char> buffer (65536);

        for (;;)
        {
            const auto count = in.read (buffer.get(), 65536);

            if (count < 0)
                break;

            if (count == 0)
            {
                // Buffered bytes may fail only when flushed, so the status is read afterwards.
                out.flush();
                copied = out.getStatus().wasOk();
                break;
            }

            if (! out.write (buffer.get(), (size_t) count))
                break;
        }
    }

    // The stream is closed by now, and a partial copy is removed; the earlier destination is not
    // restored.
    if (! copied)
        destination.deleteFile();

    return copied;
}
