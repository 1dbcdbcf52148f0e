#include "presets/FactorySync.h"

#include "platform/UserProcessLock.h"
#include "platform/BoundedJson.h"
#include "presets/PresetCache.h"
#include "platform/ProductFolders.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<bool> factorySyncDone { false };
std::atomic<bool> presetTreeVerified { false };

namespace
{
// A payload description is a few kilobytes; anything near this is no
// payload of ours and is refused unread.
constexpr juce::int64 maxPayloadBytes = 4 * 1024 * 1024;
constexpr juce::int64 maxReportBytes = 131072;
// A stamp holds one version text.
constexpr juce::int64 maxStampBytes = 4096;
constexpr int lockPollMs = 50;

const juce::String presetsFolderName ("Presets");

//==============================================================================
juce::String timestamp()
{
    return juce::Time::getCurrentTime().toISO8601 (true);
}

juce::String yesNo (bool value)
{
    return value ? "yes" : "no";
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// A JSON value read as text: scalars as they print, anything else (objects,
// arrays, a missing member) as empty, so that a malformed entry names no
// path at all rather than something like "Object 0x...".
juce::String asText (const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();

    return {};
}

juce::String memberText (const juce::var& object, const char* name, const juce::String& fallback)
{
    if (auto* dynamic = object.getDynamicObject(); dynamic != nullptr && dynamic->hasProperty (name))
        return asText (dynamic->getProperty (name));

    return fallback;
}

juce::String describeSystemError (int number)
{
    if (number == 0)
        return {};

    auto text = std::generic_category().message (number);

    if (text.size() > 127)
    {
        size_t end = 127;

        // Never cut a UTF-8 sequence in half.
        while (end > 0 && (static_cast<unsigned char> (text[end]) & 0xc0) == 0x80)
            --end;

        text.resize (end);
    }

    return juce::String (number) + " " + juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool listsAnyEntry (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        juce::ignoreUnused (entry);
        return true;
    }

    return false;
}

//==============================================================================
// Payload paths come from a file outside the user's control, so every one is
// checked before it names a file: it must stay below the folder it is
// resolved against, and resolving symbolic links must not lead out either.

// The path with "/" between names, or empty when it is absolute, starts
// from a home folder, or has an empty, "." or ".." name in it.
juce::String cleanPayloadPath (const juce::String& text)
{
    const auto path = text.replaceCharacter ('\\', '/');

    if (path.isEmpty() || path.startsWithChar ('/') || path.startsWithChar ('~'))
        return {};

    for (int start = 0;;)
    {
        const int slash = path.indexOfChar (start, '/');
        const auto name = path.substring (start, slash < 0 ? path.length() : slash);

        if (name.isEmpty() || name == "." || name == "..")
            return {};

        if (slash < 0)
            return path;

        start = slash + 1;
    }
}

// The file's path with the symbolic links of its existing part resolved.
// The part that does not exist yet is appended as written. With
// resolveLastName clear the file's own name is kept as it is, for
// operations that act on a link itself rather than on what it points to
// (renaming over it, deleting it).
juce::String resolvedPath (const juce::File& file, bool resolveLastName)
{
    auto existing = resolveLastName ? file : file.getParentDirectory();
    juce::String rest = resolveLastName ? juce::String() : "/" + file.getFileName();

    for (;;)
    {
        char buffer[PATH_MAX];

        if (::realpath (existing.getFullPathName().toRawUTF8(), buffer) != nullptr)
        {
            auto base = juce::String::fromUTF8 (buffer);
            return (base == "/" ? juce::String() : base) + rest;
        }

        const auto parent = existing.getParentDirectory();

        if (parent == existing)
            return existing.getFullPathName() + rest;

        rest = "/" + existing.getFileName() + rest;
        existing = parent;
    }
}

bool isBelow (const juce::String& path, const juce::String& folder)
{
    return folder.isNotEmpty() && path.startsWith (folder.endsWithChar ('/') ? folder : folder + "/");
}

bool isBelowOrSame (const juce::String& path, const juce::String& folder)
{
    return path == folder || isBelow (path, folder);
}

// A file the sync may create or replace: strictly inside its root.
bool mayWrite (const juce::File& file, const juce::File& root)
{
    return isBelow (resolvedPath (file, false), resolvedPath (root, true));
}

// A file or folder the sync may delete: strictly inside its root, and
// holding neither root (the docs folder holds the preset root).
bool mayRemove (const FactorySyncContext& context, const juce::File& file, const juce::File& root)
{
    const auto path = resolvedPath (file, false);

    return isBelow (path, resolvedPath (root, true))
        && ! isBelowOrSame (resolvedPath (context.presetRoot, true), path)
        && ! isBelowOrSame (resolvedPath (context.docsFolder, true), path);
}

// A file the sync may read as factory content: inside the staging folder
// once every link is followed.
bool mayRead (const FactorySyncContext& context, const juce::File& file)
{
    return isBelow (resolvedPath (file, true), resolvedPath (context.stagingFolder, true));
}

//==============================================================================
void addSyncLogLine (FactorySyncContext& context, const juce::String& text)
{
    context.log.add (timestamp() + " " + text);
}

void logRejectedPath (FactorySyncContext& context, const juce::String& list, const juce::String& path)
{
    addSyncLogLine (context, "rejected " + list + " path " + quoted (path) + ": it leads outside its folder");
}

void reportSyncFailure (FactorySyncContext& context, int errorNumber, const juce::String& step,
                        const juce::String& path, const juce::String& detail)
{
    const int osError = errno;
    auto& result = context.result;

    if (result.state == FactorySyncResult::failed)
        return;

    result.state = FactorySyncResult::failed;
    result.errorNumber = errorNumber;
    result.step = step;
    result.path = path;
    result.detail = detail;
    result.systemError = describeSystemError (osError);

    auto line = "FAILED " + getSyncSupportCode (errorNumber) + " at " + step + ": " + detail + " [" + path + "]";

    if (result.systemError.isNotEmpty())
        line << " os: " << result.systemError;

    addSyncLogLine (context, line);

    const auto rootPath = context.presetRoot.getFullPathName();
    addSyncLogLine (context, "probe docs path: " + (rootPath.isEmpty() ? juce::String ("(empty)") : rootPath));
    addSyncLogLine (context, "probe docs is UNC: " + yesNo (rootPath.startsWith ("\\\\")));
    addSyncLogLine (context, "probe docs mentions OneDrive: " + yesNo (rootPath.containsIgnoreCase ("OneDrive")));
    addSyncLogLine (context, "probe docs exists: " + yesNo (context.presetRoot.exists()));
    addSyncLogLine (context, "probe staging exists: " + yesNo (context.stagingFolder.exists()));
    addSyncLogLine (context, "probe staging readable: " + yesNo (listsAnyEntry (context.stagingFolder)));
    addSyncLogLine (context, "probe payload version: " + context.payloadVersion);
}

// Keeps errno across clean-up that may overwrite it, so a failure reports
// the error of the operation that failed.
template <typename Cleanup>
void keepingErrno (Cleanup&& cleanup)
{
    const int saved = errno;
    cleanup();
    errno = saved;
}

//==============================================================================
// Creates the folder and its missing parents. Unlike File::createDirectory it
// counts a folder that another instance made at the same moment as made:
// two instances starting together on a fresh system create the same tree.
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    if (parent == folder || ! makeFolder (parent))
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
        return true;

    const int error = errno;

    if (error == EEXIST && folder.isDirectory())
        return true;

    errno = error;
    return false;
}

bool writeAll (int fd, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        const auto count = ::write (fd, data, remaining);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            return false;

        data += count;
        remaining -= (size_t) count;
    }

