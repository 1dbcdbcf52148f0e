/*
 * Fills a preset store with small or random lists of records and checks everything the store
 * derives from them: banks, favourites, filter results, option counts, sort orders and the groups
 * of the menu. Most cases run the same path: install() hands over a list, setFilters() or a toggle
 * changes the state, and the resulting lists are flattened to one string and compared. Filters and
 * favourites are shared with other threads and guarded by the processor's stateLock. The
 * listener's events are compared as an exact sequence, so resetEvents() has to run before the call
 * under test. For random libraries the expected answer comes from Reference, a slow and direct
 * second implementation of the filter rules.
 */
#include "PresetStoreFixture.h"
#include "PresetStoreTest.h"

#include "platform/BoundedJson.h"
#include "presets/PresetFavorites.h"
#include "support/AllocationCounter.h"
#include "support/TempFolder.h"
#include "presets/CorvellPresetManager.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

using presettest::settle;

namespace
{
using TestProcessor = presettest::StoreHost;

using PresetList = CorvellPresetManager::PresetList;

// One row of a test library. The order of the fields is the order inside the braces of the
// install() calls, so a new field belongs at the end with a default, as the last two have;
// otherwise the existing rows shift.
struct PresetEntry
{
    juce::String path; // relative to the root
    juce::String category;
    juce::String author;
    juce::StringArray tags;
    // May be left empty; make() then derives a hash from the path, so that two rows do not become
    // one favourite by accident.
    juce::String hash;
    juce::String subcategory = {};
    juce::String description = {};
};

// Flattens a list to text such as "A,B,C", so that one comparison covers content, order and
// length. Folder and extension are dropped, which makes presets of the same name in different
// banks look alike; an empty list gives an empty string.
juce::String names (const PresetList& list)
{
    juce::StringArray result;

    for (const auto& preset : list)
        result.add (preset->file.getFileNameWithoutExtension());

    return result.joinIntoString (",");
}

// Adds to the store fixture the steps the tests below share: making records, writing real files,
// changing filters under the lock and starting from a clean event list.
class PresetBrowseTest : public presettest::PresetStoreTest<TestProcessor>
{
protected:
    // A record only: the file need not exist for browsing.
    std::shared_ptr<Preset> make (const PresetEntry& entry)
    {
        // A row for "A.crv" without a hash gets "h-A.crv". Rows that give the same hash on purpose
        // stand for files with the same state.
        return std::make_shared<Preset> (root.getChildFile (entry.path), "zstl", entry.author, juce::URL(), entry.category,
                                         entry.subcategory, entry.tags, entry.description,
                                         entry.hash.isNotEmpty() ? entry.hash : juce::String ("h-") + entry.path, false, false);
    }

    // Replaces the whole installed list. The returned list has the order of the entries, so a test
    // can name the expected preset by its index and compare pointers.
    PresetList install (std::initializer_list<PresetEntry> entries)
    {
        PresetList list;

        for (const auto& entry : entries)
            list.push_back (make (entry));

        store().setPresets (list);
        return list;
    }

    // A real file holding the live state with the given gain.
    std::shared_ptr<Preset> writePreset (const juce::String& relativePath, float gain)
    {
        // Apart from the gain, the file holds whatever the processor holds at this moment, so a
        // test has to set up the live values before it calls this.
        auto state = processor->getProcessorState();
        // The gain goes into the captured state and not to the live parameter; a test may write a
        // file with 20 dB and still find its own gain in the processor.
        state.getDynamicObject()->setProperty ("gainDB", gain);
        const auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        std::shared_ptr<Preset> preset = Preset::create (file, "zstl", {}, juce::URL(), {}, {}, {}, {},
                                                         state, *store().presetHasher, false);
        // An EXPECT and not an ASSERT, because a failing ASSERT returns without a value and cannot
        // be used in a function that returns the preset.
        EXPECT_TRUE (preset->save (state, juce::var()));
        return preset;
    }

    // Changes the filters in two steps: the assignment alone leaves the derived lists as they
    // were, and applyFilters() then rebuilds them.
    void setFilters (const CorvellPresetManager::Filters& filters)
    {
        {
            // The inner block ends before the rebuild, so that applyFilters() takes what locks it
            // needs itself and is not entered with this one held.
            const juce::ScopedLock lock (processor->stateLock);
            store().filters = filters;
        }

        store().applyFilters();
    }

    // Finds a bank by its exact spelling, so "User" and "user" are different answers. A name
    // without a bank gives a null pointer, which callers have to rule out before they read a
    // field.
    std::shared_ptr<CorvellPresetManager::Bank> bank (const juce::String& name)
    {
        for (const auto& b : store().banks)
            if (b->name == name)
                return b;

        return {};
    }

    // Starts a new stretch of events. Messages still queued from earlier calls have to arrive
    // before the list is cleared, or they would turn up in the next comparison.
    void resetEvents()
    {
        // A failure here leaves this helper but not the calling test, and the old events then stay
        // in the list.
        ASSERT_TRUE (settle());
        listener.events.clear();
    }
};

// A single colour is enough to tell two pictures apart by one pixel, even after JPEG has changed
// the values a little.
juce::Image solidImage (int size, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, size, size, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Takes the array by reference so that its length is known at compile time; a plain pointer would
// end at the first zero byte inside the data.
template <size_t size>
void writeBytes (const juce::File& file, const char (&bytes)[size])
{
    file.getParentDirectory().createDirectory();
    // The compiler adds a closing zero to a string literal, and it must not reach the file:
    // "ab\0c" has a size of 5 and is written as 4 bytes.
    file.replaceWithData (bytes, size - 1);
}

void writeImage (const juce::File& file, const juce::Image& image, juce::ImageFileFormat& format)
{
    file.getParentDirectory().createDirectory();
    // A JUCE file stream opens an existing file at its end, so without the deletion a second
    // picture would be appended to the first.
    file.deleteFile();
    // The stream is flushed and closed when the function returns, which makes the file complete
    // before the store looks at it.
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (format.writeImageToStream (image, stream));
}
} // namespace

//==============================================================================
// Installing a list, banks and artwork.

TEST_F (PresetBrowseTest, AnEmptyListLeavesTheTwoStandingBanks)
{
    resetEvents();
    store().setPresets ({});

    ASSERT_EQ (store().banks.size(), 2u);

    for (const char* name : { "Factory", "User" })
    {
        auto b = bank (name);
        ASSERT_NE (b, nullptr) << name;
        EXPECT_EQ (b->presetCount, 0);
        EXPECT_FALSE (b->artwork.isValid());
    }

    // Read without settle(), so the notifications of a call on the message thread must have been
    // made by the time setPresets() returns. The text fixes both order and number, including the
    // second "filtered".
    EXPECT_EQ (listener.joined(), "banks,favorites,featured,filtered,filtered");
    EXPECT_TRUE (store().filteredPresets.empty());
    EXPECT_TRUE (store().menuAllPresets.empty());
    EXPECT_TRUE (store().menuFavoritePresets.empty());
    EXPECT_TRUE (store().menuFilteredPresets.empty());
    EXPECT_TRUE (store().menuUserPresets.empty());
    EXPECT_TRUE (store().categoryGroups.empty());
    EXPECT_TRUE (store().bankTrees.empty());
    EXPECT_TRUE (store().authorTrees.empty());
}

TEST_F (PresetBrowseTest, BanksCountPresetsByFirstFolderWithCaseKeptApart)
{
    install ({ { "Root One.crv", "", "", {}, "" },
               { "Factory/Bass/Deep.crv", "", "", {}, "" },
               { "Factory/Glue.crv", "", "", {}, "" },
               { "User/Mine.crv", "", "", {}, "" },
               { "user/Other.crv", "", "", {}, "" },
               { "no bank/Odd.crv", "", "", {}, "" } });

    // "Root One.crv" has no folder and is counted under "no bank", where it meets the file of a
    // real folder with that name: 1 + 1 = 2. Comparing the number of banks as well rules out extra
    // ones.
    const std::map<juce::String, int> expected { { "Factory", 2 }, { "User", 1 }, { "user", 1 }, { "no bank", 2 } };
    ASSERT_EQ (store().banks.size(), expected.size());

    for (const auto& [name, count] : expected)
    {
        auto b = bank (name);
        ASSERT_NE (b, nullptr) << name;
        EXPECT_EQ (b->presetCount, count) << name;
    }

    // The bank of a file is its first folder, so "Factory/Bass/Deep.crv" gives "Factory" and not
    // "Bass". For a file in the root the answer is empty; "no bank" is the name of the group and
    // not of the file's folder.
    EXPECT_EQ (store().getBankName (root.getChildFile ("Factory/Bass/Deep.crv")), "Factory");
    EXPECT_EQ (store().getBankName (root.getChildFile ("Root One.crv")), "");
}

TEST_F (PresetBrowseTest, ArtworkPrefersPngFallsBackToJpegAndSkipsWhatCannotBeRead)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    // Both pictures: the PNG wins.
    writeImage (root.getChildFile ("Both/artwork.png"), solidImage (8, juce::Colours::red), png);
    writeImage (root.getChildFile ("Both/artwork.jpg"), solidImage (8, juce::Colours::blue), jpeg);
    // A damaged PNG beside a good JPEG: the JPEG.
    writeBytes (root.getChildFile ("Damaged/artwork.png"), "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x08\0\0\0\x08 but not really");
    writeImage (root.getChildFile ("Damaged/artwork.jpg"), solidImage (8, juce::Colours::blue), jpeg);
    // A PNG that claims to be enormous is never decoded.
    {
        juce::MemoryOutputStream pngBytes;
        png.writeImageToStream (solidImage (4, juce::Colours::green), pngBytes);
        // A copy of the encoded picture, so that single bytes can be changed before it is written.
        juce::MemoryBlock bytes = pngBytes.getMemoryBlock();
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        // PNG stores the width with the highest byte first: 0x000186a0 is 65536 + 34464 = 100000.
        data[16] = 0x00; data[17] = 0x01; data[18] = 0x86; data[19] = 0xa0; // width 100000
        root.getChildFile ("Huge").createDirectory();
        root.getChildFile ("Huge/artwork.png").replaceWithData (bytes.getData(), bytes.getSize());
    }
    // A folder where the picture belongs, and a damaged JPEG alone.
    root.getChildFile ("Folder/artwork.png").createDirectory();
    writeBytes (root.getChildFile ("BadJpeg/artwork.jpg"), "\xff\xd8\xff\xc0\0\x11\x08\0\x08\0\x08 nope");
    // "Factory" and any spelling of "User" never show artwork.
    writeImage (root.getChildFile ("Factory/artwork.png"), solidImage (8, juce::Colours::red), png);
    writeImage (root.getChildFile ("USER/artwork.png"), solidImage (8, juce::Colours::red), png);
    // Presets in the root form "no bank", whose artwork lives in a folder of
    // that name.
    writeImage (root.getChildFile ("no bank/artwork.png"), solidImage (8, juce::Colours::red), png);

