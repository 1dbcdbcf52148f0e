/*
 * Runs the preset store over real folders and checks what it scans, lists, caches and prunes.
 * Tests usually write files below a temporary root, open one or more stores over it, pump messages
 * until the scan ends and then compare the list, the cache file and the notices. The stores of a
 * process share two flags, one for a tree already verified and one for a finished factory sync,
 * which is why the fixture clears them before each test. Tree hash and folder walk are also
 * computed by separate reference code built on std::filesystem and libxxhash.
 */
#include "PresetStoreFixture.h"
#include "PresetStoreTest.h"
#include "PresetTestHelpers.h"
#include "support/TempFolder.h"

#include "platform/ProductFolders.h"
#include "presets/CorvellPresetManager.h"
#include "presets/FactorySync.h"
#include "presets/PresetCache.h"
#include "presets/PresetTree.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using presettest::pumpUntil;
using testsupport::TempFolder;
using testsupport::writeFile;

namespace
{
namespace fs = std::filesystem;

using TestProcessor = presettest::StoreHost;

// Counts scan notifications and remembers the found count at each.
class ScanListener : public CorvellPresetManager::Listener
{
public:
    void presetManagerScanStateChanged (CorvellPresetManager& store) override { counts.push_back (store.getNumPresetsFound()); }
    void presetManagerFavoritesChanged (CorvellPresetManager&) override { ++favoriteNotifications; }

    // One entry for each notice, so the size is the number of notices. A single entry does not by
    // itself tell a skipped scan from a full one: a scan of fewer than ten files also gives just
    // the final notice.
    std::vector<int> counts;
    int favoriteNotifications = 0;
};

//==============================================================================
// The tree hash computed independently: std::filesystem for the walk,
// std::string (UTF-8 bytes, whose order is the code point order) for the
// sort, libxxhash for the hash.
std::string hexOf (XXH64_hash_t value)
{
    // Without padding, as in the tree hash: leading zeros are dropped. Sixteen digits and the
    // terminator fit.
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%llx", (unsigned long long) value);
    return buffer;
}

std::string xxh3Hex (const std::string& text)
{
    return hexOf (XXH3_64bits (text.data(), text.size()));
}

// The part after the last slash: "Bank/Deep" gives "Deep", and a path without a slash is returned
// whole.
std::string lastOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// The part before the last slash: "Bank/Deep/Four.Wick" gives "Bank/Deep". A name directly in the
// root gives the empty text, which stands for the root itself.
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string() : path.substr (0, slash);
}

bool isPresetName (std::string name)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // the bytes of a UTF-8 name are where char is signed.
    std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c) { return (char) std::tolower (c); });

    return (name.size() >= 4 && name.compare (name.size() - 4, 4, ".crv") == 0)
           || (name.size() >= 5 && name.compare (name.size() - 5, 5, ".wick") == 0);
}

// Compares the start of the whole relative path, not a folder name. ".defaults.crv" and "Unused
// Presets Old/v.crv" are therefore left out as well, while "Bank/.default/x.crv" would count.
bool isExcluded (const std::string& relative)
{
    return relative.rfind (".default", 0) == 0 || relative.rfind ("Unused Presets", 0) == 0;
}

// Declared ahead because the walk just below hands its paths to it. It is separate so that a test
// with links can pass in the paths of ReferenceWalk instead.
std::string referenceHashOfPaths (std::vector<std::string> paths);

// This iterator does not enter folders through links, so the function suits only trees without
// them.
std::string referenceTreeHash (const fs::path& root)
{
    std::vector<std::string> paths;

    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        if (! entry.is_regular_file())
            continue;

        // The generic form separates with '/', which the helpers above look for.
        const auto relative = fs::relative (entry.path(), root).generic_string();

        if (isPresetName (entry.path().filename().string()) && ! isExcluded (relative))
            paths.push_back (relative);
    }

    return referenceHashOfPaths (std::move (paths));
}

// Folds the tree from the leaves up. Each round replaces the entries of a folder by one hash
// placed in the parent folder, until one name is left in the root. With "Bank/One.crv" and
// "Solo.crv", the first round gives the hashes of "BankOne.crv" and "Solo.crv"; the second joins
// these two in sorted order and hashes them again; the third finds a single name and returns it.
std::string referenceHashOfPaths (std::vector<std::string> paths)
{
    // No files at all gives the hash of the empty text, the same value the tests expect for an
    // empty root.
    if (paths.empty())
        return xxh3Hex ({});

    for (;;)
    {
        // Tested before any hashing, so a lone file in the root returns its own name instead of a
        // hash.
        if (paths.size() == 1 && paths.front().find ('/') == std::string::npos)
            return paths.front();

        // Sorted again in every round, as the new hashes take other places than the names they
        // replace.
        std::sort (paths.begin(), paths.end());
        std::vector<std::string> next;

        for (size_t i = 0; i < paths.size();)
        {
            const auto folder = folderOf (paths[i]);
            auto text = lastOf (folder);
            size_t j = i;

            // Takes a run of neighbours, not the whole folder. In the order "Bank/A.crv",
            // "Bank/Deep/B.wick", "Bank/Z.crv" the subfolder splits Bank into two runs, which give
            // two separate hashes. Grouping by folder instead would give another result.
            for (; j < paths.size() && folderOf (paths[j]) == folder; ++j)
                text += lastOf (paths[j]);

            const auto parent = folderOf (folder);
            // A folder one level below the root has no parent text, so its hash stands alone; a
            // leading slash would make it look like a path and the loop would not end properly.
            next.push_back (parent.empty() ? xxh3Hex (text) : parent + "/" + xxh3Hex (text));
            i = j;
        }

        paths = std::move (next);
    }
}

// The walk's rules with std::filesystem: links followed only to what lies
// inside the root, never into a folder being walked above (compared by real
// path), every folder that can be read reported.
struct ReferenceWalk
{
    explicit ReferenceWalk (const fs::path& root) : rootReal (fs::canonical (root)) { walk (root, {}); }

    // A shared beginning is not enough: for a root "/x/Presets" the path "/x/Presets2/a" starts
    // the same way. The next character has to be a slash, unless the path is the root itself.
    bool within (const fs::path& real) const
    {
        const auto text = real.string(), base = rootReal.string();
        return text.rfind (base, 0) == 0 && (text.size() == base.size() || text[base.size()] == '/');
    }

