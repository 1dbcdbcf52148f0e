#include "presets/PresetTree.h"

#include "presets/HexText.h"

#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr const char* excludedPrefixes[] = { PresetTree::defaultFolderName, "Unused Presets" };

bool isStopped (const std::atomic<bool>* stop)
{
    return stop != nullptr && stop->load();
}

std::string realPathOf (const juce::File& folder)
{
    char buffer[PATH_MAX];

    if (::realpath (folder.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};

    return buffer;
}

using FileCallback = std::function<void (const juce::File&, const juce::String&)>;

// Is the real path the root's own, or below it?
bool isWithin (const std::string& path, const std::string& root)
{
    if (root.empty() || path.compare (0, root.size(), root) != 0)
        return false;

    return path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
}

// One walk. It keeps the chain of folders being walked by their real paths,
// so that a link back up is seen for what it is, and follows no link whose
// target lies outside the root: the walk reads nothing outside it.
class Walker
{
public:
    Walker (const juce::File& root, const std::atomic<bool>* stop_, const FileCallback& onFile_, std::unordered_set<juce::String>* foldersRead_)
        : rootPath (realPathOf (root)), stop (stop_), onFile (onFile_), foldersRead (foldersRead_)
    {
    }

    bool walk (const juce::File& folder, const juce::String& relativePath)
    {
        if (isStopped (stop))
            return false;

        const auto realPath = realPathOf (folder);

        if (realPath.empty() || ! isWithin (realPath, rootPath)
            || std::find (ancestors.begin(), ancestors.end(), realPath) != ancestors.end())
            return true;

        // A folder that could not be listed was not read: its presets are
        // unknown, not gone.
        if (foldersRead != nullptr && folder.hasReadAccess())
            foldersRead->insert (folder.getFullPathName());

        ancestors.push_back (realPath);

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (isStopped (stop))
                return false;

            const auto& file = entry.getFile();
            const auto name = file.getFileName();
            const auto childPath = relativePath.isEmpty() ? name : relativePath + "/" + name;

            if (entry.isDirectory())
            {
                if (! walk (file, childPath))
                    return false;
            }
            else if (PresetTree::isPresetFileName (name) && (! file.isSymbolicLink() || isWithin (realPathOf (file), rootPath)))
            {
                onFile (file, childPath);
            }
        }

        ancestors.pop_back();
        return true;
    }

private:
    const std::string rootPath;
    const std::atomic<bool>* stop;
    const FileCallback& onFile;
    std::unordered_set<juce::String>* foldersRead;
    std::vector<std::string> ancestors;
};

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
    if (! root.isDirectory())
        return ! isStopped (stop);

    Walker walker (root, stop, onFile, foldersRead);
    return walker.walk (root, {});
}

juce::String hash (const juce::File& root, const std::atomic<bool>* stop)
{
    std::vector<juce::String> paths;

    const auto completed = walk (root, stop, [&paths] (const juce::File&, const juce::String& path)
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