    return true;
}

// Writes the whole text into the file through a descriptor that never
// follows a link at the file's name. `exclusive` refuses a file that
// already exists; otherwise its content is replaced. Opening never blocks
// (a named pipe at the name would wait for a reader), and only a regular
// file is written.
bool writeWholeFile (const juce::File& file, const juce::String& text, bool exclusive)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (exclusive ? O_EXCL : O_TRUNC);
    int fd;

    do
    {
        fd = ::open (file.getFullPathName().toRawUTF8(), flags, 0644);
    } while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return false;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return false;
    }

    const bool written = writeAll (fd, text);

    return ::close (fd) == 0 && written;
}

// Writes the whole text to a hidden file beside the target and renames it
// into place, so the target holds either its old content or all of the new.
// The temporary name is unique per process and call: JUCE's TemporaryFile
// draws its name from a random generator shared by all threads, and two
// instances starting together can draw the same one.
bool replaceFileContent (const juce::File& file, const juce::String& text)
{
    static std::atomic<unsigned int> counter { 0 };
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".tmp-" + juce::String ((int) ::getpid())
                                           + "-" + juce::String (counter.fetch_add (1)));

    if (! writeWholeFile (temp, text, true))
    {
        keepingErrno ([&] { temp.deleteFile(); });
        return false;
    }

    if (::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        keepingErrno ([&] { temp.deleteFile(); });
        return false;
    }

    return true;
}