    install ({ { "Both/a.crv", "", "", {}, "" }, { "Damaged/a.crv", "", "", {}, "" }, { "Huge/a.crv", "", "", {}, "" },
               { "Folder/a.crv", "", "", {}, "" }, { "BadJpeg/a.crv", "", "", {}, "" }, { "Factory/a.crv", "", "", {}, "" },
               { "USER/a.crv", "", "", {}, "" }, { "root.crv", "", "", {}, "" } });

    // Looks at the middle of an 8 by 8 picture. The checks ask for more than 200 and not for 255,
    // which leaves room for the loss of JPEG.
    auto pixel = [this] (const char* name) { return bank (name)->artwork.getPixelAt (4, 4); };

    ASSERT_TRUE (bank ("Both")->artwork.isValid());
    EXPECT_GT (pixel ("Both").getRed(), 200);
    ASSERT_TRUE (bank ("Damaged")->artwork.isValid());
    EXPECT_GT (pixel ("Damaged").getBlue(), 200);
    EXPECT_FALSE (bank ("Huge")->artwork.isValid());
    EXPECT_FALSE (bank ("Folder")->artwork.isValid());
    EXPECT_FALSE (bank ("BadJpeg")->artwork.isValid());
    EXPECT_FALSE (bank ("Factory")->artwork.isValid());
    EXPECT_FALSE (bank ("USER")->artwork.isValid());
    // "USER" is a bank of its own beside the standing "User", which stays at 0. The two share only
    // the rule that no artwork is shown.
    EXPECT_EQ (bank ("USER")->presetCount, 1);
    EXPECT_EQ (bank ("User")->presetCount, 0);
    EXPECT_TRUE (bank ("no bank")->artwork.isValid());
}

TEST_F (PresetBrowseTest, InstallingAListReappliesTheCurrentFile)
{
    auto original = writePreset ("Bank/Punch.crv", 12.0f);
    store().loadPreset (original, false, true);
    // Moves the live gain away from the 12 dB of the file, so that it is visible later whether the
    // preset was applied again: 3 means left alone, 12 means applied.
    processor->setReal ("gainDB", 3.0f);
    ASSERT_TRUE (settle());
    ASSERT_TRUE (store().modified.load());

    // A list without the file keeps the current preset and the live values.
    store().setPresets ({ writePreset ("Bank/Other.crv", 20.0f) });
    // The current preset survives although the new list does not contain it. The gain is compared
    // with a tolerance because it passes through floating-point conversions.
    EXPECT_EQ (store().currentPreset, original);
    EXPECT_NEAR (processor->real ("gainDB"), 3.0f, 1e-3f);
    EXPECT_TRUE (store().modified.load());

    // A new record of the same file (the path spelled in another case) is
    // made current and applied again, which drops the unsaved change.
    auto again = std::make_shared<Preset> (root.getChildFile ("bank/punch.crv"), "zstl", "", juce::URL(), "", "", juce::StringArray(), "", original->hash, false, false);
    // A second object for the same file, so that comparing pointers shows whether the store took
    // the new record or kept the old one.
    auto sameFile = std::make_shared<Preset> (original->file, "zstl", "", juce::URL(), "", "", juce::StringArray(), "", original->hash, false, false);
    resetEvents();
    store().setPresets ({ sameFile });

    EXPECT_EQ (store().currentPreset, sameFile);
    EXPECT_NEAR (processor->real ("gainDB"), 12.0f, 1e-3f);
    EXPECT_FALSE (store().modified.load());
    // The current preset is applied first and reported with its own three events; the part from
    // "banks" on is the same sequence that an empty list produces.
    EXPECT_EQ (listener.joined(), "current,modified,slots,banks,favorites,featured,filtered,filtered");

    // Paths are matched ignoring case.
    store().setPresets ({ again });
    EXPECT_EQ (store().currentPreset, again);
}

TEST_F (PresetBrowseTest, FeaturedAuthorsAreReadLowerCasedWithEmptyLinesSkipped)
{
    root.getChildFile (".featured").replaceWithText ("Mixed Case  Name\r\n\r\nSECOND\rthird\n");
    install ({});

    // The empty line gives no entry, "SECOND" is folded to "second", and the two spaces inside the
    // first name are kept.
    EXPECT_EQ (store().featuredAuthors, (std::unordered_set<juce::String> { "mixed case  name", "second", "third" }));

    // Damage reads as no file at all.
    root.getChildFile (".featured").deleteFile();
    // A folder now stands where the file is expected, so there is an entry of that name but no
    // text to read.
    root.getChildFile (".featured").createDirectory();
    install ({});
    EXPECT_TRUE (store().featuredAuthors.empty());

    // The folder from the step before has to go before a stream can create a file under the same
    // name.
    root.getChildFile (".featured").deleteRecursively();
    {
        juce::FileOutputStream out (root.getChildFile (".featured"));
        // 17 << 20 is 17 MiB, or 17825792 bytes. The whole file would be a single long name, and
        // the expected result is that none of it is taken.
        juce::MemoryBlock big ((size_t) (17 << 20), false);
        memset (big.getData(), 'a', big.getSize());
        out.write (big.getData(), big.getSize());
    }
    install ({});
    EXPECT_TRUE (store().featuredAuthors.empty());
}

//==============================================================================
// Favourites.

TEST_F (PresetBrowseTest, TogglingAFavouriteFollowsTheHashAndRebuildsTheMenu)
{
    install ({ { "A.crv", "", "", {}, "same" }, { "B.crv", "", "", {}, "same" }, { "C.crv", "", "", {}, "other" } });
    ASSERT_EQ (names (store().menuAllPresets), "A,B,C");
    // Kept for comparison: a toggle rebuilds the menu lists at once but must leave this order
    // untouched.
    const auto libraryOrder = names (store().filteredPresets);
    resetEvents();

    store().toggleFavorite ("other");
    EXPECT_EQ (listener.joined(), "favorites");
    // The favourite "C" moves to the front, and the others follow in name order.
    EXPECT_EQ (names (store().menuAllPresets), "C,A,B");
    EXPECT_EQ (names (store().menuFavoritePresets), "C");
    EXPECT_EQ (names (store().filteredPresets), libraryOrder) << "the library order changes only when sorted again";

    // Two files with one state are one favourite.
    store().toggleFavorite ("same");
    // One toggle of "same" marks both A and B, because favourites are kept by hash and not by
    // file.
    EXPECT_EQ (names (store().menuFavoritePresets), "A,B,C");

    store().toggleFavorite ("same");
    store().toggleFavorite ("other");
    EXPECT_TRUE (store().favorites.empty());
    // Four toggles since the reset, four events: adding and removing are reported alike.
    EXPECT_EQ (listener.joined(), "favorites,favorites,favorites,favorites");
}

TEST_F (PresetBrowseTest, AddingAFavouriteKeepsOneThatIsThere)
{
    install ({ { "A.crv", "", "", {}, "a" }, { "B.crv", "", "", {}, "b" } });
    store().toggleFavorite ("a");
    resetEvents();

    // Adding twice keeps it (toggling would drop it); each new hash is told.
    store().addFavoriteHash ("a");
    store().addFavoriteHash ("b");
    store().addFavoriteHash ("b");
    store().addFavoriteHash ("");

    EXPECT_TRUE (store().isFavorite ("a"));
    EXPECT_TRUE (store().isFavorite ("b"));
    EXPECT_EQ (store().favorites.size(), 2u);
    // Of the four calls only the first one for "b" changes the set. "a" is already there, the
    // second "b" is a repeat, and the empty hash is not taken, which is why the size is 2.
    EXPECT_EQ (listener.joined(), "favorites");
}