    // Goes through one folder. The relative path is built from the names used to get there, so a
    // folder reached directly and through a link lists its files twice, under both names.
    void walk (const fs::path& folder, const std::string& relative)
    {
        std::error_code error;
        const auto real = fs::canonical (folder, error);

        // A folder is refused only if it is among those being walked right now. One visited
        // earlier and finished may be entered again through a link, which is what makes "Alias"
        // list the files of "Bank" once more.
        if (error || ! within (real) || std::find (chain.begin(), chain.end(), real) != chain.end())
            return;

        if (::access (folder.c_str(), R_OK) == 0)
            foldersRead.insert (folder.string());

        chain.push_back (real);

        // With an error code the loop simply has no entries for a folder that cannot be opened,
        // where the plain form would throw.
        for (const auto& entry : fs::directory_iterator (folder, error))
        {
            const auto name = entry.path().filename().string();
            const auto child = relative.empty() ? name : relative + "/" + name;
            std::error_code entryError;

            // The check follows links, so a link to a folder is walked even if its name ends in
            // ".crv". It has to come before the check of the name.
            if (entry.is_directory (entryError))
                walk (entry.path(), child);
            else if (isPresetName (name))
            {
                // Only links are held to the root here, as a plain file lies in a folder already
                // checked. A dangling link has no real path, so the error code is set and it is
                // left out.
                const auto target = fs::canonical (entry.path(), entryError);

                if (! entry.is_symlink() || (! entryError && within (target)))
                    files.emplace_back (child, entry.path().string());
            }
        }

        // Taken off again on the way out, so that the chain holds just the ancestors of the folder
        // being walked.
        chain.pop_back();
    }

    fs::path rootReal;
    // Real paths from the root down to the current folder.
    std::vector<fs::path> chain;
    std::vector<std::pair<std::string, std::string>> files; // relative path, full path
    std::set<std::string> foldersRead;
};

// Every field a cache record holds.
void expectSameRecord (const Preset& a, const Preset& b)
{
    // Names the preset in each failure below, since the comparisons run over whole lists. The
    // default mark is not compared, as a cache record has no key for it.
    SCOPED_TRACE (a.file.getFullPathName().toStdString());
    EXPECT_EQ (a.file, b.file);
    EXPECT_EQ (a.pluginId, b.pluginId);
    EXPECT_EQ (a.author, b.author);
    EXPECT_EQ (a.authorUrl.toString (false), b.authorUrl.toString (false));
    EXPECT_EQ (a.category, b.category);
    EXPECT_EQ (a.subcategory, b.subcategory);
    EXPECT_EQ (a.tags, b.tags);
    EXPECT_EQ (a.description, b.description);
    EXPECT_EQ (a.hash, b.hash);
    EXPECT_EQ (a.isLegacy, b.isLegacy);
}

//==============================================================================
juce::String presetText (float gain, const juce::String& author = {})
{
    // The author goes into the JSON unescaped, twice. A caller who wants quotes in it has to pass
    // them already escaped, as the test with "Bo" does.
    return "{\"preset_version\": \"1.0.0\", \"processor_state\": {\"plugin_id\": \"zstl\", \"gainDB\": " + juce::String (gain)
           + "}, \"creator\": {\"author\": \"" + author + "\", \"author_url\": \"example.com/" + author
           + "\", \"category\": \"bass\", \"subcategory\": \"sub\", \"tags\": [\"warm\", \"wide\"], \"description\": \"d\\\"q\"}}";
}

// Gives each test an empty preset root and keeps the stores it opens. Several may be alive over
// the same root, like several plug-in instances in one host process, and they stay alive until
// TearDown even where the test opened them in an inner block.
class PresetScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both flags outlive a store and a test. Left set from an earlier test, the first would
        // make a store accept its cache without looking at the tree, and the second would keep it
        // from syncing.
        presetTreeVerified = false;
        factorySyncDone = false;
        root = folder.child ("Presets");
        root.createDirectory();
    }

    void TearDown() override
    {
        // Done before the instances are cleared: a pair destroys its second member first, so each
        // listener goes before its store, which must not still hold a pointer to it.
        for (auto& [processor, listener] : instances)
            processor->store().removeListener (listener.get());

        instances.clear();
    }

    // A new instance over the root, with a listener attached before any
    // message is delivered.
    TestProcessor& open()
    {
        auto processor = std::make_unique<TestProcessor> (root);
        auto listener = std::make_unique<ScanListener>();
        processor->store().addListener (listener.get());
        instances.emplace_back (std::move (processor), std::move (listener));
        // The vector stores pointers, so the returned reference stays valid when a later call
        // makes the vector grow.
        return *instances.back().first;
    }

    // The index follows the order of the open() calls in the test, starting from 0.
    ScanListener& listenerOf (size_t index) { return *instances[index].second; }

    static bool finished (CorvellPresetManager& store) { return ! store.isScanning(); }

    // The assertion leaves only this helper, so a test goes on after a scan that did not end. The
    // short run of the message loop afterwards delivers what was still queued when the scanning
    // state changed.
    void waitForScan (CorvellPresetManager& store)
    {
        ASSERT_TRUE (pumpUntil ([&] { return finished (store); }, 30000)) << "the scan never ended";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Writes over an existing file of the same path, which is how the tests change the contents
    // but not the name. Equal gains give equal states, and with them equal hashes, whatever the
    // author.
    juce::File preset (const juce::String& path, float gain, const juce::String& author = {})
    {
        return writeFile (root.getChildFile (path), presetText (gain, author));
    }

    // The pointers belong to the store's list. Take a new map after a rescan or a completed scan,
    // since the list is replaced then.
    static std::map<juce::String, const Preset*> byPath (const CorvellPresetManager& store)
    {
        std::map<juce::String, const Preset*> result;

        for (const auto& p : store.allPresets)
            result[p->file.getRelativePathFrom (store.presetRoot)] = p.get();

        return result;
    }

    // The tree hash that ".cache" says its list corresponds to: the store
    // writes its own there.
    juce::String cachedRootHash() const
    {
        // A missing or unreadable cache gives an empty text here, not a failure.
        return juce::JSON::parse (root.getChildFile (".cache").loadFileAsString()).getProperty ("root_hash", {}).toString();
    }

    // Gives the empty text for a path that is not listed.
    static juce::String hashOf (const CorvellPresetManager& store, const juce::String& path)
    {
        for (const auto& p : store.allPresets)
            if (p->file.getRelativePathFrom (store.presetRoot) == path)
                return p->hash;

        return {};
    }

    // Declared before the instances, so the folder would outlive the stores even without TearDown.
    TempFolder folder;
    juce::File root;
    std::vector<std::pair<std::unique_ptr<TestProcessor>, std::unique_ptr<ScanListener>>> instances;
};
} // namespace

