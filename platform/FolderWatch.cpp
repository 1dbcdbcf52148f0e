#include "platform/FolderWatch.h"

#include "platform/RunLoopDescriptor.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace
{
constexpr std::uint32_t watchedChanges = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                                         | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The folder went away or moved: its watch sees nothing more.
constexpr std::uint32_t endOfWatch = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

struct FolderWatch::Watcher
{
    std::function<void()> onChange;
    juce::String entryName;
    std::shared_ptr<SharedInotify> inotify;
    std::atomic<bool> watching { false };

    // Under the shared instance's lock.
    int descriptor = -1;       // the inotify watch this belongs to, -1 once it ended
    bool registered = false;
    bool due = false;          // to be told once the events read so far are sorted

    // Held while the change is told, so that a watch destroyed on another
    // thread waits for the telling to end; recursive, since the one told may
    // destroy its own watch.
    std::recursive_mutex telling;
    bool live = true;

    void tell()
    {
        const std::lock_guard<std::recursive_mutex> guard (telling);

        if (live && onChange)
            onChange();
    }
};

// The process's one inotify instance. The kernel gives one watch per folder
// (per inode) and instance, so watches of one folder share it and each
// picks out what it asked for; the watch goes when the last of them does.
class FolderWatch::SharedInotify : public std::enable_shared_from_this<SharedInotify>
{
public:
    static std::shared_ptr<SharedInotify> get()
    {
        // Each watch holds the instance too: one destroyed after this static
        // (during the process's exit) still finds it.
        static const auto instance = std::make_shared<SharedInotify>();
        return instance;
    }

    bool add (const std::shared_ptr<Watcher>& watcher, const juce::File& folder)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (runLoopDescriptor == nullptr)
        {
            const int fd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

            if (fd < 0)
                return false;

            // The run loop hands back the descriptor it found readable; the
            // closure holds no owner, so the instance may go meanwhile.
            try
            {
                runLoopDescriptor = std::make_unique<RunLoopDescriptor> (fd, [weak = weak_from_this()] (int readable)
                                                                         {
                                                                             if (auto self = weak.lock())
                                                                                 self->readEvents (readable);
                                                                         });
            }
            catch (...)
            {
                ::close (fd);
                throw;
            }
        }

        const int descriptor = ::inotify_add_watch (runLoopDescriptor->get(), folder.getFullPathName().toRawUTF8(), watchedChanges);

        // What this call added goes again when it cannot complete (no
        // descriptor, or no memory for the books): nothing is left behind.
        const auto undo = [&]
        {
            if (const auto found = watches.find (descriptor); found != watches.end() && found->second.watchers.empty())
            {
                ::inotify_rm_watch (runLoopDescriptor->get(), descriptor);
                watches.erase (found);
            }

            if (watcherCount == 0)
            {
                watches.clear();
                runLoopDescriptor.reset();
            }
        };

        if (descriptor < 0)
        {
            undo();
            return false;
        }

        try
        {
            auto& watch = watches[descriptor];

            if (watch.watchers.empty())
                watch.path = folder.getFullPathName();

            watch.watchers.push_back (watcher);
        }
        catch (...)
        {
            undo();
            throw;
        }

        watcher->descriptor = descriptor;
        watcher->registered = true;
        watcher->watching = true;
        ++watcherCount;
        return true;
    }

    void remove (Watcher& watcher)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! watcher.registered)
            return;

        watcher.registered = false;
        watcher.watching = false;

        if (const auto found = watches.find (watcher.descriptor); found != watches.end())
        {
            auto& list = found->second.watchers;
            list.erase (std::remove_if (list.begin(), list.end(), [&] (const auto& w) { return w.get() == &watcher; }), list.end());

            if (list.empty())
            {
                ::inotify_rm_watch (runLoopDescriptor->get(), found->first);
                watches.erase (found);
            }
        }

        watcher.descriptor = -1;

        // Nothing watched: the process holds no inotify instance.
        if (--watcherCount == 0)
        {
            watches.clear();
            runLoopDescriptor.reset();
        }
    }

