#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

FolderWatch::FolderWatch (const juce::File& folder, std::function<void()> onChangeToUse, const juce::String& onlyEntry)
    : onChange (std::move (onChangeToUse)), entryName (onlyEntry)
{
    const int fd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (fd < 0)
        return;

    constexpr auto changes = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
                             | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    watching = folder.isDirectory() && ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), changes) >= 0;

    if (! watching)
    {
        ::close (fd);
        return;
    }

    descriptor = std::make_unique<RunLoopDescriptor> (fd, [this] (int readable) { readEvents (readable); });
}

void FolderWatch::readEvents (int fd)
{
    alignas (inotify_event) char buffer[4096];
    bool told = entryName.isEmpty();

    for (;;)
    {
        const auto length = ::read (fd, buffer, sizeof (buffer));

        if (length <= 0)
            break;

        for (ssize_t offset = 0; offset < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);

            // The folder went away or moved: this watch sees nothing more.
            if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0)
            {
                watching = false;
                told = true;
            }
            else if (! told && event->len > 0 && entryName == juce::String::fromUTF8 (event->name))
            {
                told = true;
            }

            offset += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }

    if (told)
        onChange();
}