juce::String readSyncStamp (const FactorySyncContext& context)
{
    if (context.presetRoot.getFullPathName().isEmpty())
        return {};

    juce::MemoryBlock data;

    // Anything but a small regular file is no stamp of ours.
    if (! RegularFile::readAll (getSyncStampFile (context), maxStampBytes, data))
        return {};

    return juce::String::createStringFromData (data.getData(), (int) data.getSize()).trim();
}

bool writeSyncStamp (FactorySyncContext& context)
{
    errno = 0;
    return replaceFileContent (getSyncStampFile (context), context.payloadVersion + "\r\n");
}

//==============================================================================
juce::File resolvePayloadDestination (const FactorySyncContext& context, const juce::String& path)
{
    if (path == presetsFolderName)
        return context.presetRoot;

    if (path.startsWith (presetsFolderName + "/"))
        return context.presetRoot.getChildFile (path.substring (presetsFolderName.length() + 1));

    return context.docsFolder.getChildFile (path);
}

const juce::File& getDestinationRoot (const FactorySyncContext& context, const juce::String& path)
{
    return (path == presetsFolderName || path.startsWith (presetsFolderName + "/")) ? context.presetRoot
                                                                                   : context.docsFolder;
}

// Calls visit (file, path relative to folder) for every file below the
// folder, hidden ones included, until it returns false. Links to folders are
// not entered, so a loop of links cannot make the walk endless. Returns
// whether the walk reached its end.
template <typename Visit>
bool walkFiles (const juce::File& folder, const juce::String& relative, Visit&& visit)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        const auto path = relative.isEmpty() ? file.getFileName() : relative + "/" + file.getFileName();

        if (entry.isDirectory())
        {
            if (file.isSymbolicLink())
                continue;

            if (! walkFiles (file, path, visit))
                return false;
        }
        else if (! visit (file, path))
        {
            return false;
        }
    }

    return true;
}

bool copyPayloadFile (FactorySyncContext& context, const juce::File& source, const juce::File& destination,
                      const juce::File& root, bool onlyIfAbsent)
{
    if (! mayWrite (destination, root))
    {
        logRejectedPath (context, "destination", destination.getFullPathName());
        return true;
    }

    if (onlyIfAbsent && destination.exists())
        return true;

    const auto parent = destination.getParentDirectory();

    if (! parent.isDirectory())
    {
        errno = 0;

        if (! makeFolder (parent))
        {
            reportSyncFailure (context, 6, "copy", parent.getFullPathName(), "could not create destination folder");
            return false;
        }
    }

    const auto temp = destination.getSiblingFile (destination.getFileName() + ".cv_tmp");
    temp.deleteFile();
    errno = 0;

    if (! RegularFile::copy (source, temp))
    {
        keepingErrno ([&] { temp.deleteFile(); });
        reportSyncFailure (context, 6, "copy", destination.getFullPathName(),
                           "could not copy from " + source.getFullPathName());
        return false;
    }

    errno = 0;
    const bool placed = destination.existsAsFile() ? temp.replaceFileIn (destination)
                                                   : temp.moveFileTo (destination);

    if (! placed)
    {
        keepingErrno ([&] { temp.deleteFile(); });
        reportSyncFailure (context, 6, "copy", destination.getFullPathName(), "could not replace destination file");
        return false;
    }

    context.result.changed = true;
    return true;
}