private:
    struct Watch
    {
        juce::String path;
        std::vector<std::shared_ptr<Watcher>> watchers;
    };

    // Message thread. Reads everything queued, then tells each watch whose
    // folder changed once, outside the lock: the one told may make or
    // destroy watches.
    void readEvents (int fd)
    {
        std::vector<std::shared_ptr<Watcher>> due;

        {
            const std::lock_guard<std::mutex> guard (lock);

            // The instance was closed, and maybe another opened, since the
            // run loop picked this descriptor.
            if (runLoopDescriptor == nullptr || runLoopDescriptor->get() != fd)
                return;

            const auto mark = [&due] (const std::shared_ptr<Watcher>& watcher)
            {
                if (! std::exchange (watcher->due, true))
                    due.push_back (watcher);
            };

            bool overflowed = false;
            alignas (inotify_event) char buffer[4096];

            for (;;)
            {
                const auto length = ::read (fd, buffer, sizeof (buffer));

                if (length <= 0)
                    break;

                for (ssize_t offset = 0; offset < length;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
                    offset += (ssize_t) (sizeof (inotify_event) + event->len);

                    if ((event->mask & IN_Q_OVERFLOW) != 0)
                    {
                        overflowed = true;
                        continue;
                    }

                    const auto found = watches.find (event->wd);

                    if (found == watches.end())
                        continue;

                    const bool ended = (event->mask & endOfWatch) != 0;
                    const auto name = event->len > 0 ? juce::String::fromUTF8 (event->name) : juce::String();

                    for (const auto& watcher : found->second.watchers)
                    {
                        if (ended)
                        {
                            watcher->watching = false;
                            mark (watcher);
                        }
                        else if (watcher->entryName.isEmpty() || (name.isNotEmpty() && watcher->entryName == name))
                        {
                            mark (watcher);
                        }
                    }

                    // The kernel has dropped the watch.
                    if ((event->mask & IN_IGNORED) != 0)
                    {
                        for (const auto& watcher : found->second.watchers)
                            watcher->descriptor = -1;

                        watches.erase (found);
                    }
                }
            }

            // The queue was full and events were lost, for any watch and of
            // any kind: every watch looks again, and one whose folder is no
            // longer the one it was made on (removed, or moved away and
            // replaced) has ended, since its end may be among the lost.
            // Asking for the watch again tells: the kernel answers with the
            // same watch only for the same folder (an inode number may be
            // reused by a folder made in the old one's place).
            if (overflowed)
            {
                for (auto watch = watches.begin(); watch != watches.end();)
                {
                    const int again = ::inotify_add_watch (fd, watch->second.path.toRawUTF8(), watchedChanges);
                    const bool same = again == watch->first;

                    for (const auto& watcher : watch->second.watchers)
                    {
                        if (! same)
                        {
                            watcher->watching = false;
                            watcher->descriptor = -1;
                        }

                        mark (watcher);
                    }

                    if (same)
                    {
                        ++watch;
                        continue;
                    }

                    // A watch nobody here asked for is not kept.
                    if (again >= 0 && watches.count (again) == 0)
                        ::inotify_rm_watch (fd, again);

                    ::inotify_rm_watch (fd, watch->first);
                    watch = watches.erase (watch);
                }
            }

            for (const auto& watcher : due)
                watcher->due = false;
        }

        for (const auto& watcher : due)
            watcher->tell();
    }

    std::mutex lock;
    std::unique_ptr<RunLoopDescriptor> runLoopDescriptor;   // while any watch exists
    std::map<int, Watch> watches;                            // by inotify watch descriptor
    size_t watcherCount = 0;
};

FolderWatch::FolderWatch (const juce::File& folder, std::function<void()> onChange, const juce::String& onlyEntry)
    : watcher (std::make_shared<Watcher>())
{
    watcher->onChange = std::move (onChange);
    watcher->entryName = onlyEntry;
    watcher->inotify = SharedInotify::get();

    if (folder.isDirectory())
        watcher->inotify->add (watcher, folder);
}

FolderWatch::~FolderWatch()
{
    {
        const std::lock_guard<std::recursive_mutex> guard (watcher->telling);
        watcher->live = false;
    }

    watcher->inotify->remove (*watcher);
}

bool FolderWatch::isWatching() const noexcept
{
    return watcher->watching;
}