// The file is built in one pass into a buffer of its final size. Grown line
// by line as a juce::String, which copies itself on every append, a list
// of 200,000 favourites kept the message thread busy for 30 s: one
// allocation per line gives that away.
TEST (PresetFavoritesFile, ALongListIsWrittenInOnePass)
{
    testsupport::TempFolder folder;
    PresetFavorites::HashSet favourites;

    // The factor gives a different number for each i, so the set really holds 200000 hashes. Each
    // is padded to 64 characters, which gives the lines a fixed length.
    for (int i = 0; i < 200000; ++i)
        favourites.insert (juce::String::toHexString ((juce::int64) i * 7919).paddedLeft ('0', 64));

    std::size_t allocations = 0;
    {
        // Lives in its own block around the write alone, so that building the set before and
        // reading the file after are not counted. The result is copied out before the counter
        // goes.
        testsupport::AllocationCounter counter;
        PresetFavorites::write (folder.get(), favourites);
        allocations = counter.count();
    }

    // One allocation per line would be at least 200000, ten times the limit; the remaining room is
    // for buffers and file handling.
    EXPECT_LT (allocations, 20000u);
    // 64 characters plus CR and LF make 66 bytes per line, so 13200000 bytes in all.
    EXPECT_EQ (folder.child (PresetFavorites::fileName).getSize(), (juce::int64) 200000 * 66);
    EXPECT_EQ (PresetFavorites::read (folder.get()), favourites);
}

TEST_F (PresetBrowseTest, FavouritesFileRoundTripsWithCrLf)
{
    {
        const juce::ScopedLock lock (processor->stateLock);
        store().favorites = { "aa11", "bb22" };
    }

    store().writeFavorites();
    const auto file = root.getChildFile (".favorites");
    // The set has no order of its own, yet the exact text is compared, so the order of the lines
    // is fixed by this check as well.
    EXPECT_EQ (file.loadFileAsString(), "aa11\r\nbb22\r\n");

    {
        const juce::ScopedLock lock (processor->stateLock);
        store().favorites.clear();
    }

    store().writeFavorites();
    // An empty set leaves an empty file and does not delete it.
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    // Lines end at LF, CR or CR LF and are taken exactly as they stand.
    file.replaceWithText ("one\r\n Two \rthree\n\nfour", false, false, nullptr);
    // The null line ending in the call above keeps the CR and LF of the text as given; the default
    // would have rewritten them before the reader could be tested on them.
    store().readFavorites();
    // Five entries: the two LFs in a row enclose an empty line, which counts here, and " Two "
    // keeps its spaces. The list of featured authors, in contrast, skips empty lines and lowers
    // the case.
    EXPECT_EQ (store().favorites, (std::unordered_set<juce::String> { "one", " Two ", "three", "", "four" }));

    // Missing, a folder, or far too large: an empty set.
    for (int damage = 0; damage < 3; ++damage)
    {
        // The pass before may have left a folder or a large file, so each pass starts from
        // nothing; pass 0 leaves it at that and tests the missing file.
        file.deleteRecursively();

        if (damage == 1)
            file.createDirectory();

        if (damage == 2)
        {
            juce::FileOutputStream out (file);
            juce::MemoryBlock big ((size_t) (17 << 20), false);
            memset (big.getData(), 'f', big.getSize());
            out.write (big.getData(), big.getSize());
        }

        {
            const juce::ScopedLock lock (processor->stateLock);
            // Puts something in first, so that a read which fails and leaves the set alone cannot
            // be mistaken for one that empties it.
            store().favorites = { "stale" };
        }

        store().readFavorites();
        EXPECT_TRUE (store().favorites.empty()) << damage;
    }
}

//==============================================================================
// The assistant's list.

TEST_F (PresetBrowseTest, TheAssistantListHasStringIdsAndFiveKeysInOrder)
{
    EXPECT_EQ (store().getPresetListJson().trim(), "[]");

    install ({ { "Bank/First.crv", "Bass", "Ana", { "warm", "glue" }, "" }, { "Second.crv", "", "", {}, "" } });
    const auto text = store().getPresetListJson();
    EXPECT_TRUE (text.contains ("\r\n")) << "multi-line layout";

    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 2);

    auto* first = parsed[0].getDynamicObject();
    ASSERT_NE (first, nullptr);
    juce::StringArray keys;

    for (const auto& property : first->getProperties())
        keys.add (property.name.toString());

    // A JUCE object keeps its properties in the order in which they were added or parsed, so the
    // joined names show the order in the text.
    EXPECT_EQ (keys.joinIntoString (","), "id,name,author,category,tags");
    EXPECT_TRUE (parsed[0]["id"].isString());
    // The id is the position in the installed list, written as text. loadPresetById() expects the
    // same number, so an id is good only as long as the list stays the same.
    EXPECT_EQ (parsed[0]["id"].toString(), "0");
    EXPECT_EQ (parsed[1]["id"].toString(), "1");
    EXPECT_EQ (parsed[0]["name"].toString(), "First");
    EXPECT_EQ (parsed[0]["author"].toString(), "Ana");
    EXPECT_EQ (parsed[0]["category"].toString(), "Bass");
    ASSERT_TRUE (parsed[0]["tags"].isArray());
    EXPECT_EQ (parsed[0]["tags"][1].toString(), "Glue") << "tags are kept in title case";
    EXPECT_TRUE (parsed[1]["tags"].isArray());
    // A preset without tags still carries an empty array, so a reader can loop over the key
    // without testing for it.
    EXPECT_EQ (parsed[1]["tags"].size(), 0);
}

TEST_F (PresetBrowseTest, LoadByIdReadsTheIndexLikeAtoi)
{
    const auto list = install ({ { "A.crv", "", "", {}, "" }, { "B.crv", "", "", {}, "" }, { "C.crv", "", "", {}, "" } });

    // The second value is the index to be loaded, or -1 for no load. Text without digits reads as
    // 0 and loads the first preset, as does "+-1", where only one sign is taken. 4294967298 is
    // 2^32 + 2: cut to 32 bits it would become the valid index 2, so the value must not wrap. "3"
    // is one past the end of three presets.
    const std::pair<const char*, int> cases[] = {
        { "2", 2 }, { "3", -1 }, { "-1", -1 }, { "abc", 0 }, { "", 0 }, { " \t+1x", 1 }, { "-0", 0 },
        { "00002", 2 }, { "99999999999999999999", -1 }, { "4294967298", -1 }, { "-99999999999999999999", -1 },
        { "\n 2 ", 2 }, { "+-1", 0 }
    };

    for (const auto& [id, expected] : cases)
    {
        // Starts each row without a current preset, so that a result left over from the row before
        // cannot pass.
        store().loadPreset (nullptr, false, true);
        resetEvents();
        store().loadPresetById (id);

        if (expected < 0)
        {
            EXPECT_EQ (store().currentPreset, nullptr) << id;
            // A rejected id is silent: no preset is loaded and no event is sent.
            EXPECT_EQ (listener.joined(), "") << id;
        }
        else
        {
            // install() has written no files, so this also shows that a record becomes current
            // when there is no file behind it.
            EXPECT_EQ (store().currentPreset, list[(size_t) expected]) << id;
        }
    }
}

TEST_F (PresetBrowseTest, LoadByIdFromAnotherThreadLoadsOnTheMessageThread)
{
    const auto list = install ({ { "A.crv", "", "", {}, "" }, { "B.crv", "", "", {}, "" } });
    resetEvents();

    std::thread assistant ([this] { store().loadPresetById ("1"); });
    // The message thread is blocked here, so loadPresetById() must hand the load over and return;
    // if it waited for the message thread, neither of the two could go on.
    assistant.join();

    EXPECT_EQ (listener.offMessageThread.load(), 0);
    // The handed-over load runs while the queue is emptied, so the current preset can be checked
    // only after this.
    ASSERT_TRUE (settle());
    EXPECT_EQ (store().currentPreset, list[1]);
    EXPECT_TRUE (listener.events.contains ("current"));
}

//==============================================================================
// Filters: the edge cases, each on one small library.