bool copyPayloadEntry (FactorySyncContext& context, const juce::File& source, const juce::File& destination,
                       const juce::File& root, bool onlyIfAbsent, const std::atomic<bool>& stop)
{
    if (! mayRead (context, source))
    {
        logRejectedPath (context, "source", source.getFullPathName());
        return true;
    }

    if (! source.exists())
    {
        errno = 0;
        reportSyncFailure (context, 3, "copy", source.getFullPathName(), "staged payload entry is missing");
        return false;
    }

    if (! source.isDirectory())
        return copyPayloadFile (context, source, destination, root, onlyIfAbsent);

    return walkFiles (source, {}, [&] (const juce::File& file, const juce::String& relative)
    {
        if (stop.load())
            return false;

        if (! mayRead (context, file))
        {
            logRejectedPath (context, "source", file.getFullPathName());
            return true;
        }

        return copyPayloadFile (context, file, destination.getChildFile (relative), root, onlyIfAbsent);
    });
}

bool copyPayloadEntries (FactorySyncContext& context, const std::atomic<bool>& stop)
{
    if (auto* entries = context.payload["payload"].getArray())
    {
        for (const auto& entry : *entries)
        {
            const auto rawPath = memberText (entry, "path", {});
            const auto path = cleanPayloadPath (rawPath);

            if (path.isEmpty())
            {
                logRejectedPath (context, "payload", rawPath);
                continue;
            }

            const bool onlyIfAbsent = memberText (entry, "policy", "always") == "if_absent";

            if (! copyPayloadEntry (context, context.stagingFolder.getChildFile (path),
                                    resolvePayloadDestination (context, path),
                                    getDestinationRoot (context, path), onlyIfAbsent, stop))
                return false;
        }
    }

    const auto rawGuide = asText (context.payload["user_guide"]);

    if (rawGuide.isEmpty())
        return true;

    const auto guide = cleanPayloadPath (rawGuide);

    if (guide.isEmpty())
    {
        logRejectedPath (context, "user_guide", rawGuide);
        return true;
    }

    return copyPayloadEntry (context, context.stagingFolder.getChildFile (guide), context.docsFolder.getChildFile (guide),
                             context.docsFolder, false, stop);
}

//==============================================================================
void removeListedPaths (FactorySyncContext& context)
{
    for (const char* listName : { "delete", "cleanup" })
    {
        auto* list = context.payload[listName].getArray();

        if (list == nullptr)
            continue;

        for (const auto& element : *list)
        {
            const auto rawPath = asText (element);
            const auto path = cleanPayloadPath (rawPath);

            if (path.isEmpty())
            {
                logRejectedPath (context, listName, rawPath);
                continue;
            }

            const auto destination = resolvePayloadDestination (context, path);

            if (! mayRemove (context, destination, getDestinationRoot (context, path)))
            {
                logRejectedPath (context, listName, rawPath);
                continue;
            }

            if (! destination.exists())
                continue;

            if (! destination.deleteRecursively (false))
                continue;

            context.result.changed = true;
            addSyncLogLine (context, juce::String (listName) + ": removed " + destination.getFullPathName());

            // A folder the removal left empty goes too, one level only; the
            // roots themselves always stay.
            const auto parent = destination.getParentDirectory();
            const auto parentPath = parent.getFullPathName();

            if (! parentPath.equalsIgnoreCase (context.presetRoot.getFullPathName())
                && ! parentPath.equalsIgnoreCase (context.docsFolder.getFullPathName())
                && parent.isDirectory() && ! listsAnyEntry (parent))
                parent.deleteFile();
        }
    }
}

//==============================================================================
// Copies a folder tree, hidden files included; links are copied as links, so
// the copy holds what the folder held without reaching outside it.
bool copyTree (const juce::File& from, const juce::File& to)
{
    if (to.isSymbolicLink() || ! makeFolder (to))
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        const auto target = to.getChildFile (file.getFileName());

        if (file.isSymbolicLink())
        {
            char buffer[PATH_MAX];
            const auto length = ::readlink (file.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);

            if (length < 0)
                return false;

            buffer[length] = 0;
            target.deleteFile();

            if (::symlink (buffer, target.getFullPathName().toRawUTF8()) != 0)
                return false;
        }
        else if (entry.isDirectory())
        {
            if (! copyTree (file, target))
                return false;
        }
        else if (RegularFile::isRegular (file))
        {
            if (! RegularFile::copy (file, target))
                return false;
        }

        // Pipes, sockets and devices hold no presets; reading a pipe would
        // wait for a writer for ever.
    }

    return true;
}

