// A preset folder as hostile as a shared or damaged one can be: presets
// damaged by a seeded generator (see support/HostileJson.h), a 100 MB file,
// named pipes where presets, index files, artwork and the default preset
// should be, and links leading outside the folder or round in a loop. The
// store starts, scans to the end, lists the good presets, reads and changes
// nothing outside its folder, and goes away again, all without waiting for
// ever. For a long run set ZESTREL_FUZZ_SECONDS (and ZESTREL_FUZZ_SEED).

#include "PresetStoreFixture.h"
#include "PresetStoreTest.h"
#include "support/HostileJson.h"
#include "support/TempFolder.h"

#include "platform/Watchdog.h"
#include "presets/CorvellPresetManager.h"
#include "presets/FactorySync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using presettest::pumpUntil;
using testsupport::writeFile;

namespace
{
juce::String presetText (float gain, const juce::String& author)
{
    return "{\"preset_version\": \"1.0.0\", \"processor_state\": {\"plugin_id\": \"zstl\", \"gainDB\": " + juce::String (gain)
           + "}, \"creator\": {\"author\": \"" + author + "\", \"author_url\": \"example.com/" + author
           + "\", \"category\": \"bass\", \"subcategory\": \"sub\", \"tags\": [\"warm\", \"wide\"], \"description\": \"d\"}}";
}

void makePipe (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0) << file.getFullPathName();
}

void makeLink (const juce::File& link, const juce::String& target)
{
    link.getParentDirectory().createDirectory();
    ASSERT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
}

// Every entry below the folder (links not followed) with what could show a
// change: kind, size, modification time and, for files, the content.
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::String> entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        struct stat info {};
        const auto path = entry.getFile().getFullPathName();
        ::lstat (path.toRawUTF8(), &info);

        auto description = juce::String ((int) (info.st_mode & S_IFMT)) + " " + juce::String ((juce::int64) info.st_size) + " "
                           + juce::String ((juce::int64) info.st_mtim.tv_sec) + "." + juce::String ((juce::int64) info.st_mtim.tv_nsec);

        if (S_ISREG (info.st_mode))
            description << " " << entry.getFile().loadFileAsString();

        entries[path] = description;
    }

    return entries;
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    char real[PATH_MAX], base[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), real) != nullptr
        && ::realpath (folder.getFullPathName().toRawUTF8(), base) != nullptr
        && juce::String (real).startsWith (juce::String (base) + "/");
}

// Runs the step; a step that has not ended after the time is stuck for ever
// (a pipe opened the blocking way): the test executable ends as failed.
template <typename Step>
void withinTime (const char* what, int milliseconds, Step&& step)
{
    const Watchdog watchdog (milliseconds, [what]
    {
        std::fprintf (stderr, "stuck: %s\n", what);
        std::_Exit (1);
    });

    step();
}
} // namespace

TEST (PresetFolderHostile, TheScanEndsListsTheGoodPresetsAndTouchesNothingOutside)
{
    const auto budget = testsupport::FuzzBudget::fromEnvironment (1);
    const auto start = juce::Time::getMillisecondCounter();

    for (int round = 0; budget.more (round, start); ++round)
    {
        presetTreeVerified = false;
        factorySyncDone = false;

        testsupport::TempFolder folder;
        const auto root = folder.child ("Presets");
        const auto outside = folder.child ("Outside");

        // The good presets.
        const std::set<juce::String> good { "Good A.crv", "Bank/Good B.crv", "Bank/Deep/Good C.CRV" };
        float gain = 1.0f;

        for (const auto& path : good)
            writeFile (root.getChildFile (path), presetText (gain++, "Good"));

        // Damaged presets, in the root and in a bank.
        testsupport::HostileJson generator (budget.seed + (std::uint64_t) round, presetText (5.0f, "Hostile"));

        for (int i = 0; i < 80; ++i)
        {
            const auto hostile = generator.next();
            auto file = root.getChildFile ((i % 2 == 0 ? "Hostile/" : "") + juce::String ("h") + juce::String (i) + (i % 3 == 0 ? ".wick" : ".crv"));
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithData (hostile.bytes.getData(), hostile.bytes.getSize()) || hostile.bytes.isEmpty());
        }

        // 100 MB that take no disk: a sparse file.
        {
            const int fd = ::open (root.getChildFile ("Big.crv").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::ftruncate (fd, (off_t) 100 << 20), 0);
            ::close (fd);
        }

        // Named pipes where presets and the store's own files should be.
        for (const char* path : { "Pipe.crv", "Bank/Pipe.wick", ".cache", ".favorites", ".featured", ".default/default.crv",
                                  "Bank/artwork.png", "Bank/artwork.jpg", "sync.log" })
            makePipe (root.getChildFile (path));

        // Outside the folder: a good preset and a pipe, reached only through
        // links.
        writeFile (outside.getChildFile ("Secret.crv"), presetText (9.0f, "Outside"));
        writeFile (outside.getChildFile ("Sub/Secret Too.crv"), presetText (9.5f, "Outside"));
        makePipe (outside.getChildFile ("Pipe.crv"));
        makeLink (root.getChildFile ("ToOutside"), outside.getFullPathName());
        makeLink (root.getChildFile ("Bank/Secret Link.crv"), outside.getChildFile ("Secret.crv").getFullPathName());
        makeLink (root.getChildFile ("Outside Pipe.crv"), outside.getChildFile ("Pipe.crv").getFullPathName());
        makeLink (root.getChildFile ("Loop"), root.getFullPathName());
        makeLink (root.getChildFile ("Bank/Up"), "..");
        makeLink (root.getChildFile ("Dangling.crv"), folder.child ("nothing.crv").getFullPathName());

        // A link inside that stays inside is followed.
        makeLink (root.getChildFile ("Alias"), root.getChildFile ("Bank").getFullPathName());

        const auto outsideBefore = snapshot (outside);

        std::unique_ptr<presettest::StoreHost> processor;
        withinTime ("opening the store", 20000, [&] { processor = std::make_unique<presettest::StoreHost> (root); });

        auto& store = processor->store();
        ASSERT_TRUE (pumpUntil ([&] { return ! store.isScanning(); }, 60000)) << "the scan never ended";
        ASSERT_TRUE (presettest::settle());

        std::set<juce::String> listed;

        for (const auto& preset : store.allPresets)
        {
            const auto path = preset->file.getRelativePathFrom (root);
            EXPECT_TRUE (isInside (preset->file, root)) << path;
            EXPECT_NE (preset->author, "Outside") << path;
            listed.insert (path);
        }

        for (const auto& path : good)
        {
            EXPECT_EQ (listed.count (path), 1u) << path;
            EXPECT_EQ (listed.count ("Alias/" + path.fromFirstOccurrenceOf ("Bank/", false, false)), path.startsWith ("Bank/") ? 1u : 0u) << path;
        }

        for (const char* path : { "Big.crv", "Pipe.crv", "Bank/Pipe.wick", "Bank/Secret Link.crv", "Outside Pipe.crv", "Dangling.crv" })
            EXPECT_EQ (listed.count (path), 0u) << path;

        // A rescan over the same folder ends too, and the store goes away
        // without waiting on anything.
        store.rescan();
        ASSERT_TRUE (pumpUntil ([&] { return ! store.isScanning(); }, 60000)) << "the rescan never ended";
        withinTime ("closing the store", 20000, [&] { processor.reset(); });

        EXPECT_EQ (snapshot (outside), outsideBefore) << "something outside the preset folder changed";
    }
}