//==============================================================================
TEST_F (PresetScanTest, TreeHashMatchesAnIndependentComputation)
{
    EXPECT_EQ (computePresetTreeHash (root), "2d06800538d394c2") << "a root without preset files";
    EXPECT_EQ (referenceTreeHash (root.getFullPathName().toStdString()), "2d06800538d394c2");

    // Each step adds files; after each, both computations must agree.
    const std::vector<std::vector<const char*>> steps = {
        { "Solo.crv" },
        { "Bank/One.crv" },
        { "Bank/Two.CRV", "Bank/Deep/Three.wick", "Bank/Deep/Four.Wick" },
        { "Äther.crv", "Zed.crv", ".hidden.crv", ".hiddenFolder/In.crv" },
        { "Other/A/B/C/Leaf.crv", "Other/A/x.crv", "notes.txt", "Bank/readme.crv.bak" },
        { ".default/default.crv", "Unused Presets/u.crv", "Unused Presets Old/v.crv", ".defaults.crv" },
    };

    // The comparison base for the first step; each step then compares with the hash left by the
    // one before.
    juce::String previous = computePresetTreeHash (root);

    for (const auto& step : steps)
    {
        // The steps mix in names that must not count, such as "notes.txt" and "readme.crv.bak".
        // The last step holds only excluded paths, two of them merely sharing the beginning of an
        // excluded name.
        for (const auto* path : step)
            writeFile (root.getChildFile (juce::String::fromUTF8 (path)), "x");

        const auto hash = computePresetTreeHash (root);
        EXPECT_EQ (hash.toStdString(), referenceTreeHash (root.getFullPathName().toStdString())) << "after adding " << step.front();

        // One side is a std::string so that the texts are compared; two plain literals would
        // compare their addresses.
        if (step.front() == std::string ("Solo.crv"))
            EXPECT_EQ (hash, "Solo.crv") << "one file directly in the root is its own hash";
        else if (step.front() == std::string (".default/default.crv"))
            EXPECT_EQ (hash, previous) << "excluded places are not hashed";
        else
            EXPECT_NE (hash, previous);

        previous = hash;
    }

    // Contents do not count; names and places do.
    writeFile (root.getChildFile ("Bank/One.crv"), "changed contents");
    // The cache relies on this: an edited preset leaves the tree hash as it was, and only a rescan
    // picks up the new contents.
    EXPECT_EQ (computePresetTreeHash (root), previous);

    // The file name stays the same and only the folder changes, so the hash has to cover the place
    // as well.
    root.getChildFile ("Bank/One.crv").moveFileTo (root.getChildFile ("Bank/Deep/One.crv"));
    const auto moved = computePresetTreeHash (root);
    EXPECT_NE (moved, previous);
    EXPECT_EQ (moved.toStdString(), referenceTreeHash (root.getFullPathName().toStdString()));

    root.getChildFile ("Bank/Deep/One.crv").moveFileTo (root.getChildFile ("Bank/Deep/Renamed.crv"));
    EXPECT_NE (computePresetTreeHash (root), moved);
}

// Compares the walk with the reference entry by entry, order included, and then the hash over the
// same tree. The links cover each case: inside the root, outside it, back to an ancestor,
// dangling, and to a folder named like a preset.
TEST_F (PresetScanTest, TheWalkAndItsHashMatchAReferenceOverLinksAndOddNames)
{
    const auto outside = folder.child ("Outside");

    for (const char* path : { "Bank/A.crv", "Bank/Deep/B.wick", "Bank/Deep/notes.txt", "Odd Name \xc3\xa4 #%&'.CRV",
                              ".hidden/x.crv", "Unused Presets/u.crv", ".default/default.crv", "Empty Bank/readme",
                              "Spaces  in  folder /s.Wick", "Upper.WICK" })
        writeFile (root.getChildFile (juce::String::fromUTF8 (path)), "x");

    writeFile (outside.getChildFile ("Secret.crv"), "x");
    writeFile (outside.getChildFile ("Sub/Secret Too.crv"), "x");

    // The target is stored as given, and a relative one counts from the folder of the link:
    // "../.." in Bank/Deep is the root.
    const auto link = [this] (const char* path, const juce::String& target)
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), root.getChildFile (path).getFullPathName().toRawUTF8()), 0) << path;
    };

    link ("Alias", root.getChildFile ("Bank").getFullPathName());      // inside: followed
    link ("Bank/Deep/Up", "../..");                                     // back up to the root: not entered
    link ("Bank/Deep/Sideways", "../../.hidden");                       // inside, not an ancestor: followed
    link ("ToOutside", outside.getFullPathName());                      // outside: not followed
    link ("Bank/Link.crv", "A.crv");                                    // file link inside: listed
    link ("Outside.crv", outside.getChildFile ("Secret.crv").getFullPathName());
    link ("Dangling.crv", folder.child ("nothing.crv").getFullPathName());
    link ("Folder Link.crv", root.getChildFile ("Bank/Deep").getFullPathName()); // a folder, whatever its name

    std::vector<std::pair<std::string, std::string>> walked;
    // Filled by the walk with the folders it could read. The pruning of favourites depends on such
    // a record, because a preset may be called gone only if its folder was looked at.
    std::unordered_set<juce::String> foldersRead;

    ASSERT_TRUE (PresetTree::walk (root, nullptr, [&] (const juce::File& file, const juce::String& relative)
    {
        walked.emplace_back (relative.toStdString(), file.getFullPathName().toStdString());
    }, &foldersRead));

    const ReferenceWalk reference (root.getFullPathName().toStdString());

    // The file system's own listing order is kept by both.
    EXPECT_EQ (walked, reference.files);

    std::set<std::string> readByWalk;

    for (const auto& path : foldersRead)
        readByWalk.insert (path.toStdString());

    EXPECT_EQ (readByWalk, reference.foldersRead);

    std::vector<std::string> hashed;

    // The walk reports the excluded places too; only the hash leaves them out. "Unused
    // Presets/u.crv" is therefore in the walked list below but not in these paths.
    for (const auto& [relative, full] : reference.files)
        if (! isExcluded (relative))
            hashed.push_back (relative);

    EXPECT_EQ (computePresetTreeHash (root).toStdString(), referenceHashOfPaths (hashed));

    // Spot checks, so that a reference sharing a fault with the walk is seen.
    std::set<std::string> relatives;

    for (const auto& [relative, full] : walked)
        relatives.insert (relative);

    for (const char* expected : { "Alias/A.crv", "Alias/Deep/B.wick", "Bank/Link.crv", "Bank/Deep/Sideways/x.crv", "Folder Link.crv/B.wick",
                                  "Odd Name \xc3\xa4 #%&'.CRV", "Unused Presets/u.crv" })
        EXPECT_EQ (relatives.count (expected), 1u) << expected;

    // The last of these would appear if the link from Bank/Deep back to the root were entered, and
    // the walk would then go round again.
    for (const char* unexpected : { "Outside.crv", "Dangling.crv", "ToOutside/Secret.crv", "Bank/Deep/Up/Bank/A.crv" })
        EXPECT_EQ (relatives.count (unexpected), 0u) << unexpected;
}