bool moveAllFiles (const juce::File& from, const juce::File& to)
{
    bool allMoved = true;

    for (const auto& file : from.findChildFiles (juce::File::findFiles, false))
        allMoved = file.moveFileTo (to.getChildFile (file.getFileName())) && allMoved;

    return allMoved;
}

bool matchesUserGlob (const juce::String& name, const juce::String& glob)
{
    if (glob.startsWithChar ('*'))
        return name.endsWithIgnoreCase (glob.substring (1));

    return name.equalsIgnoreCase (glob);
}

// Turns an old preset folder into the current layout: a backup of the whole
// folder beside it, then only the user's loose presets kept, in "User".
//
// The old layout existed before this sync did, so a folder that already
// carries a stamp file (any content) has been through a sync and is never
// migrated: a later payload that still asks for a migration cannot wipe
// presets the user saved since. A migration that completes writes an empty
// stamp at once, so that a failure later in the same sync does not make the
// next start migrate again.
void migrateLegacyLayout (FactorySyncContext& context, const std::atomic<bool>& stop)
{
    const auto migrate = context.payload["migrate"];

    if (migrate.getDynamicObject() == nullptr || stop.load())
        return;

    const auto rawTrigger = memberText (migrate, "trigger", "00 Default Preset");
    const auto glob = memberText (migrate, "user_glob", "*.wick");
    const auto& root = context.presetRoot;
    const auto stamp = getSyncStampFile (context);

    if (stamp.exists() || stamp.isSymbolicLink())
        return;

    const auto trigger = cleanPayloadPath (rawTrigger);

    if (trigger.isEmpty() || ! mayRemove (context, root.getChildFile (trigger), root))
    {
        logRejectedPath (context, "migrate trigger", rawTrigger);
        return;
    }

    if (! root.getChildFile (trigger).exists())
        return;

    addSyncLogLine (context, "legacy layout detected (trigger " + quoted (rawTrigger) + "); migrating");

    const auto backup = root.getSiblingFile ("Old Presets");
    errno = 0;

    if (! copyTree (root, backup))
    {
        reportSyncFailure (context, 5, "migrate", backup.getFullPathName(),
                           "backup before migration failed; presets left untouched");
        return;
    }

    context.result.changed = true;

    // The new folder is made first: when it cannot be, the old one is left
    // as it was rather than emptied.
    const auto migrating = root.getSiblingFile (root.getFileName() + ".migrating");
    const auto userFolder = migrating.getChildFile ("User");
    migrating.deleteRecursively (false);

    if (! makeFolder (userFolder))
    {
        migrating.deleteRecursively (false);
        return;
    }

    if (auto* items = migrate["items"].getArray())
    {
        for (const auto& item : *items)
        {
            const auto rawItem = asText (item);
            const auto path = cleanPayloadPath (rawItem);
            const auto target = path.isEmpty() ? juce::File() : root.getChildFile (path);

            if (path.isEmpty() || ! mayRemove (context, target, root))
                logRejectedPath (context, "migrate items", rawItem);
            else
                target.deleteRecursively (false);
        }
    }

    bool moved = true;

    for (const auto& file : root.findChildFiles (juce::File::findFiles, false))
        if (matchesUserGlob (file.getFileName(), glob))
            moved = file.moveFileTo (userFolder.getChildFile (file.getFileName())) && moved;

    // The old folder is moved aside before the new one takes its name, so
    // that a failure at any point leaves one complete folder in place. When
    // the user's presets cannot all go back, the half-made folder stays too.
    const auto aside = root.getSiblingFile (root.getFileName() + ".replaced").getNonexistentSibling (false);
    const auto putBack = [&]
    {
        if (moveAllFiles (userFolder, root))
            migrating.deleteRecursively (false);
    };

    if (! moved || ! root.moveFileTo (aside))
    {
        putBack();
        return;
    }

    if (! migrating.moveFileTo (root))
    {
        aside.moveFileTo (root);
        putBack();
        return;
    }

    aside.deleteRecursively (false);
    addSyncLogLine (context, "legacy layout migrated; backup in " + backup.getFullPathName());
    replaceFileContent (stamp, {});
}