TEST_F (PresetBrowseTest, FilterCases)
{
    // Each preset differs in where a word can be found: folder depth, case of category and author,
    // tags, and for "Mine" a subcategory and a description.
    install ({ { "Root.crv", "Bass", "Ana", { "warm" }, "h1" },
               { "Factory/Direct.crv", "Lead", "ana", { "Warm", "bright", "glue" }, "h2" },
               { "Factory/Deep/Below.crv", "bass", "Bob", { "glue" }, "h3" },
               { "User/Mine.crv", "", "", {}, "h4", "sub", "a crv word" } });

    // One row: the filters to set and the names that remain, with a label that is printed when the
    // row fails.
    struct Case
    {
        const char* what;
        CorvellPresetManager::Filters filters;
        const char* expected; // in library order: by name, ascending
    };

    // Starts from default filters and applies one change, so a row shows only what differs from
    // the defaults.
    auto with = [] (auto change) { CorvellPresetManager::Filters f; change (f); return f; };

    // "Deep below" finds nothing because a phrase must lie within one field; folder and name are
    // not joined. Without subfolders the prefix "Factory" means exactly that folder, so "Below" in
    // "Factory/Deep" drops out. Category, author and tags ignore case, while the prefix "factory"
    // does not match "Factory". Several tags must all be present: only "Direct" has both warm and
    // glue.
    const Case cases[] = {
        { "defaults", {}, "Below,Direct,Mine,Root" },
        { "root only", with ([] (auto& f) { f.includeSubfolders = false; }), "Root" },
        { "extension", with ([] (auto& f) { f.phrase = ".CRV"; }), "Root" },
        { "description", with ([] (auto& f) { f.phrase = "CRV W"; }), "Mine" },
        { "subcategory", with ([] (auto& f) { f.phrase = "SUB"; }), "Mine" },
        { "bank text", with ([] (auto& f) { f.phrase = "facto"; }), "Below,Direct" },
        { "tag text", with ([] (auto& f) { f.phrase = "BRIG"; }), "Direct" },
        { "one substring", with ([] (auto& f) { f.phrase = "deep below"; }), "" },
        { "Factory only", with ([] (auto& f) { f.prefix = "Factory"; f.includeSubfolders = false; }), "Direct" },
        { "Factory and below", with ([] (auto& f) { f.prefix = "Factory"; }), "Below,Direct" },
        { "trailing slashes", with ([] (auto& f) { f.prefix = "Factory///"; f.includeSubfolders = false; }), "Direct" },
        { "sub folder", with ([] (auto& f) { f.prefix = "Factory/Deep"; }), "Below" },
        { "folder case", with ([] (auto& f) { f.prefix = "factory"; }), "" },
        { "category", with ([] (auto& f) { f.category = "BASS"; }), "Below,Root" },
        { "author", with ([] (auto& f) { f.author = "ANA"; }), "Direct,Root" },
        { "two tags", with ([] (auto& f) { f.tags = { "WARM", "Glue" }; }), "Direct" },
        { "unknown tag", with ([] (auto& f) { f.tags = { "warm", "nope" }; }), "" },
        { "favourites", with ([] (auto& f) { f.favoritesOnly = true; }), "Mine" },
    };

    store().toggleFavorite ("h4");
    // "Mine" is a favourite from here on. With favourites first it would lead the lists, and the
    // expected names are in plain name order.
    store().favoritesFirst = false;

    for (const auto& c : cases)
    {
        setFilters (c.filters);
        EXPECT_EQ (names (store().filteredPresets), c.expected) << c.what;
    }

    // A prefix in another case still names the bank.
    setFilters (with ([] (auto& f) { f.prefix = "factory/deep"; }));
    // The bank is looked up by the first folder of the prefix and without regard to case, which is
    // looser than the folder filter: the same prefix lets no preset through.
    ASSERT_NE (store().getSelectedBank(), nullptr);
    EXPECT_EQ (store().getSelectedBank()->name, "Factory");
    setFilters (with ([] (auto& f) { f.prefix = "Gone"; }));
    EXPECT_EQ (store().getSelectedBank(), nullptr);
}

TEST_F (PresetBrowseTest, OptionsCountTotalsAndMatches)
{
    install ({ { "A.crv", "Bass", "Ana", { "warm", "warm" }, "h1" },
               { "B.crv", "Lead", "ANA", { "Warm", "" }, "h2" },
               { "C.crv", "bass", "Bob", {}, "h3" },
               { "D.crv", "", "", { "glue" }, "h4" } });

    using Option = CorvellPresetManager::FilterOption;
    // Writes an option as name:total:matching, so "Bass:2:1" means two presets installed and one
    // that passes.
    auto text = [] (const std::vector<Option>& options)
    {
        juce::StringArray parts;

        for (const auto& o : options)
            parts.add (o.name + ":" + juce::String (o.totalCount) + ":" + juce::String (o.matchingCount));

        return parts.joinIntoString (" ");
    };

    // No filter: first spellings, first-appearance order, repeats counted.
    setFilters ({});
    // "Bass" and "bass" are one option under the first spelling. D has no category and adds
    // nothing.
    EXPECT_EQ (text (store().categoryOptions), "Bass:2:2 Lead:1:1");
    EXPECT_EQ (text (store().authorOptions), "Ana:2:2 Bob:1:1");
    // Counts tags and not presets: two on A and one on B make 3. The empty tag of B is an option
    // too and shows as ":1:1" with no name before it.
    EXPECT_EQ (text (store().tagOptions), "Warm:3:3 :1:1 Glue:1:1");

    // A selected category heads its list as spelled; the other categories
    // count what would pass if they were selected instead.
    CorvellPresetManager::Filters f;
    f.category = "LEAD";
    f.author = "ana";
    setFilters (f);
    EXPECT_EQ (names (store().filteredPresets), "B");
    // The category filter is left out for this list: A and B pass the author "ana", so Bass and
    // LEAD match once each, and C belongs to Bob. Seen from the authors, only B is a Lead, which
    // gives ana 1 and Bob 0.
    EXPECT_EQ (text (store().categoryOptions), "LEAD:1:1 Bass:2:1");
    EXPECT_EQ (text (store().authorOptions), "ana:2:1 Bob:1:0");
    // Tags are counted on the final result, which is B alone: Warm and the empty tag once each,
    // Glue not at all.
    EXPECT_EQ (text (store().tagOptions), "Warm:3:1 :1:1 Glue:1:0");

    // A category nobody carries: at 0 and 0 at the head, nothing passes.
    f = {};
    f.category = "Pad";
    f.tags = { "glue", "GLUE" };
    setFilters (f);
    EXPECT_TRUE (store().filteredPresets.empty());
    // D passes the two tags but carries no category, so nothing matches in the other categories
    // either.
    EXPECT_EQ (text (store().categoryOptions), "Pad:0:0 Bass:2:0 Lead:1:0");
    // Both selected spellings head the list, but a tag goes to the first option that equals it, so
    // "glue" takes the total of D and "GLUE" stays at 0.
    EXPECT_EQ (text (store().tagOptions), "glue:1:0 GLUE:0:0 Warm:3:0 :1:0");

    // Favourites only: totals stay, matching counts only favourites.
    f = {};
    f.favoritesOnly = true;
    store().toggleFavorite ("h3");
    setFilters (f);
    // Only C is a favourite, and it counts for Bass and for Bob.
    EXPECT_EQ (text (store().categoryOptions), "Bass:2:1 Lead:1:0");
    EXPECT_EQ (text (store().authorOptions), "Ana:2:0 Bob:1:1");

    // "Generic" is offered to the save page unless a category equals it.
    EXPECT_EQ (text (store().getCategories (true)), "Bass:2:1 Lead:1:0 Generic:0:0");
    EXPECT_EQ (text (store().getCategories (false)), "Bass:2:1 Lead:1:0");
    install ({ { "G.crv", "generic", "", {}, "g" } });
    // The stored category "generic" shows as "Generic", so no second entry is added. Its matching
    // count is 0 because the favourites-only filter is still on and "g" is no favourite.
    EXPECT_EQ (text (store().getCategories (true)), "Generic:1:0");
    EXPECT_EQ (text (store().getTags()), "");
}

TEST_F (PresetBrowseTest, ClearingKeepsPrefixAndPhraseAndSaves)
{
    install ({ { "Factory/A.crv", "Bass", "Ana", { "warm" }, "h1" } });

    CorvellPresetManager::Filters f;
    f.prefix = "Factory";
    f.includeSubfolders = false;
    f.phrase = "a";
    f.category = "Bass";
    f.author = "Ana";
    f.tags = { "warm" };
    f.favoritesOnly = true;
    setFilters (f);
    // The preset passes all the other filters; it drops out because nothing is a favourite.
    EXPECT_TRUE (store().filteredPresets.empty());

    store().clearFilters();

    const auto now = store().getFilters();
    EXPECT_EQ (now.prefix, "Factory");
    EXPECT_EQ (now.phrase, "a");
    // The subfolder switch goes back to its default of true, although the prefix next to it is
    // kept.
    EXPECT_TRUE (now.includeSubfolders);
    EXPECT_TRUE (now.category.isEmpty() && now.author.isEmpty() && now.tags.isEmpty());
    EXPECT_FALSE (now.favoritesOnly);
    EXPECT_EQ (names (store().filteredPresets), "A");

    // Clearing also writes the filters to the session, so the saved text already has the empty
    // category beside the kept prefix.
    const auto saved = juce::JSON::parse (processor->sessionProperties.getValue ("preset_filters"));
    EXPECT_EQ (saved["prefix"].toString(), "Factory");
    EXPECT_EQ (saved["category"].toString(), "");
}

//==============================================================================
// Saved filters.