// The smallest loop: a link in a bank that leads to the root containing it. The hash and the scan
// both have to end, and the preset is listed once, not again below "Bank/loop/Bank".
TEST_F (PresetScanTest, AFolderLinkThatPointsBackUpEndsTheWalk)
{
    preset ("Bank/A.crv", 1.0f);
    ASSERT_EQ (symlink ("..", root.getChildFile ("Bank/loop").getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (computePresetTreeHash (root).isEmpty());

    auto& store = open().store();
    waitForScan (store);
    EXPECT_EQ (store.allPresets.size(), 1u);
}

//==============================================================================
TEST_F (PresetScanTest, AFirstStartScansPublishingEveryTenFiles)
{
    // Spreads 17 presets over three banks. With the files below this makes 25: 17 good ones, three
    // no reader accepts, three odd but readable and two in excluded places. The list ends up with
    // 17 + 3 = 20.
    for (int i = 0; i < 17; ++i)
        preset ("Bank " + juce::String (i % 3) + "/P" + juce::String (i) + ".crv", (float) i);

    // Three files no reader accepts still count towards the rhythm.
    writeFile (root.getChildFile ("Broken.crv"), "{ not json");
    writeFile (root.getChildFile ("Foreign.crv"), "{\"preset_version\": \"1.0.0\", \"processor_state\": {\"plugin_id\": \"othr\"}}");
    writeFile (root.getChildFile ("Bank 1/Empty.wick"), "");

    // Read, found and listed; excluded places are read by nobody.
    preset ("Caps.CRV", 40.0f);
    // The older layout, with pluginID at the top level and no processor_state.
    writeFile (root.getChildFile ("Old.WICK"), "{\"pluginID\": \"zstl\", \"gainDB\": 3}");
    writeFile (root.getChildFile ("Versioned.crv"), "{\"preset_version\": \"9\", \"pluginID\": \"zstl\", \"gainDB\": 4}");
    preset (".default/default.crv", 5.0f);
    preset ("Unused Presets/U.crv", 6.0f);

    auto& store = open().store();
    // Checked before any message is delivered, so nothing from the running scan can have reached
    // the list.
    EXPECT_TRUE (store.allPresets.empty()) << "no cache: nothing is installed before the scan";
    waitForScan (store);

    // 25 files examined: publications after the 10th and 20th; the count
    // stays at the second publication; the completion is the third notice.
    const auto& counts = listenerOf (0).counts;
    // A hard stop if the number differs, since the next line reads the last entry, which must
    // exist.
    ASSERT_EQ (counts.size(), 3u);
    EXPECT_EQ (store.getNumPresetsFound(), counts.back());
    EXPECT_LE (store.getNumPresetsFound(), 20);

    const auto listed = byPath (store);
    EXPECT_EQ (listed.size(), 20u);
    EXPECT_EQ (listed.count ("Caps.CRV"), 1u);
    ASSERT_EQ (listed.count ("Old.WICK"), 1u);
    EXPECT_TRUE (listed.at ("Old.WICK")->isLegacy);
    ASSERT_EQ (listed.count ("Versioned.crv"), 1u);
    EXPECT_TRUE (listed.at ("Versioned.crv")->isLegacy) << "an unsupported version with pluginID reads as legacy";
    EXPECT_EQ (listed.count ("Broken.crv"), 0u);
    EXPECT_EQ (listed.count (".default/default.crv"), 0u);
    EXPECT_EQ (listed.count ("Unused Presets/U.crv"), 0u);

    EXPECT_TRUE (root.getChildFile (".cache").existsAsFile());
    EXPECT_EQ (cachedRootHash().toStdString(), referenceTreeHash (root.getFullPathName().toStdString()));
    // There were no favourites before, yet the scan leaves a file for them.
    EXPECT_TRUE (root.getChildFile (".favorites").existsAsFile());
    EXPECT_FALSE (presetTreeVerified.load()) << "a full scan verifies nothing for other instances";
}

// Takes a cache through its whole life: the first store writes it, Python checks its layout, and a
// second store starts from it and skips the scan.
TEST_F (PresetScanTest, TheCacheIsWrittenAsOneLineAndReadBackEqual)
{
    preset ("Factory/Warm.crv", 1.0f, "Ana");
    // The escaped quotes end up as plain quotes in the author, which the cache then has to escape
    // again inside a record that is itself a string.
    preset (juce::String::fromUTF8 ("User/Ünïcode name.crv"), 2.0f, "Bo \\\"B\\\"");
    preset ("Loose.crv", 3.0f);
    writeFile (root.getChildFile ("Old.wick"), "{\"pluginID\": \"zstl\", \"gainDB\": 3}");

    auto& first = open().store();
    waitForScan (first);
    ASSERT_EQ (first.allPresets.size(), 4u);

    const auto cacheFile = root.getChildFile (".cache");
    const auto cacheText = cacheFile.loadFileAsString();
    EXPECT_FALSE (cacheText.containsAnyOf ("\r\n"));

    // Python's own JSON reader checks the layout: one top-level object with
    // "root_hash" then "presets", each preset a string holding one record
    // with its keys in order.
    if (presettest::pythonAvailable())
    {
        const char* script =
            "import json, sys\n"
            "raw = open(sys.argv[1], 'rb').read()\n"
            "assert not raw.startswith(b'\\xef\\xbb\\xbf') and b'\\n' not in raw\n"
            "c = json.loads(raw)\n"
            "assert list(c) == ['root_hash', 'presets'], list(c)\n"
            "keys = ['path','plugin_id','author','author_url','category','subcategory','tags','description','hash','_legacy_']\n"
            "for s in c['presets']:\n"
            "    assert isinstance(s, str)\n"
            "    r = json.loads(s)\n"
            "    assert list(r) == keys, list(r)\n"
            "    assert isinstance(r['tags'], list) and isinstance(r['_legacy_'], bool)\n"
            "print(c['root_hash'], len(c['presets']), ascii(sorted(json.loads(s)['path'] for s in c['presets'])))\n";

        const auto result = presettest::run ({ "python3", "-c", script, cacheFile.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0u) << result.output;
        EXPECT_EQ (result.output.trim(),
                   juce::String (referenceTreeHash (root.getFullPathName().toStdString()))
                       + " 4 ['Factory/Warm.crv', 'Loose.crv', 'Old.wick', 'User/\\xdcn\\xefcode name.crv']");
    }

    // A second instance takes the list from the cache before anything else
    // runs, in the same order and with the same fields, and its check of the
    // tree finds the cache current.
    const auto firstRootHash = cachedRootHash();
    auto& second = open().store();
    // No message has been pumped since the store was opened, so this list can only come from the
    // cache.
    ASSERT_EQ (second.allPresets.size(), first.allPresets.size());

    for (size_t i = 0; i < first.allPresets.size(); ++i)
    {
        expectSameRecord (*first.allPresets[i], *second.allPresets[i]);
        EXPECT_FALSE (second.allPresets[i]->isDefault);
    }

    second.writeCache();
    EXPECT_EQ (cachedRootHash(), firstRootHash) << "the tree hash came with the list";
    waitForScan (second);
    EXPECT_EQ (listenerOf (1).counts.size(), 1u) << "one notice: the scan was skipped";
    EXPECT_TRUE (presetTreeVerified.load());
}

// The cache text is exactly what Python's json.dumps writes for the same
// contents (", " and ": " separators, every character outside printable
// ASCII escaped with lower-case hex, surrogate pairs above U+FFFF), and it
// reads back to the same fields.
TEST_F (PresetScanTest, TheCacheTextIsPythonsCanonicalJsonOfItsRecords)
{
    // Quotes, a backslash, control characters with and without a short escape, DEL, and characters
    // of two, three and four bytes in UTF-8. The last one needs a surrogate pair in JSON.
    const auto hostile = juce::String::fromUTF8 ("Bo \"B\" \\ \x01\t\n\r\b\f\x7f \xc3\x9cn\xc3\xaf \xe6\x97\xa5 \xf0\x9f\x98\x80 end");

    // One ordinary record, one with difficult text in nearly every field, and one with as many
    // fields empty as possible, so that empty values are also written and read back.
    std::vector<std::shared_ptr<Preset>> presets = {
        std::make_shared<Preset> (root.getChildFile ("Bank/Warm.crv"), "zstl", "Ana", juce::URL ("https://example.com/a"), "bass", "sub",
                                  juce::StringArray { "warm", "wide" }, "d", "0123abcd", false, false),
        std::make_shared<Preset> (root.getChildFile (juce::String::fromUTF8 ("User/\xc3\x9cn\xc3\xaf \"q\" \\ \xf0\x9f\x98\x80.wick")), "zstl", hostile,
                                  juce::URL ("https://example.com/a b?x=1&y=\"z\""), hostile, juce::String(), juce::StringArray { hostile, juce::String() }, hostile, juce::String(), true, false),
        std::make_shared<Preset> (root.getChildFile ("Loose.crv"), juce::String(), juce::String(), juce::URL(), juce::String(), juce::String(),
                                  juce::StringArray(), juce::String(), juce::String(), false, false),
    };

    const auto cacheFile = root.getChildFile (PresetCache::fileName);
    // The root hash also gets a quote and a backslash, as it goes through the same escaping as the
    // rest.
    const juce::String text (PresetCache::toText ("5eed\"\\", presets, root));
    ASSERT_TRUE (cacheFile.replaceWithText (text));

    if (presettest::pythonAvailable())
    {
        // Parses the text and writes it again in two stages, each record first and then the whole,
        // and compares bytes. A cache that means the same but has other spacing or other escapes
        // fails.
        const char* script =
            "import json, sys\n"
            "raw = open(sys.argv[1], 'rb').read()\n"
            "c = json.loads(raw)\n"
            "again = json.dumps({'root_hash': c['root_hash'], 'presets': [json.dumps(json.loads(s)) for s in c['presets']]})\n"
            "assert again.encode() == raw, (again, raw)\n"
            "print('ok')\n";

        const auto result = presettest::run ({ "python3", "-c", script, cacheFile.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0u) << result.output;
    }

    PresetCache::Contents contents;
    ASSERT_TRUE (PresetCache::read (cacheFile, root, contents));
    EXPECT_EQ (contents.rootHash, "5eed\"\\");
    ASSERT_EQ (contents.presets.size(), presets.size());

    for (size_t i = 0; i < presets.size(); ++i)
        expectSameRecord (*presets[i], *contents.presets[i]);

    EXPECT_EQ (juce::String (PresetCache::toText ({}, {}, root)), R"({"root_hash": "", "presets": []})");
}

// The cache is accepted by tree hash alone, so changed contents stay unseen until a rescan. The
// test also fixes what a rescan does at once: it empties the list and starts a scan, and a second
// call during that scan is without effect.
TEST_F (PresetScanTest, EditedContentsStandUntilARescan)
{
    preset ("A.crv", 1.0f, "Before");
    preset ("B.crv", 2.0f);

    {
        // The block only limits the name; the first store stays alive in the fixture, which makes
        // the next one index 1.
        auto& store = open().store();
        waitForScan (store);
    }

    // Path and gain stay the same and only the author changes, so neither the tree hash nor the
    // hash of the state can reveal the edit.
    preset ("A.crv", 1.0f, "After");
    auto& store = open().store();
    waitForScan (store);
    EXPECT_EQ (byPath (store).at ("A.crv")->author, "Before") << "the tree hash sees names, not contents";

    store.rescan();
    EXPECT_TRUE (store.allPresets.empty()) << "a rescan shows nothing until it completes";
    ASSERT_TRUE (store.isScanning());
    // Compared after the second call. A restarted scan would show up as an additional notice.
    const auto noticesOfTheRunningScan = listenerOf (1).counts.size();
    store.rescan();
    EXPECT_TRUE (store.isScanning());
    EXPECT_EQ (listenerOf (1).counts.size(), noticesOfTheRunningScan) << "a second rescan while one runs changes nothing";

    waitForScan (store);
    EXPECT_EQ (byPath (store).at ("A.crv")->author, "After");
}

// Follows four stores over one root. A store that had to scan does not mark the tree verified; one
// that compares the hash and finds its cache current does. From then on later stores take the
// cache without comparing, until the flag is cleared.
TEST_F (PresetScanTest, AChangedTreeIsScannedUnlessAnotherInstanceVerifiedItsCache)
{
    preset ("A.crv", 1.0f);

    auto& first = open().store();
    waitForScan (first);

    // Not yet verified by anybody: a new file is found.
    preset ("B.crv", 2.0f);
    auto& second = open().store();
    // The list starts from the first store's cache, which knows only A; B comes in with the scan.
    EXPECT_EQ (second.allPresets.size(), 1u);
    waitForScan (second);
    EXPECT_EQ (second.allPresets.size(), 2u);
    EXPECT_FALSE (presetTreeVerified.load());

    // The third instance confirms the cache; afterwards a fourth trusts its
    // cache without looking, even though the folder changed again.
    auto& third = open().store();
    waitForScan (third);
    ASSERT_TRUE (presetTreeVerified.load());

    preset ("C.crv", 3.0f);
    auto& fourth = open().store();
    waitForScan (fourth);
    // C.crv is on disk but missing from the list: this is the price of trusting the flag.
    EXPECT_EQ (fourth.allPresets.size(), 2u);
    EXPECT_EQ (listenerOf (3).counts.size(), 1u);
}

// A cache may name any path, so each record is checked when it is read. Of the ten records the
// first three stay. An empty path, the root itself, paths climbing above the root, an absolute
// path and entries that are no objects are dropped, and the rest of the list is still used.
TEST_F (PresetScanTest, CacheRecordsOutsideTheRootAreDropped)
{
    // Builds one entry as the cache has it: a JSON string whose contents are a JSON object, hence
    // the escaped quotes. The number among the tags shows what becomes of an entry that is not
    // text.
    auto record = [] (const juce::String& path, const juce::String& url)
    {
        return "\"{\\\"path\\\": \\\"" + path + "\\\", \\\"plugin_id\\\": \\\"zstl\\\", \\\"author_url\\\": \\\"" + url
               + "\\\", \\\"tags\\\": [\\\"a\\\", 1], \\\"hash\\\": \\\"h\\\", \\\"_legacy_\\\": true}\"";
    };

    const juce::StringArray records {
        record ("Bank/Kept.crv", "  example.com/a  "),
        record ("Https.crv", "https://example.com"),
        record ("NoLink.crv", " "),
        record ("", "x"),
        record (".", "x"),
        record ("../Outside.crv", "x"),
        record ("Bank/../../Outside.crv", "x"),
        record ("/etc/passwd", "x"),
        "\"not an object\"",
        "42",
    };

    writeFile (root.getChildFile (".cache"), "{\"root_hash\": \"stale\", \"presets\": [" + records.joinIntoString (", ") + "]}");

    auto& store = open().store();

    // Installed from the cache at once; the stale hash then starts a scan.
    ASSERT_EQ (store.allPresets.size(), 3u);
    const auto& kept = *store.allPresets[0];
    EXPECT_EQ (kept.file, root.getChildFile ("Bank/Kept.crv"));
    // The spaces around the link are gone and a scheme was put in front; the second record already
    // has one and keeps it.
    EXPECT_EQ (kept.authorUrl.toString (false), "http://example.com/a");
    // Tags are normalised on reading: "a" comes back as "A" and the number as text.
    EXPECT_EQ (kept.tags, juce::StringArray ({ "A", "1" }));
    EXPECT_EQ (kept.hash, "h");
    EXPECT_TRUE (kept.isLegacy);
    EXPECT_FALSE (kept.isDefault);
    EXPECT_EQ (store.allPresets[1]->authorUrl.toString (false), "https://example.com");
    EXPECT_EQ (store.allPresets[2]->authorUrl.toString (false), "") << "no link stays no link";
    store.writeCache();
    EXPECT_EQ (cachedRootHash(), "stale") << "the tree hash came with the list";

    waitForScan (store);
    // The three kept records named files that do not exist. They were shown until the scan
    // completed and replaced the list.
    EXPECT_TRUE (store.allPresets.empty()) << "the folder holds no presets";
    EXPECT_EQ (cachedRootHash(), "2d06800538d394c2");
    EXPECT_EQ (root.getChildFile (".cache").loadFileAsString(), "{\"root_hash\": \"2d06800538d394c2\", \"presets\": []}");
}

// Damaged, misshapen and oversized caches are refused as a whole. Most of the oversized ones begin
// with a valid record for the existing preset, so a reader that kept what it had understood so far
// would show one preset before the scan instead of none.
TEST_F (PresetScanTest, AnUnusableCacheMeansAFullScan)
{
    preset ("A.crv", 1.0f);

    // Caches beyond any of ours: JUCE's reader spent seconds to minutes on
    // them (its objects are built in time quadratic in their member count),
    // start-up meanwhile showing one preset.
    const auto build = [] (const juce::String& head, int count, const juce::String& part, const juce::String& tail)
    {
        juce::MemoryOutputStream text;
        text << head;
        for (int i = 0; i < count; ++i)
            text << (i > 0 ? ", " : "") << part.replace ("#", juce::String (i));
        text << tail;
        return text.toString();
    };

    const auto good = juce::String ("\"{\\\"path\\\": \\\"A.crv\\\"}\"");
    // The long ones have too many top-level members, too many list entries or too large a record.
    // A single record of 65 members, or one of 65537 characters, is enough to have the valid
    // record beside it refused as well.
    const juce::StringArray texts {
        "", "not json", "{\"root_hash\": \"x\", \"presets\": {}}", "[[[[[[[[[[", "{\"presets\": []}",
        build ("{\"presets\": [" + good + "], ", 100000, "\"k#\": 1", "}"),
        build ("{\"presets\": [" + good + ", ", 250001, "\"\"", "]}"),
        build ("{\"presets\": [" + good + ", \"{", 100000, "\\\"k#\\\": 1", "}\"]}"),
        build ("{\"presets\": [" + good + ", \"{", 65, "\\\"k#\\\": 1", "}\"]}"),
        "{\"presets\": [" + good + ", \"" + juce::String::repeatedString ("x", 65537) + "\"]}",
    };

    for (const auto& text : texts)
    {
        // Each round needs its cache examined from scratch, so no verified mark may be carried
        // over.
        presetTreeVerified = false;
        writeFile (root.getChildFile (".cache"), text);

        auto& store = open().store();
        EXPECT_TRUE (store.allPresets.empty()) << text.substring (0, 100);
        waitForScan (store);
        EXPECT_EQ (store.allPresets.size(), 1u) << text.substring (0, 100);
        // The newest store is the last in the list, as the earlier rounds' stores are still alive.
        EXPECT_EQ (listenerOf (instances.size() - 1).counts.size(), 1u) << text.substring (0, 100) << ": one completion notice, no skip";
    }
}

//==============================================================================
TEST_F (PresetScanTest, FavouritesAreReadAtStartAndPrunedOnlyWhereTheScanLooked)
{
    preset ("Kept/Here.crv", 1.0f);
    preset ("Drive/There.crv", 2.0f);
    preset ("Gone.crv", 3.0f);
    // The twins have the same gain and so the same state and hash: one favourite stands for both.
    preset ("Twin A.crv", 4.0f);
    preset ("Twin B.crv", 4.0f);

    std::map<juce::String, juce::String> hashes;

    {
        auto& store = open().store();
        waitForScan (store);

        // Twin B needs no entry of its own, which makes four hashes for five presets.
        for (const auto* path : { "Kept/Here.crv", "Drive/There.crv", "Gone.crv", "Twin A.crv" })
            hashes[path] = hashOf (store, path);
    }

    ASSERT_EQ (hashes.size(), 4u);
    juce::StringArray lines;

    for (const auto& [path, hash] : hashes)
        lines.add (hash);

    // Adds a hash no cache has heard of and an empty line. With the four hashes this makes the six
    // entries expected after opening.
    lines.add ("never-seen");
    lines.add ("");
    writeFile (root.getChildFile (".favorites"), lines.joinIntoString ("\r\n") + "\r\n");

    // The drive is unplugged, one preset deleted, and one of two presets
    // with the same state deleted.
    root.getChildFile ("Drive").moveFileTo (folder.child ("Unplugged"));
    root.getChildFile ("Gone.crv").deleteFile();
    root.getChildFile ("Twin A.crv").deleteFile();

    auto& store = open().store();
    EXPECT_EQ (store.favorites.size(), 6u) << "every line of the file, the empty one included";

    waitForScan (store);
    // Pruning changes the set, and listeners have to hear of it.
    EXPECT_GT (listenerOf (1).favoriteNotifications, 0);

    // The three outcomes rest on one rule: a favourite is removed only if the earlier list says
    // where its preset lay, that folder was read in this scan, and no other preset has the same
    // hash. If one of these is missing the favourite stays.
    auto favourite = [&store] (const juce::String& hash) { return store.favorites.count (hash) != 0; };
    EXPECT_TRUE (favourite (hashes["Kept/Here.crv"]));
    EXPECT_TRUE (favourite (hashes["Drive/There.crv"])) << "its folder was missing, not read";
    EXPECT_FALSE (favourite (hashes["Gone.crv"])) << "its folder was read and it is gone";
    EXPECT_TRUE (favourite (hashes["Twin A.crv"])) << "the same state lives on in Twin B";
    EXPECT_TRUE (favourite ("never-seen")) << "nothing says where it lay";

    // The file follows the set.
    juce::StringArray written;
    written.addLines (root.getChildFile (".favorites").loadFileAsString());
    written.removeEmptyStrings();
    // Left are the presets in Kept and Drive, the twin and the unknown line. Empty lines are
    // removed before counting, so the check says nothing about them.
    EXPECT_EQ (written.size(), 4);
    EXPECT_FALSE (written.contains (hashes["Gone.crv"]));

    // The bank comes back; a rescan finds it, and its favourite is there.
    folder.child ("Unplugged").moveFileTo (root.getChildFile ("Drive"));
    store.rescan();
    waitForScan (store);
    EXPECT_TRUE (favourite (hashes["Drive/There.crv"]));

    // Now it is deleted where the scan can see: the favourite goes.
    root.getChildFile ("Drive/There.crv").deleteFile();
    store.rescan();
    waitForScan (store);
    EXPECT_FALSE (favourite (hashes["Drive/There.crv"]));
}

//==============================================================================
TEST_F (PresetScanTest, DestroyingTheStoreMidScanStopsPromptlyAndDropsItsMessages)
{
    // Ten banks of 300 files, enough for a scan to be still running when the store is destroyed.
    for (int i = 0; i < 3000; ++i)
        preset ("Bank " + juce::String (i / 300) + "/P" + juce::String (i) + ".crv", (float) (i % 36));

    // The rounds stop the scan at different points, after at least 10, 20 and 30 presets found.
    // The count rises without the message loop running, so sleeping is enough here. After 20
    // seconds the wait gives up and the test goes on with whatever was found.
    for (int round = 0; round < 3; ++round)
    {
        auto processor = std::make_unique<TestProcessor> (root);
        auto& store = processor->store();

        // Let it get going, without delivering anything.
        const auto startWait = juce::Time::getMillisecondCounter();

        while (store.getNumPresetsFound() < 10 * (round + 1) && juce::Time::getMillisecondCounter() - startWait < 20000)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const auto before = std::chrono::steady_clock::now();
        // The local reference to the store is dangling from here on. This store was made outside
        // the fixture's list, so that its end can be timed.
        processor.reset();
        const auto took = std::chrono::steady_clock::now() - before;

        // A liveness guard, not a speed goal: a destructor that waited for
        // the whole scan, or hung, fails here.
        EXPECT_LT (took, std::chrono::seconds (5));

        // Queued scan messages must find nobody.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // A cache left by a stopped scan would list only part of the presets, and later rounds
        // would start from it.
        EXPECT_FALSE (root.getChildFile (".cache").exists()) << "a stopped scan completes nothing";
    }
}

//==============================================================================
TEST_F (PresetScanTest, AFactorySyncThatChangedFilesForcesAFullScan)
{
    preset ("Factory/Warm.crv", 1.0f, "Old");

    {
        auto& store = open().store();
        waitForScan (store);
        // The result is guarded by its mutex, so each look at it takes the lock. The inner block
        // releases it before the test goes on.
        const std::lock_guard<std::mutex> lock (store.syncResultMutex);
        EXPECT_EQ (store.syncResult.state, FactorySyncResult::skipped) << "no staging folder";
    }

    // A skipped sync does not count as done, so the next store tries again and finds the staging
    // folder made below.
    EXPECT_FALSE (factorySyncDone.load());

    // The factory content replaces the file under the same name, so the tree
    // hash alone would call the cache current; the tree is even marked
    // verified already.
    const auto staging = ProductFolders::getFactoryContentFolder ("Zestrel");
    writeFile (staging.getChildFile ("payload.json"),
               "{\"folder_name\": \"Zestrel\", \"payload_version\": \"7\", \"payload\": [{\"path\": \"Presets/Factory/Warm.crv\"}]}");
    // The same path and gain as the existing file, with another author, so only reading the file
    // again can show the change.
    writeFile (staging.getChildFile ("Presets/Factory/Warm.crv"), presetText (1.0f, "Factory"));
    presetTreeVerified = true;

    auto& store = open().store();
    EXPECT_EQ (byPath (store).at ("Factory/Warm.crv")->author, "Old") << "the cached list comes first";
    waitForScan (store);
    EXPECT_EQ (byPath (store).at ("Factory/Warm.crv")->author, "Factory");
    EXPECT_TRUE (factorySyncDone.load());

    {
        const std::lock_guard<std::mutex> lock (store.syncResultMutex);
        // Both facts matter: the sync ran to its end, and it changed something. The second is what
        // overrides the verified mark and forces the scan.
        EXPECT_EQ (store.syncResult.state, FactorySyncResult::synced);
        EXPECT_TRUE (store.syncResult.changed);
    }

    // Later instances in the process do not sync again.
    auto& later = open().store();
    waitForScan (later);
    const std::lock_guard<std::mutex> lock (later.syncResultMutex);
    EXPECT_EQ (later.syncResult.state, FactorySyncResult::idle);

    // Left behind, the folder could feed a sync in a later test, since SetUp clears the flag that
    // would prevent it.
    staging.deleteRecursively();
}

//==============================================================================
// The start-up reader of the cache takes a fast path for the shape the
// writer gives; whatever shape the file has, the list must be what a
// standard JSON reader (Python's) makes of it.
TEST_F (PresetScanTest, TheCacheMeansWhatAStandardJsonReaderSays)
{
    if (! presettest::pythonAvailable())
        GTEST_SKIP() << "python3 is not available";

    // Prints the root hash first and then a line for each usable record, skipping broken ones,
    // those that are no objects and paths with an empty, "." or ".." part. The fix step turns a
    // lone surrogate into the replacement character, as UTF-8 cannot hold one, and prints in hex
    // so that spaces or line breaks in a field cannot disturb the lines.
    const char* script =
        "import json, sys\n"
        "fix = lambda s: s.encode('utf-16', 'surrogatepass').decode('utf-16', 'replace').encode('utf-8').hex()\n"
        "c = json.loads(open(sys.argv[1], 'rb').read())\n"
        "out = []\n"
        "for s in c['presets']:\n"
        "    try:\n"
        "        r = json.loads(s)\n"
        "    except ValueError:\n"
        "        continue\n"
        "    if not isinstance(r, dict): continue\n"
        "    p = str(r.get('path', ''))\n"
        "    if not p or any(x in ('', '.', '..') for x in p.split('/')): continue\n"
        "    out.append(' '.join([fix(p), fix(str(r.get('author', ''))), fix(r.get('description', '')), fix(r.get('hash', '')),\n"
        "                         str(bool(r.get('_legacy_', False))), str(len(r.get('tags', [])))]))\n"
        "print(fix(str(c.get('root_hash', ''))))\n"
        "print('\\n'.join(out))\n";

    // The counterpart to fix in the script. The group size of 0 leaves out the spaces between
    // bytes, which Python's hex() does not write either.
    auto hexOfText = [] (const juce::String& text)
    {
        return juce::String::toHexString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), 0);
    };

    // The texts pass through three readers, so escapes are stacked: four backslashes before u00c9
    // here are two in the file and one in the record, where the escape finally becomes the letter.
    // The first cache also has a repeated member, whose last value counts, and a number as author.
    const juce::StringArray caches {
        // Pretty-printed, members in another order, unknown members of every
        // kind, escapes of all sorts.
        "{\n\t\"other\": {\"a\": [1, -2.5e3, true, null, {\"b\": \"}\"}]},\n  \"presets\" : [\n"
        "  \"{\\\"hash\\\": \\\"h1\\\", \\\"extra\\\": [[], {}], \\\"path\\\": \\\"Bank/\\\\u00c9t\\\\u00e9.crv\\\", \\\"author\\\": \\\"A\\\\\\\"b\\\\\\\\c\\\\/d\\\\n\\\"}\",\n"
        "  \"{\\\"path\\\": \\\"Emoji \\\\ud83d\\\\ude00.crv\\\", \\\"description\\\": \\\"half \\\\ud800 done\\\", \\\"tags\\\": [\\\"x\\\", \\\"y\\\"], \\\"_legacy_\\\": true}\",\n"
        "  \"{\\\"path\\\": \\\"Twice.crv\\\", \\\"author\\\": \\\"first\\\", \\\"author\\\": \\\"second\\\"}\",\n"
        "  \"{\\\"path\\\": \\\"Number.crv\\\", \\\"author\\\": 5, \\\"tags\\\": [\\\"t\\\", 7]}\",\n"
        "  \"{\\\"path\\\": \\\"a/./b.crv\\\"}\", \"{\\\"path\\\": \\\"a//b.crv\\\"}\", \"[1]\", \"{broken\"\n"
        "  ], \"root_hash\": \"r\\u00e9\"}",
        // A byte-order mark in front.
        juce::String::fromUTF8 ("\xef\xbb\xbf") + "{\"root_hash\": \"bom\", \"presets\": [\"{\\\"path\\\": \\\"B.crv\\\", \\\"author\\\": \\\"Bo\\\"}\"]}",
        // What the writer itself writes.
        "{\"root_hash\": \"x\", \"presets\": [\"{\\\"path\\\": \\\"W.crv\\\", \\\"plugin_id\\\": \\\"zstl\\\", \\\"author\\\": \\\"\\\\u00fc\\\", "
        "\\\"author_url\\\": \\\"\\\", \\\"category\\\": \\\"\\\", \\\"subcategory\\\": \\\"\\\", \\\"tags\\\": [], \\\"description\\\": \\\"\\\", "
        "\\\"hash\\\": \\\"h\\\", \\\"_legacy_\\\": false}\"]}",
    };

    // Root hash plus the records that name a plain path below the root.
    const int expectedLines[] = { 5, 2, 2 };

    for (int i = 0; i < caches.size(); ++i)
    {
        const auto& cacheText = caches[i];
        const auto cacheFile = root.getChildFile (".cache");
        // Written as raw bytes, so that the byte-order mark and the line breaks reach the reader
        // exactly as given.
        ASSERT_TRUE (cacheFile.replaceWithData (cacheText.toRawUTF8(), cacheText.getNumBytesAsUTF8()));

        const auto result = presettest::run ({ "python3", "-c", script, cacheFile.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0u) << result.output;

        juce::StringArray expected;
        expected.addLines (result.output.trim());
        // Guards the reference itself. The first cache has eight entries, of which four are
        // dropped: two for their paths, one that is a list and one that is broken. Four records
        // and the root hash make five lines.
        EXPECT_EQ (expected.size(), expectedLines[i]) << result.output;

        // The list and the hash are taken before any message is pumped, so they show what was read
        // from the cache and not what the scan found.
        auto& store = open().store();
        juce::StringArray actual;

        // The store's own cache, written now, carries the tree hash it read.
        store.writeCache();
        actual.add (hexOfText (cachedRootHash()));

        for (const auto& p : store.allPresets)
            actual.add (hexOfText (p->file.getRelativePathFrom (root)) + " " + hexOfText (p->author) + " " + hexOfText (p->description) + " "
                        + hexOfText (p->hash) + " " + (p->isLegacy ? "True" : "False") + " " + juce::String (p->tags.size()));

        EXPECT_EQ (actual.joinIntoString ("\n"), expected.joinIntoString ("\n")) << cacheText;
        // The scan writes the cache file when it completes, so it has to be over before the next
        // round puts its own text there.
        waitForScan (store);
    }
}

//==============================================================================
#if ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)
// The host must survive a process that cannot start another thread: the
// store then works without a scan, with its slots reset and its parameter
// listener in place. A forked child runs the case with its address space
// capped just above what it uses, so that no thread stack fits.
TEST_F (PresetScanTest, NoThreadForTheScanLeavesAWorkingStoreWithoutAScan)
{
    // In this style the child is forked and goes straight into the statement, so it has the
    // fixture's root and files just as they are here.
    GTEST_FLAG_SET (death_test_style, "fast");
    preset ("A.crv", 1.0f);

    // Runs in the child only. Each check that fails ends it with a code of its own, which tells
    // the parent's report where it stopped, as the child makes no assertions.
    auto runWithoutThreads = [this]
    {
        long usedKilobytes = 0;
        juce::StringArray status;
        status.addLines (juce::File ("/proc/self/status").loadFileAsString());

        // The line has the form "VmSize: 200000 kB". The number is read up to the unit and counts
        // kilobytes.
        for (const auto& line : status)
            if (line.startsWith ("VmSize:"))
                usedKilobytes = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        if (usedKilobytes <= 0)
            std::_Exit (3);

        // Leaves 3 MB above the current use for ordinary allocations. For 200000 kB in use the cap
        // is (200000 + 3072) * 1024 = 207945728 bytes. The usual thread stack of 8 MB does not fit
        // into that.
        const rlim_t cap = (rlim_t) (usedKilobytes + 3 * 1024) * 1024;
        const rlimit limit { cap, cap };

        if (setrlimit (RLIMIT_AS, &limit) != 0)
            std::_Exit (4);

        // The C library keeps the stacks of finished threads for reuse, and
        // a thread on such a stack needs no new memory. Parked threads use
        // them up until no thread can start at all; they are never woken,
        // the child ends with _Exit.
        static std::mutex parkingLock;
        // The predicate stays false, so a spurious wake-up does not release a thread either.
        // Waiting gives up the lock, which lets the next thread park as well.
        static std::condition_variable neverSignalled;
        std::vector<std::thread> parked;

        for (;;)
        {
            try
            {
                parked.emplace_back ([]
                {
                    std::unique_lock<std::mutex> lock (parkingLock);
                    neverSignalled.wait (lock, [] { return false; });
                });
            }
            catch (const std::system_error&)
            {
                // This is the wanted outcome: std::thread reports with this exception that no
                // thread could be started.
                break;
            }

            if (parked.size() > 64)
                std::_Exit (5); // the cap does not hold
        }

        // From here on no thread can be started, so building the store must cope with the failure
        // by itself. An exception escaping from it would end the child with none of the codes
        // above.
        TestProcessor processor (root);
        auto& store = processor.store();

        if (store.isScanning())
            std::_Exit (6);

        if (! store.areSlotsEqual())
            std::_Exit (7);

        auto* gain = processor.findParameter ("gainDB");
        // Read before the change, as the value that slot B is expected to bring back.
        const auto startValue = gain->getValue();
        gain->setValueNotifyingHost (0.9f);

        // The flag is set only if the store's parameter listener was attached although the scan
        // could not start.
        if (! store.modified.load())
            std::_Exit (8); // the store does not hear the processor

        // The slots were reset: B gives the start-up state back.
        store.selectSlot (1);

        // A small tolerance, since the value has been through a saved state and back.
        if (std::abs (gain->getValue() - startValue) > 1.0e-6f)
            std::_Exit (10);

        // Asking for a scan again must fail just as quietly and must not leave the store marked as
        // scanning.
        store.rescan();

        if (store.isScanning())
            std::_Exit (9);

        // Ends the child without running destructors. Destroying the parked threads while they are
        // still joinable would terminate the process and hide the good result.
        std::_Exit (0);
    };

    // Only exit code 0 passes, and the empty pattern accepts whatever the child prints.
    EXPECT_EXIT (runWithoutThreads(), ::testing::ExitedWithCode (0), "");
}
#endif
