#include "presets/PresetTree.h"

#include "presets/HexText.h"

#include <xxhash.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* excludedPrefixes[] = { PresetTree::defaultFolderName, "Unused Presets" };

bool isStopped (const std::atomic<bool>* stop)
{
    return stop != nullptr && stop->load();
}

std::string realPathOf (const juce::String& path)
{
    char buffer[PATH_MAX];

    if (::realpath (path.toRawUTF8(), buffer) == nullptr)
        return {};

    return buffer;
}

// Is the real path the root's own, or below it?
bool isWithin (const std::string& path, const std::string& root)
{
    if (root.empty() || path.compare (0, root.size(), root) != 0)
        return false;

    return path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
}

// A folder entry's kind, from the listing's own type where it gives one:
// only links and entries of unknown type cost a stat.
struct EntryKind
{
    bool isFolder = false;
    bool isLink = false;
};

EntryKind kindOf (const dirent& entry, const juce::String& fullPath)
{
    // A name that is not valid UTF-8 does not survive the trip through
    // juce::String: it is asked about by the path the callers will use.
    const auto nameIsText = juce::CharPointer_UTF8::isValidString (entry.d_name, INT_MAX);

    if (nameIsText && entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return { entry.d_type == DT_DIR, false };

    const auto* path = fullPath.toRawUTF8();
    struct stat info {};
    EntryKind kind;

    if (nameIsText && entry.d_type == DT_LNK)
        kind.isLink = true;
    else
        kind.isLink = ::lstat (path, &info) == 0 && S_ISLNK (info.st_mode);

    // A link is what it points to; a dangling one is no folder.
    if (kind.isLink)
        kind.isFolder = ::stat (path, &info) == 0 && S_ISDIR (info.st_mode);
    else
        kind.isFolder = S_ISDIR (info.st_mode);

    return kind;
}

// "." and "..", and any other name of dots only, name no entry of its own.
bool isDotsOnly (const char* name)
{
    for (; *name != 0; ++name)
        if (*name != '.')
            return false;

    return true;
}

// One walk. It keeps the chain of folders being walked by their real paths,
// so that a link back up is seen for what it is, and follows no link whose
// target lies outside the root: the walk reads nothing outside it.
//
// The folder is listed with opendir/readdir and each entry's type taken from
// the listing: a tree of ten thousand presets is walked on every save.
class Walker
{
public:
    // Called with the folder's path ending in "/", the file's name and its
    // relative path.
    using OnEntry = std::function<void (const juce::String&, const juce::String&, const juce::String&)>;

    Walker (const juce::File& root, const std::atomic<bool>* stop_, const OnEntry& onFile_, std::unordered_set<juce::String>* foldersRead_)
        : rootPath (realPathOf (root.getFullPathName())), stop (stop_), onFile (onFile_), foldersRead (foldersRead_)
    {
    }

    bool walk (const juce::String& folder, const juce::String& relativePath)
    {
        if (isStopped (stop))
            return false;

        const auto realPath = realPathOf (folder);

        if (realPath.empty() || ! isWithin (realPath, rootPath)
            || std::find (ancestors.begin(), ancestors.end(), realPath) != ancestors.end())
            return true;

        // A folder that could not be listed was not read: its presets are
        // unknown, not gone.
        if (foldersRead != nullptr && ::access (folder.toRawUTF8(), R_OK) == 0)
            foldersRead->insert (folder);

        ancestors.push_back (realPath);

        const auto prefix = folder.endsWithChar ('/') ? folder : folder + "/";
        const std::unique_ptr<DIR, int (*) (DIR*)> listing (::opendir (folder.toRawUTF8()), ::closedir);

        while (listing != nullptr)
        {
            if (isStopped (stop))
                return false;

            const auto* entry = ::readdir (listing.get());

            if (entry == nullptr)
                break;

            if (isDotsOnly (entry->d_name))
                continue;

            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
            const auto childPath = relativePath.isEmpty() ? name : relativePath + "/" + name;
            const auto fullPath = prefix + name;
            const auto kind = kindOf (*entry, fullPath);

            if (kind.isFolder)
            {
                if (! walk (fullPath, childPath))
                    return false;
            }
            else if (PresetTree::isPresetFileName (name) && (! kind.isLink || isWithin (realPathOf (fullPath), rootPath)))
            {
                onFile (prefix, name, childPath);
            }
        }

        ancestors.pop_back();
        return true;
    }

private:
    const std::string rootPath;
    const std::atomic<bool>* stop;
    const OnEntry& onFile;
    std::unordered_set<juce::String>* foldersRead;
    std::vector<std::string> ancestors;
};

bool walkTree (const juce::File& root, const std::atomic<bool>* stop, const Walker::OnEntry& onFile, std::unordered_set<juce::String>* foldersRead = nullptr)
{
    if (! root.isDirectory())
        return ! isStopped (stop);

    Walker walker (root, stop, onFile, foldersRead);
    return walker.walk (root.getFullPathName(), {});
}

juce::String hashOfText (const juce::String& text)
{
    return HexText::ofNumber (XXH3_64bits (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// Text after the last "/", or all of it.
juce::String lastPart (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    return slash < 0 ? path : path.substring (slash + 1);
}

// Text before the last "/", or nothing.
juce::String folderPart (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    return slash < 0 ? juce::String() : path.substring (0, slash);
}
} // namespace

namespace PresetTree
{
bool isPresetFileName (const juce::String& name)
{
    // Case ignored on every platform: a bank copied from a case-insensitive
    // disk may carry ".CRV" or ".Wick".
    return name.endsWithIgnoreCase (currentExtension) || name.endsWithIgnoreCase (legacyExtension);
}

bool isExcludedPath (const juce::String& relativePath)
{
    for (const auto* prefix : excludedPrefixes)
        if (relativePath.startsWith (prefix))
            return true;

    return false;
}

juce::String relativePath (const juce::File& file, const juce::File& root)
{
    const auto& rootPath = root.getFullPathName();
    const auto& path = file.getFullPathName();
    const auto separator = juce::File::getSeparatorChar();

    // Files inside the root (all of them, in practice) are answered from the
    // texts alone; getRelativePathFrom asks the file system on every call.
    auto relative = rootPath.isNotEmpty()
                        && path.length() > rootPath.length() + 1
                        && path.startsWith (rootPath)
                        && path[rootPath.length()] == separator
                        && ! rootPath.endsWithChar (separator)
                        && ! path.endsWithChar (separator)
                    ? path.substring (rootPath.length() + 1)
                    : file.getRelativePathFrom (root);

    return separator == '/' ? relative : relative.replaceCharacter (separator, '/');
}

bool walk (const juce::File& root,
           const std::atomic<bool>* stop,
           const std::function<void (const juce::File&, const juce::String&)>& onFile,
           std::unordered_set<juce::String>* foldersRead)
{
    return walkTree (root, stop, [&onFile] (const juce::String& folder, const juce::String& name, const juce::String& relative)
    {
        onFile (juce::File::createFileWithoutCheckingPath (folder + name), relative);
    }, foldersRead);
}

juce::String hash (const juce::File& root, const std::atomic<bool>* stop)
{
    std::vector<juce::String> paths;

    const auto completed = walkTree (root, stop, [&paths] (const juce::String&, const juce::String&, const juce::String& path)
    {
        if (! isExcludedPath (path))
            paths.push_back (path);
    });

    if (! completed)
        return {};

    return hashOfPaths (std::move (paths));
}

// Folds the relative paths one folder level per pass: the entries of each
// folder become one hash of the folder's name followed by the entries'
// names, placed where the folder was. The last pass leaves one entry.
juce::String hashOfPaths (std::vector<juce::String> paths)
{
    if (paths.empty())
        return hashOfText ({});

    for (;;)
    {
        if (paths.size() == 1 && ! paths.front().containsChar ('/'))
            return paths.front();

        std::sort (paths.begin(), paths.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

        std::vector<juce::String> folded;

        for (size_t first = 0; first < paths.size();)
        {
            const auto folder = folderPart (paths[first]);
            auto next = first;

            // Built in a stream: a juce::String grown by += copies itself each
            // time, which a folder of many thousand presets makes quadratic.
            juce::MemoryOutputStream text;
            text << lastPart (folder);

            for (; next < paths.size() && folderPart (paths[next]) == folder; ++next)
                text << lastPart (paths[next]);

            const auto parent = folderPart (folder);
            const auto hex = HexText::ofNumber (XXH3_64bits (text.getData(), text.getDataSize()));
            folded.push_back (parent.isEmpty() ? hex : parent + "/" + hex);
            first = next;
        }

        paths = std::move (folded);
    }
}
} // namespace PresetTree

juce::String computePresetTreeHash (const juce::File& presetRoot)
{
    return PresetTree::hash (presetRoot, nullptr);
}