//==============================================================================
// Waits for the lock in short slices so that a stop request ends the wait
// at once; the store's destructor sets it and then joins this thread.
bool enterLock (UserProcessLock& lock, int timeoutMs, const std::atomic<bool>& stop)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (stop.load())
            return false;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto remaining = deadline - started;

        if (lock.enter ((int) juce::jlimit (0.0, (double) lockPollMs, remaining)))
            return true;

        if (remaining <= 0)
            return false;

        // A lock file that cannot be opened fails at once; do not spin.
        if (juce::Time::getMillisecondCounterHiRes() - started < 5.0)
            juce::Thread::sleep (10);
    }
}

juce::File getDefaultReportFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Corvell Audio");
}

// Opens the report for appending without following a link at its name;
// returns -1 when it cannot.
int openReport (const juce::File& file)
{
    int fd;

    do
    {
        // Without O_NONBLOCK a named pipe at the name would wait for a reader.
        fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return -1;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }

    // An old report past the limit is started afresh rather than grown.
    if (info.st_size > maxReportBytes && ::ftruncate (fd, 0) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

void writeReport (FactorySyncContext& context)
{
    auto& result = context.result;

    if (result.state == FactorySyncResult::upToDate
        || (result.state == FactorySyncResult::skipped && context.log.isEmpty()))
        return;

    auto file = context.presetRoot.getChildFile ("sync.log");
    int fd = context.presetRoot.getFullPathName().isNotEmpty() && context.presetRoot.isDirectory() ? openReport (file) : -1;

    if (fd < 0)
    {
        auto folder = context.reportFallbackFolder != juce::File() ? context.reportFallbackFolder : getDefaultReportFolder();
        makeFolder (folder);
        file = folder.getChildFile ("CorvellAudio-" + context.productName + "-sync.log");
        fd = openReport (file);
    }

    if (fd < 0)
        return;

    auto header = "==== " + context.productName + " sync " + timestamp() + " result "
                + FactorySyncResult::getStateText (result.state);

    if (result.errorNumber != 0)
        header << " " << getSyncSupportCode (result.errorNumber);

    juce::StringArray lines;
    lines.add (header);
    lines.addArray (context.log);

    const auto text = (lines.joinIntoString ("\n") + "\n").replace ("\r\n", "\n").replace ("\n", "\r\n");
    const bool written = writeAll (fd, text);

    ::close (fd);

    if (written)
        result.logFile = file.getFullPathName();
}

//==============================================================================
// Steps from the start lines to the stamp. Leaves the lock in `lock` for the
// caller to release, also when something throws.
void runSyncSteps (FactorySyncContext& context, const std::atomic<bool>& stop, std::unique_ptr<UserProcessLock>& lock)
{
    auto& result = context.result;

    addSyncLogLine (context, "staging: " + context.stagingFolder.getFullPathName());
    addSyncLogLine (context, "preset root: " + context.presetRoot.getFullPathName());
    addSyncLogLine (context, "docs folder: " + context.docsFolder.getFullPathName());

    // Payload.
    const auto payloadFile = context.stagingFolder.getChildFile ("payload.json");

    if (! payloadFile.existsAsFile())
    {
        errno = 0;

        if (listsAnyEntry (context.stagingFolder))
            reportSyncFailure (context, 4, "payload", payloadFile.getFullPathName(), "payload.json is missing");
        else
            reportSyncFailure (context, 3, "payload", context.stagingFolder.getFullPathName(),
                               "staging folder exists but lists no content");
        return;
    }

    errno = 0;
    const auto payload = BoundedJson::parseFile (payloadFile, maxPayloadBytes);

    if (payload.getDynamicObject() == nullptr)
    {
        reportSyncFailure (context, 4, "payload", payloadFile.getFullPathName(), "payload.json could not be parsed");
        return;
    }

    errno = 0;
    const auto folderName = asText (payload["folder_name"]);

    if (folderName != context.productName)
    {
        reportSyncFailure (context, 4, "payload", payloadFile.getFullPathName(),
                           "payload folder_name " + quoted (folderName) + " does not match " + quoted (context.productName));
        return;
    }

    const auto version = asText (payload["payload_version"]);

    if (version.isEmpty())
    {
        reportSyncFailure (context, 4, "payload", payloadFile.getFullPathName(), "payload.json carries no payload_version");
        return;
    }

    context.payload = payload;
    context.payloadVersion = version;
    result.payloadVersion = version;
    addSyncLogLine (context, "payload version: " + version);

    if (readSyncStamp (context) == version)
    {
        result.state = FactorySyncResult::upToDate;
        return;
    }

    // Probe.
    const auto rootPath = context.presetRoot.getFullPathName();

    if (! (rootPath.startsWithChar ('/') || rootPath.startsWithChar ('~')))
    {
        errno = 0;
        reportSyncFailure (context, 1, "probe", rootPath, "the system did not report a Documents folder");
        return;
    }

    if (! context.presetRoot.isDirectory())
    {
        errno = 0;

        if (! makeFolder (context.presetRoot))
        {
            reportSyncFailure (context, 2, "probe", rootPath, "cannot create files in the preset folder");
            return;
        }
    }

    const auto probe = context.presetRoot.getChildFile (".cv_write_probe");
    // Several instances may probe at once; each writes the same text, and
    // the file is written in place so none of them depends on another's
    // temporary name.
    errno = 0;
    const bool probeWritten = writeWholeFile (probe, "probe", false);
    keepingErrno ([&] { probe.deleteFile(); });

    if (! probeWritten)
    {
        reportSyncFailure (context, 2, "probe", rootPath, "cannot create files in the preset folder");
        return;
    }

    // Lock: two instances, in this process or another, never apply a
    // payload at the same time.
    lock = std::make_unique<UserProcessLock> ("CV_FactorySync_" + context.productName,
                                              context.lockFolder != juce::File() ? context.lockFolder
                                                                                 : UserProcessLock::getDefaultFolder());

    if (! enterLock (*lock, context.lockTimeoutMs, stop))
    {
        if (! stop.load())
        {
            addSyncLogLine (context, "lock timeout; skipping sync this session");
            result.state = FactorySyncResult::skipped;
        }

        return;
    }

    // Another process may have applied this version while we waited.
    if (readSyncStamp (context) == version)
    {
        result.state = FactorySyncResult::upToDate;
        return;
    }

    migrateLegacyLayout (context, stop);
    const int errorAfterMigration = result.errorNumber;

    removeListedPaths (context);

    if (! copyPayloadEntries (context, stop))
        return;

    if (result.changed)
        context.presetRoot.getChildFile (PresetCache::fileName).deleteFile();

    // A failed backup means the old layout is still there: without a stamp
    // the next start tries the migration again.
    if (stop.load() || errorAfterMigration == 5)
        return;

    if (writeSyncStamp (context))
        result.state = FactorySyncResult::synced;
    else
        reportSyncFailure (context, 7, "stamp", getSyncStampFile (context).getFullPathName(),
                           "sync succeeded but the version stamp could not be written");
}
} // namespace

//==============================================================================
FactorySyncContext FactorySyncContext::forProduct (const juce::File& presetRoot, const juce::String& productName)
{
    FactorySyncContext context;
    context.presetRoot = presetRoot;
    context.docsFolder = ProductFolders::getProductFolder (productName);
    context.productName = productName;
    context.stagingFolder = ProductFolders::getFactoryContentFolder (productName);
    context.lockFolder = UserProcessLock::getDefaultFolder();
    context.reportFallbackFolder = getDefaultReportFolder();
    return context;
}

juce::File getSyncStampFile (const FactorySyncContext& context)
{
    return context.presetRoot.getChildFile (".factory_synced-" + context.productName);
}

FactorySyncResult runFactorySync (FactorySyncContext& context, const std::atomic<bool>& stop)
{
    context.result = {};
    context.log.clear();
    context.payload = juce::var();
    context.payloadVersion = {};

    if (! context.stagingFolder.exists())
    {
        context.result.state = FactorySyncResult::skipped;
        return context.result;
    }

    std::unique_ptr<UserProcessLock> lock;

    try
    {
        runSyncSteps (context, stop, lock);
    }
    catch (...)
    {
        try
        {
            reportSyncFailure (context, 6, "unexpected", context.stagingFolder.getFullPathName(),
                               "unhandled exception during sync");
        }
        catch (...)
        {
            context.result.state = FactorySyncResult::failed;
            context.result.errorNumber = 6;
        }
    }

    lock.reset();

    try
    {
        writeReport (context);
    }
    catch (...)
    {
        // The report is a courtesy; the outcome stands without it.
    }

    return context.result;
}