TEST_F (PresetBrowseTest, SavedFiltersAreOneLineOfJsonAndRestoreThroughTheStore)
{
    // A preset in Factory is needed here, since restoring drops a prefix whose bank does not
    // exist.
    install ({ { "Factory/A.crv", "Bass", "Ana", { "warm" }, "h1" }, { "User/B.crv", "", "", {}, "h2" } });

    CorvellPresetManager::Filters f;
    f.prefix = "Factory/";
    f.includeSubfolders = false;
    // Quotes and a letter outside ASCII check that the text is escaped and decoded without loss.
    f.phrase = "a \"quoted\" é";
    f.category = "Bass";
    f.author = "Ana";
    f.tags = { "warm", "x" };
    f.favoritesOnly = true;

    {
        const juce::ScopedLock lock (processor->stateLock);
        store().filters = f;
    }

    // Saving reads the filter values alone, so they were set without applying them to the lists.
    store().saveFilters();
    const auto text = processor->sessionProperties.getValue ("preset_filters");
    // The preset list for the assistant is laid out over several lines; this text has to stay on
    // one.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto parsed = juce::JSON::parse (text);
    ASSERT_NE (parsed.getDynamicObject(), nullptr);
    juce::StringArray keys;

    for (const auto& property : parsed.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    // Fixes the names and the order of the keys in the saved text; changing them would also change
    // what sessions saved before can be read as.
    EXPECT_EQ (keys.joinIntoString (","), "prefix,include_subfolders,phrase,category,author,tags,favorites_only");
    EXPECT_TRUE (parsed["include_subfolders"].isBool());
    EXPECT_TRUE (parsed["tags"].isArray());

    // Restore into a fresh store.
    {
        const juce::ScopedLock lock (processor->stateLock);
        // Resets the values in between, so the comparison below can hold only if they came from
        // the text.
        store().filters = {};
    }

    store().restoreFilters (text);
    const auto back = store().getFilters();
    EXPECT_EQ (back.prefix, f.prefix);
    EXPECT_EQ (back.includeSubfolders, f.includeSubfolders);
    EXPECT_EQ (back.phrase, f.phrase);
    EXPECT_EQ (back.category, f.category);
    EXPECT_EQ (back.author, f.author);
    EXPECT_EQ (back.tags, f.tags);
    EXPECT_EQ (back.favoritesOnly, f.favoritesOnly);
}

TEST_F (PresetBrowseTest, RestoringFillsDefaultsAndDropsAVanishedBank)
{
    install ({ { "Factory/A.crv", "Bass", "Ana", { "warm" }, "h1" } });

    // Restores a text over filters that have been changed first, and returns the result. A key
    // missing from the text must therefore end at its default and not at the earlier value.
    auto restored = [this] (const juce::String& text)
    {
        {
            const juce::ScopedLock lock (processor->stateLock);
            store().filters.category = "stale";
            store().filters.includeSubfolders = false;
            store().filters.favoritesOnly = true;
        }

        store().restoreFilters (text);
        return store().getFilters();
    };

    auto only = restored ("{\"phrase\": \"A\"}");
    EXPECT_EQ (only.phrase, "A");
    EXPECT_TRUE (only.includeSubfolders);
    EXPECT_TRUE (only.prefix.isEmpty() && only.category.isEmpty() && only.author.isEmpty() && only.tags.isEmpty());
    EXPECT_FALSE (only.favoritesOnly);
    // The restore also applied the filters, so the list is already the filtered one.
    EXPECT_EQ (names (store().filteredPresets), "A");

    // Covers text that is no JSON, JSON of the wrong kind, an object whose tags are no array, and
    // arrays nested very deep. The expected outcome is the defaults.
    for (const char* broken : { "not json", "[1, 2]", "\"text\"", "", "{\"tags\": \"warm\"}", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[" })
    {
        const auto f = restored (broken);
        EXPECT_TRUE (f.includeSubfolders) << broken;
        EXPECT_FALSE (f.favoritesOnly) << broken;
        EXPECT_TRUE (f.category.isEmpty() && f.tags.isEmpty()) << broken;
    }

    // Elements that are not texts are taken in their text form.
    EXPECT_EQ (restored ("{\"tags\": [\"warm\", 5, true]}").tags, (juce::StringArray { "warm", "5", "1" }));

    // A bank that no longer exists: back to every bank, the subfolder switch
    // as saved. One that does, in any case, stays.
    const auto gone = restored ("{\"prefix\": \"Gone/Sub\", \"include_subfolders\": false}");
    // The bank is the first folder of the prefix, here "Gone"; only the prefix is reset, and the
    // other saved values stay.
    EXPECT_EQ (gone.prefix, "");
    EXPECT_FALSE (gone.includeSubfolders);
    // The prefix is kept letter for letter. Only its bank is looked up, so "factory" is enough for
    // "Factory" and the folder "x" need not exist.
    EXPECT_EQ (restored ("{\"prefix\": \"factory/x\"}").prefix, "factory/x");
}

TEST_F (PresetBrowseTest, ARestoreOnAHostThreadNotifiesOnTheMessageThread)
{
    install ({ { "Factory/A.crv", "Bass", "Ana", { "warm" }, "h1" }, { "B.crv", "", "", {}, "h2" } });
    resetEvents();

    // "b.C" finds "B.crv" because a file in the root offers its whole file name as bank text. The
    // preset in Factory has no such text.
    std::thread host ([this] { store().restoreFilters ("{\"phrase\": \"b.C\"}"); });
    host.join();

    EXPECT_EQ (listener.offMessageThread.load(), 0);
    {
        // The list is already rebuilt when the host thread ends; the notifications alone wait for
        // the message thread. The block releases the lock before settle() lets them run.
        const juce::ScopedLock lock (processor->stateLock);
        EXPECT_EQ (names (store().filteredPresets), "B");
    }

    ASSERT_TRUE (settle());
    EXPECT_EQ (listener.joined(), "filtered,filtered");
}

//==============================================================================
// Filters against a literal reading of the rules, on random libraries.

namespace
{
// Works out filter results and option counts for one set of filters, straight from the rules and
// without any index or stored result. It shares no filter code with the store, so a mistake in one
// does not hide in the other.
struct Reference
{
    juce::File root;
    // A reference and not a copy: it sees the favourites as they are when run() is called, and the
    // set must outlive this object.
    const std::unordered_set<juce::String>& favorites;

    juce::String relative (const Preset& p) const { return p.file.getRelativePathFrom (root); }

    bool phraseMatches (const Preset& p, const juce::String& phrase) const
    {
        if (phrase.isEmpty())
            return true;

        const auto rel = relative (p);
        // A file in the root has no folder, so its whole relative path stands in: "Root.crv" is
        // found by ".crv", while "User/Mine.crv" offers just "User". The name in the list below
        // comes without its extension.
        const auto bankText = rel.contains ("/") ? rel.upToFirstOccurrenceOf ("/", false, false) : rel;
        juce::StringArray texts { p.file.getFileNameWithoutExtension(), p.category, p.subcategory, p.author, bankText, p.description };
        texts.addArray (p.tags);

        // Each text is tried by itself, so a phrase that would span two fields does not match.
        for (const auto& t : texts)
            if (t.containsIgnoreCase (phrase))
                return true;

        return false;
    }

    bool folderMatches (const Preset& p, const CorvellPresetManager::Filters& f) const
    {
        const auto rel = relative (p);

        // Without a prefix the switch decides alone: on, all presets pass; off, those directly in
        // the root.
        if (f.prefix.isEmpty())
            return f.includeSubfolders || ! rel.contains ("/");

        // The folder keeps its closing slash, so "Factory/Deep/Below.crv" gives "Factory/Deep/".
        // Together with the slash added to the key this compares whole folder names: "Factory/"
        // does not match a folder "Factory2/".
        const auto folderText = rel.contains ("/") ? rel.upToLastOccurrenceOf ("/", true, false) : rel;
        auto key = f.prefix;

        // "Factory///" is cut to "Factory" and then gets one slash, so the number of slashes typed
        // makes no difference.
        while (key.endsWith ("/"))
            key = key.dropLastCharacters (1);

        key += "/";
        return f.includeSubfolders ? folderText.startsWith (key) : folderText == key;
    }

    // Every wanted tag has to be found, and a wanted empty tag asks for an empty tag on the
    // preset. With nothing wanted, the loop does not run and the preset passes.
    static bool tagsMatch (const Preset& p, const juce::StringArray& tags)
    {
        for (const auto& wanted : tags)
        {
            bool found = false;

            for (const auto& t : p.tags)
                found = found || t.equalsIgnoreCase (wanted);

            if (! found)
                return false;
        }

        return true;
    }

    // Adds one to the first option that equals the value without regard to case, and keeps that
    // option's spelling. "Bass" followed by "bass" gives one option "Bass" with a total of 2.
    static void add (std::vector<CorvellPresetManager::FilterOption>& options, const juce::String& value, bool total)
    {
        for (auto& o : options)
        {
            if (o.name.equalsIgnoreCase (value))
            {
                (total ? o.totalCount : o.matchingCount) += 1;
                return;
            }
        }

        // New options may arise while totals are counted, but not while matches are. This holds
        // because run() counts the totals of all presets first.
        ASSERT_TRUE (total) << "a matching value always has its option";
        options.push_back ({ value, 1, 0 });
    }

    void run (const PresetList& all, const CorvellPresetManager::Filters& f,
              PresetList& filtered,
              std::vector<CorvellPresetManager::FilterOption>& categories,
              std::vector<CorvellPresetManager::FilterOption>& authors,
              std::vector<CorvellPresetManager::FilterOption>& tags) const
    {
        // What passes when the category, or the author, is not filtered. These lists answer how
        // many presets the user would get by choosing another value there.
        PresetList butCategory, butAuthor;

        for (const auto& p : all)
        {
            // Comes before all three lists, so it lowers the matching counts, while the totals
            // below run over all presets and do not change.
            if (f.favoritesOnly && favorites.count (p->hash) == 0)
                continue;

            const bool base = phraseMatches (*p, f.phrase) && folderMatches (*p, f) && tagsMatch (*p, f.tags);
            const bool cat = f.category.isEmpty() || p->category.equalsIgnoreCase (f.category);
            const bool aut = f.author.isEmpty() || p->author.equalsIgnoreCase (f.author);

            if (base && cat && aut) filtered.push_back (p);
            if (base && aut) butCategory.push_back (p);
            if (base && cat) butAuthor.push_back (p);
        }

        // Selected values go in first with zero counts. That puts them at the head, keeps them as
        // typed, and shows them even when no preset carries them.
        if (f.category.isNotEmpty()) categories.push_back ({ f.category, 0, 0 });
        if (f.author.isNotEmpty()) authors.push_back ({ f.author, 0, 0 });

        // Repeats are not merged here: "glue" and "GLUE" give two options, and the first one takes
        // all the counts.
        for (const auto& t : f.tags)
            tags.push_back ({ t, 0, 0 });

        // Fixes the order of the remaining options as that of first appearance in the list. Empty
        // categories and authors are left out, empty tags are not.
        for (const auto& p : all)
        {
            if (p->category.isNotEmpty()) add (categories, p->category, true);
            if (p->author.isNotEmpty()) add (authors, p->author, true);

            for (const auto& t : p->tags)
                add (tags, t, true);
        }

        for (const auto& p : butCategory)
            if (p->category.isNotEmpty()) add (categories, p->category, false);

        for (const auto& p : butAuthor)
            if (p->author.isNotEmpty()) add (authors, p->author, false);

        // Uses the fully filtered list and has no counterpart to butCategory, because selected
        // tags add up and do not replace each other.
        for (const auto& p : filtered)
            for (const auto& t : p->tags)
                add (tags, t, false);
    }
};

// A random library: names with numbers and mixed case, folders at several
// depths, repeated and case-varied values, shared hashes.
PresetList randomLibrary (std::mt19937& random, const juce::File& root, int count)
{
    // The empty folder puts presets in the root, and "User/" beside "user/" tests banks that
    // differ in case alone. The other lists mix empty values, numbers and case in the same way.
    const juce::StringArray folders { "", "Factory/", "Factory/Deep/", "User/", "user/", "Drums/", "no bank/", "Mix/Sub/" };
    const juce::StringArray words { "Bass", "bass", "Lead 2", "Lead 10", "lead 02", "Pad", "a", "B", "Ärger", "ärger", "x_1", "" };
    const juce::StringArray categories { "", "Bass", "bass", "Lead 2", "Lead 10", "No Category", "pad", "Ärger" };
    const juce::StringArray authors { "", "Ana", "ANA", "Unknown", "bob 3", "bob 12", "Zed" };
    const juce::StringArray tags { "warm", "Warm", "", "Bright", "glue", "GLUE 2" };

    auto pick = [&random] (const juce::StringArray& from) { return from[(int) (random() % (unsigned) from.size())]; };

    PresetList list;

    for (int i = 0; i < count; ++i)
    {
        // An empty word would leave a leading space, as in " 7"; the trim further down turns that
        // into "7".
        auto name = pick (words) + " " + juce::String ((int) (random() % 20));
        juce::StringArray presetTags;

        // Gives 0 to 3 tags. The count is lowered before the test, so 0 ends the loop at once. The
        // same tag may be added twice.
        for (int t = (int) (random() % 4); --t >= 0;)
            presetTags.add (pick (tags));

        // With twelve hashes for a much longer list, many presets share one, so a single favourite
        // covers several. Paths can repeat as well, so a name does not identify a preset here.
        list.push_back (std::make_shared<Preset> (root.getChildFile (pick (folders) + name.trim() + ".crv"), "zstl", pick (authors), juce::URL(),
                                                  pick (categories), pick (words), presetTags, pick (words),
                                                  "hash" + juce::String ((int) (random() % 12)), false, false));
    }

    return list;
}

CorvellPresetManager::Filters randomFilters (std::mt19937& random)
{
    // Picks one text at random. Repeating the empty text in a list makes an unset filter more
    // likely, so that several filters together do not leave nearly every result empty.
    auto pick = [&random] (std::initializer_list<const char*> from) { return juce::String (*(from.begin() + random() % from.size())); };

    CorvellPresetManager::Filters f;
    f.prefix = pick ({ "", "", "Factory", "Factory/", "factory", "Drums//", "Mix/Sub", "Nope" });
    f.includeSubfolders = random() % 3 != 0;
    // "D 1" is there to match across word and number, as in "Pad 12"; the two forms of "ärg" test
    // case outside ASCII.
    f.phrase = pick ({ "", "", "", "a", "BASS", ".crv", "2", "warm", "D 1", "ärg", "ÄRG" });
    f.category = pick ({ "", "", "bass", "LEAD 2", "Nope", "no category" });
    f.author = pick ({ "", "", "ana", "BOB 3", "Nope" });

    for (int t = (int) (random() % 3); --t >= 0;)
        f.tags.add (pick ({ "warm", "GLUE", "", "nope", "bright" }));

    f.favoritesOnly = random() % 4 == 0;
    return f;
}

// Compares names exactly and in order, so spelling and position of the options count as well as
// their numbers.
bool sameOptions (const std::vector<CorvellPresetManager::FilterOption>& a, const std::vector<CorvellPresetManager::FilterOption>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].totalCount != b[i].totalCount || a[i].matchingCount != b[i].matchingCount)
            return false;

    return true;
}
} // namespace

TEST_F (PresetBrowseTest, FiltersAndOptionsEqualALiteralReadingOfTheRules)
{
    // A fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
    std::mt19937 random (20261216);

    for (int library = 0; library < 6; ++library)
    {
        const auto all = randomLibrary (random, root, 150);
        store().setPresets (all);

        {
            const juce::ScopedLock lock (processor->stateLock);
            // The set is filled directly and nothing is rebuilt here; the setFilters() call in
            // each round does that.
            store().favorites.clear();

            for (const auto& p : all)
                if (random() % 3 == 0)
                    store().favorites.insert (p->hash);
        }

        for (int round = 0; round < 40; ++round)
        {
            const auto f = randomFilters (random);
            setFilters (f);

            Reference reference { root, store().favorites };
            PresetList expected;
            std::vector<CorvellPresetManager::FilterOption> categories, authors, tags;
            reference.run (all, f, expected, categories, authors, tags);

            // Attached to each check, so that a failure shows the filters that caused it.
            const auto describe = "prefix=" + f.prefix + " sub=" + juce::String ((int) f.includeSubfolders) + " phrase=" + f.phrase
                                + " cat=" + f.category + " author=" + f.author + " tags=" + f.tags.joinIntoString ("|")
                                + " fav=" + juce::String ((int) f.favoritesOnly);

            // Compares which presets pass, whatever their order. Pointers are used because names
            // and paths may repeat; the orders have their own tests.
            auto sortedPointers = [] (const PresetList& list)
            {
                std::vector<const Preset*> result;

                for (const auto& p : list)
                    result.push_back (p.get());

                std::sort (result.begin(), result.end());
                return result;
            };

            EXPECT_EQ (sortedPointers (store().filteredPresets), sortedPointers (expected)) << describe;
            EXPECT_TRUE (sameOptions (store().categoryOptions, categories)) << describe;
            EXPECT_TRUE (sameOptions (store().authorOptions, authors)) << describe;
            EXPECT_TRUE (sameOptions (store().tagOptions, tags)) << describe;
        }
    }
}

//==============================================================================
// Orders.

namespace
{
// Joins 0 to 3 fragments, so keys can be empty and numbers can meet: "2" and "10" give "210",
// while "02" and "2" differ only by a leading zero. Such near ties are where an order is likely to
// contradict itself.
juce::String randomKey (std::mt19937& random)
{
    static const char* const parts[] = { "", "a", "A", "b", "B", "Bass", "bass", "2", "10", "02", "007", " ", "  ", "x 2", "X 10",
                                         "_", "-", "é", "É", "ß", "Lead ", "lead", "1a", "1 ", "0", "9", "z9z", "Z10z" };
    juce::String key;

    for (int n = (int) (random() % 4); --n >= 0;)
        key += parts[random() % (sizeof (parts) / sizeof (parts[0]))];

    return key;
}

// Checks what std::sort demands of a comparison; with an order that breaks one of these rules its
// behaviour is undefined. All pairs and triples of the items are tried, and the message names the
// keys involved.
template <typename Less>
void expectStrictWeakOrdering (const std::vector<std::pair<juce::String, bool>>& items, Less less)
{
    const auto n = items.size();
    // Stores the answer for each pair first: 130 items need 16900 comparisons, while the loops
    // below look at up to 130 * 130 * 130 = 2197000 triples.
    std::vector<std::vector<bool>> lt (n, std::vector<bool> (n));

    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            lt[i][j] = less (items[i], items[j]);

    // Stops after five reports, since one bad pair usually shows up in many triples.
    int failures = 0;

    for (size_t i = 0; i < n && failures < 5; ++i)
    {
        if (lt[i][i])
        {
            ADD_FAILURE() << "irreflexive: '" << items[i].first << "'";
            ++failures;
        }

        for (size_t j = 0; j < n && failures < 5; ++j)
        {
            if (lt[i][j] && lt[j][i])
            {
                ADD_FAILURE() << "asymmetric: '" << items[i].first << "' '" << items[j].first << "'";
                ++failures;
            }

            for (size_t k = 0; k < n && failures < 5; ++k)
            {
                if (lt[i][j] && lt[j][k] && ! lt[i][k])
                {
                    ADD_FAILURE() << "transitive: '" << items[i].first << "' '" << items[j].first << "' '" << items[k].first << "'";
                    ++failures;
                }

                // Two items are equivalent when neither comes before the other. If i equals j and
                // j equals k, then i must equal k, or the sorted result would depend on the order
                // of the input.
                const bool ij = ! lt[i][j] && ! lt[j][i];
                const bool jk = ! lt[j][k] && ! lt[k][j];
                const bool ik = ! lt[i][k] && ! lt[k][i];

                if (ij && jk && ! ik)
                {
                    ADD_FAILURE() << "equivalence: '" << items[i].first << "' '" << items[j].first << "' '" << items[k].first << "'";
                    ++failures;
                }
            }
        }
    }
}
} // namespace

TEST (PresetOrders, AreStrictWeakOrderingsForAnyKeys)
{
    std::mt19937 random (7);

    for (int round = 0; round < 4; ++round)
    {
        std::vector<std::pair<juce::String, bool>> items;

        for (int i = 0; i < 130; ++i)
            items.emplace_back (randomKey (random), random() % 3 == 0);

        // Runs all four combinations of the two switches, because each of them takes a different
        // way through the comparison.
        for (const bool favoritesFirst : { true, false })
            for (const bool descending : { false, true })
                expectStrictWeakOrdering (items, [=] (const auto& a, const auto& b)
                {
                    return CorvellPresetManager::isBeforeInLibraryOrder (a.first, a.second, b.first, b.second, favoritesFirst, descending);
                });

        expectStrictWeakOrdering (items, [] (const auto& a, const auto& b)
        {
            return CorvellPresetManager::isBeforeInMenuOrder (a.first, a.second, b.first, b.second);
        });
    }
}

TEST (PresetOrders, NaturalOrderIgnoresCaseAndReadsNumbers)
{
    using M = CorvellPresetManager;
    // The digits are compared as numbers: 2 comes before 10, although the character "1" comes
    // before "2".
    EXPECT_TRUE (M::isBeforeInMenuOrder ("Preset 2", false, "preset 10", false));
    EXPECT_TRUE (M::isBeforeInMenuOrder ("a", false, "B", false));
    // The flag outweighs the name: a favourite "zzz" comes before a plain "aaa".
    EXPECT_TRUE (M::isBeforeInMenuOrder ("zzz", true, "aaa", false));

    // Empty keys: last ascending, first descending; favourites lead either way.
    EXPECT_TRUE (M::isBeforeInLibraryOrder ("z", false, "", false, true, false));
    // The arguments are key and favourite flag of both sides, then favourites first, then
    // descending. This line and the two that follow show that descending turns the keys around,
    // empty ones included, while an empty key still leads if it is the favourite.
    EXPECT_TRUE (M::isBeforeInLibraryOrder ("", false, "a", false, true, true));
    EXPECT_TRUE (M::isBeforeInLibraryOrder ("10", false, "2", false, true, true));
    EXPECT_TRUE (M::isBeforeInLibraryOrder ("", true, "a", false, true, false));
    EXPECT_TRUE (M::isBeforeInLibraryOrder ("a", true, "b", false, true, true));
    // With favourites first switched off the flag has no effect, and "b" is simply not before "a".
    EXPECT_FALSE (M::isBeforeInLibraryOrder ("b", true, "a", false, false, false));
}

TEST_F (PresetBrowseTest, SortingByEveryKeyAndDirection)
{
    install ({ { "Factory/Preset 10.crv", "Lead", "bob", {}, "f" },
               { "User/preset 2.crv", "", "Ana", {}, "u" },
               { "Root b.crv", "bass", "", {}, "r" },
               { "Drums/Root A.crv", "Pad 10", "carl", {}, "d" },
               { "Drums/Other.crv", "Pad 9", "Ana", {}, "o" } });

    using Key = CorvellPresetManager::SortKey;

    struct Case
    {
        Key key;
        bool descending;
        bool favoritesFirst;
        const char* expected;
    };

    // "o" is a favourite throughout.
    store().toggleFavorite ("o");

    // By category "Pad 9" comes before "Pad 10", and the preset without a category is last
    // ascending and first descending. By bank the root file has an empty key and follows the same
    // rule. Where favourites come first, "Other" stays at the head in both directions.
    const Case cases[] = {
        { Key::byName, false, false, "Other,preset 2,Preset 10,Root A,Root b" },
        { Key::byName, true, false, "Root b,Root A,Preset 10,preset 2,Other" },
        { Key::byName, true, true, "Other,Root b,Root A,Preset 10,preset 2" },
        { Key::byCategory, false, false, "Root b,Preset 10,Other,Root A,preset 2" },
        { Key::byCategory, true, false, "preset 2,Root A,Other,Preset 10,Root b" },
        { Key::byCategory, true, true, "Other,preset 2,Root A,Preset 10,Root b" },
        { Key::byAuthor, false, true, "Other,preset 2,Preset 10,Root A,Root b" },
        { Key::byAuthor, true, false, "Root b,Root A,Preset 10,Other,preset 2" },
        { Key::byBank, false, true, "Other,Root A,Preset 10,preset 2,Root b" },
        { Key::byBank, true, true, "Other,Root b,preset 2,Preset 10,Root A" },
    };

    for (const auto& c : cases)
    {
        store().sortKey = c.key;
        store().sortDescending = c.descending;
        store().favoritesFirst = c.favoritesFirst;
        // The setup may have left events behind; afterwards the single "filtered" must come from
        // the sort alone.
        resetEvents();
        store().sortPresets();

        auto got = names (store().filteredPresets);

        // Ties ("Ana" twice by author) may come either way.
        if (c.key == Key::byAuthor && ! c.descending)
            got = got.replace ("preset 2,Other", "Other,preset 2");
        if (c.key == Key::byAuthor && c.descending)
            got = got.replace ("preset 2,Other", "Other,preset 2");

        EXPECT_EQ (got, c.expected) << (int) c.key << " " << c.descending << " " << c.favoritesFirst;
        EXPECT_EQ (listener.joined(), "filtered");
    }
}

TEST_F (PresetBrowseTest, SortedListsAgreeWithTheOrdersOnRandomLibraries)
{
    std::mt19937 random (99);
    using Key = CorvellPresetManager::SortKey;

    for (int library = 0; library < 4; ++library)
    {
        const auto all = randomLibrary (random, root, 300);
        store().setPresets (all);

        {
            const juce::ScopedLock lock (processor->stateLock);
            store().favorites = { "hash1", "hash5" };
        }

        auto isFavourite = [this] (const Preset& p) { return store().favorites.count (p.hash) != 0; };

        for (const auto key : { Key::byName, Key::byCategory, Key::byAuthor, Key::byBank })
        {
            for (const bool descending : { false, true })
            {
                store().sortKey = key;
                store().sortDescending = descending;
                store().favoritesFirst = random() % 2 == 0;
                store().sortPresets();

                // Works out the sort key of a preset independently of the store, so that the
                // result is measured against the rule and not against stored keys.
                auto keyOf = [&] (const Preset& p) -> juce::String
                {
                    switch (key)
                    {
                        case Key::byCategory: return p.category;
                        case Key::byAuthor: return p.author;
                        // When there is no slash, the cut returns the whole path. Being equal to
                        // the path therefore marks a file in the root, which has an empty key.
                        case Key::byBank: return p.file.getRelativePathFrom (root).upToFirstOccurrenceOf ("/", false, false) == p.file.getRelativePathFrom (root)
                                                     ? juce::String() : p.file.getRelativePathFrom (root).upToFirstOccurrenceOf ("/", false, false);
                        case Key::byName: default: return p.file.getFileNameWithoutExtension();
                    }
                };

                const auto& sorted = store().filteredPresets;
                // Rules out that presets were lost or doubled in number; the filters are at their
                // defaults, so all of them pass.
                ASSERT_EQ (sorted.size(), all.size());

                // It is enough to look at neighbours: in a strict weak order, a list in which no
                // item belongs before its left neighbour is sorted. Asking in this direction also
                // allows ties in either order.
                for (size_t i = 1; i < sorted.size(); ++i)
                    ASSERT_FALSE (CorvellPresetManager::isBeforeInLibraryOrder (keyOf (*sorted[i]), isFavourite (*sorted[i]),
                                                                                keyOf (*sorted[i - 1]), isFavourite (*sorted[i - 1]),
                                                                                store().favoritesFirst, descending))
                        << "at " << i << ": '" << keyOf (*sorted[i - 1]) << "' then '" << keyOf (*sorted[i]) << "'";
            }
        }

        // Every menu list is in menu order.
        store().rebuildBrowserGroups();

        // The favourites were assigned directly, so the groups were rebuilt just before this to
        // take them in. The lambda reports the name of the list together with the position.
        auto expectMenuOrder = [&] (const PresetList& list, const char* what)
        {
            for (size_t i = 1; i < list.size(); ++i)
                ASSERT_FALSE (CorvellPresetManager::isBeforeInMenuOrder (list[i]->file.getFileNameWithoutExtension(), isFavourite (*list[i]),
                                                                         list[i - 1]->file.getFileNameWithoutExtension(), isFavourite (*list[i - 1])))
                    << what << " at " << i;
        };

        expectMenuOrder (store().menuAllPresets, "all");
        expectMenuOrder (store().menuFilteredPresets, "filtered");
        expectMenuOrder (store().menuFavoritePresets, "favourites");
        expectMenuOrder (store().menuUserPresets, "user");

        for (const auto& group : store().categoryGroups)
            expectMenuOrder (group.presets, "category group");

        // The groups inside bank and author trees are separate lists and are sorted on their own,
        // so each is checked.
        for (const auto* trees : { &store().bankTrees, &store().authorTrees })
            for (const auto& tree : *trees)
                for (const auto& group : tree.groups)
                    expectMenuOrder (group.presets, "tree group");
    }
}

TEST_F (PresetBrowseTest, AListOfRecordsThatAreNotInstalledStillSorts)
{
    install ({ { "B.crv", "", "", {}, "" } });

    {
        const juce::ScopedLock lock (processor->stateLock);
        // These records are unknown to the installed list, so the sort has to get bank and name
        // from the records themselves and cannot rely on anything prepared while installing.
        store().filteredPresets = { make ({ "x/Preset 10.crv", "", "", {}, "1" }), make ({ "y/preset 2.crv", "", "", {}, "2" }),
                                    make ({ "Root.crv", "", "", {}, "3" }) };
    }

    store().sortKey = CorvellPresetManager::SortKey::byBank;
    store().sortPresets();
    // Banks "x" and "y" in order, then the root file with its empty key.
    EXPECT_EQ (names (store().filteredPresets), "Preset 10,preset 2,Root");

    store().sortKey = CorvellPresetManager::SortKey::byName;
    store().sortPresets();
    EXPECT_EQ (names (store().filteredPresets), "preset 2,Preset 10,Root");

    store().toggleFavorite ("3");
    // The menu copy is built again from the list set by hand and puts the new favourite "3" first.
    EXPECT_EQ (names (store().menuFilteredPresets), "Root,preset 2,Preset 10");
}

//==============================================================================
// The menu's groups.

namespace
{
// Writes groups as "Lead(P10,u0)", so that group names, their order and their contents fit in one
// comparison.
juce::String groupNames (const std::vector<CorvellPresetManager::CategoryGroup>& groups)
{
    juce::StringArray result;

    for (const auto& g : groups)
        result.add (g.name + "(" + names (g.presets) + ")");

    return result.joinIntoString (" ");
}

// Writes trees as "Factory[Lead(P10)]", with the groups of each tree inside the brackets.
juce::String treeNames (const std::vector<CorvellPresetManager::CategoryTree>& trees)
{
    juce::StringArray result;

    for (const auto& t : trees)
        result.add (t.name + "[" + groupNames (t.groups) + "]");

    return result.joinIntoString (" ");
}
} // namespace

TEST_F (PresetBrowseTest, GroupsPutSpecialNamesLastAndFeaturedAuthorsFirst)
{
    // Must be written before install(), which reads it. "UNKNOWN" is listed on purpose, to show
    // that being featured does not move that name from its place at the end.
    root.getChildFile (".featured").replaceWithText ("zed\nUNKNOWN\n");

    install ({ { "Factory/P10.crv", "Lead", "Ana", {}, "1" },
               { "Factory/p2.crv", "", "zed", {}, "2" },
               { "User/U1.crv", "No Category", "", {}, "3" },
               { "user/u0.crv", "lead", "unknown", {}, "4" },
               { "NO BANK/N.crv", "Pad", "bob", {}, "5" },
               { "R.crv", "pad", "Bob", {}, "6" } });

    store().toggleFavorite ("6");

    // The favourite "R" leads, the rest is in natural order without regard to case: p2 comes
    // before P10.
    EXPECT_EQ (names (store().menuAllPresets), "R,N,p2,P10,u0,U1");
    EXPECT_EQ (names (store().menuFavoritePresets), "R");
    EXPECT_EQ (names (store().menuUserPresets), "u0,U1");
    // "p2" has no category and joins "U1", whose category is literally "No Category". The group
    // stands at the end although N comes before P in the alphabet.
    EXPECT_EQ (groupNames (store().categoryGroups), "Lead(P10,u0) Pad(R,N) no category(p2,U1)");
    // Trees merge names that differ only in case ("User" and "user"),
    // unlike the banks themselves.
    EXPECT_EQ (treeNames (store().bankTrees),
               "Factory[Lead(P10) no category(p2)] User[Lead(u0) No Category(U1)] NO BANK[Pad(R,N)]");
    // The featured "zed" comes before "Ana". "U1" has no author and shares the last tree with the
    // preset whose author is "unknown"; "bob" and "Bob" are merged.
    EXPECT_EQ (treeNames (store().authorTrees),
               "zed[no category(p2)] Ana[Lead(P10)] bob[Pad(R,N)] unknown[Lead(u0) No Category(U1)]");

    // The Filtered list keeps the library order; its menu copy is in menu
    // order.
    store().sortDescending = true;
    store().sortPresets();
    // Descending order turns the names around but not the place of the favourite. The menu copy
    // below stays ascending.
    EXPECT_EQ (names (store().filteredPresets), "R,U1,u0,P10,p2,N");
    EXPECT_EQ (names (store().menuFilteredPresets), "R,N,p2,P10,u0,U1");
}

TEST_F (PresetBrowseTest, TheNavigationListFollowsRebuiltGroups)
{
    install ({ { "A.crv", "Bass", "", {}, "1" }, { "B.crv", "Bass", "", {}, "2" }, { "C.crv", "Lead", "", {}, "3" } });

    ASSERT_EQ (store().categoryGroups.front().name, "Bass");
    // Passes the list that belongs to the group itself, which is the one that will be replaced.
    store().setNavigationList (store().categoryGroups.front().presets);

    // Rebuilding replaces every group list; the navigation list must be the
    // new one, never the freed old one.
    store().toggleFavorite ("2");
    install ({ { "A.crv", "Bass", "", {}, "1" }, { "B.crv", "bass", "", {}, "2" }, { "Z.crv", "Bass", "", {}, "9" } });

    // Held for as long as the pointer is used, since a rebuild on another thread could replace the
    // list in the meantime.
    const juce::ScopedLock lock (processor->stateLock);
    auto* list = store().getNavigationList();
    ASSERT_NE (list, nullptr);
    // Compares addresses: the store has to point at the group's present list and not at a copy
    // with the same content.
    EXPECT_EQ (list, &store().categoryGroups.front().presets);
    // "bass" falls into the same group as "Bass". "B" leads because favourites go by hash, and the
    // mark on "2" outlasts the new list.
    EXPECT_EQ (names (*list), "B,A,Z");
}

//==============================================================================
// Threads: a host restoring the state while the editor filters, sorts and
// toggles. Run under ThreadSanitizer to see the locking; here it must at
// least end with consistent lists.

TEST_F (PresetBrowseTest, ARestoreOnAHostThreadDoesNotOverlapTheEditor)
{
    std::mt19937 random (5);
    store().setPresets (randomLibrary (random, root, 400));

    std::atomic<bool> done { false };

    // Alternates between two texts, so that each restore really changes the filters and has the
    // lists built anew.
    std::thread host ([&]
    {
        for (int i = 0; i < 40; ++i)
            store().restoreFilters (i % 2 == 0 ? "{\"phrase\": \"a\"}" : "{\"category\": \"bass\"}");

        done = true;
    });

    // Keeps changing order, favourites and filters for as long as the host thread restores, so
    // that the two overlap as much as possible.
    while (! done)
    {
        store().sortDescending = ! store().sortDescending;
        store().sortPresets();
        // One of the twelve hashes the random library uses, so the toggle usually concerns several
        // presets at once.
        store().toggleFavorite ("hash3");

        {
            const juce::ScopedLock lock (processor->stateLock);
            store().filters.favoritesOnly = ! store().filters.favoritesOnly;
        }

        store().applyFilters();

        // Keeps the host thread from replacing the list while the loop walks over it.
        const juce::ScopedLock lock (processor->stateLock);
        for (const auto& p : store().filteredPresets)
            ASSERT_NE (p, nullptr);
    }

    // The thread uses variables of this function by reference, so it must have ended before they
    // go.
    host.join();
    ASSERT_TRUE (settle());
    // Checked after the queue is empty, so that notifications asked for by the last restores are
    // counted too.
    EXPECT_EQ (listener.offMessageThread.load(), 0);
}
