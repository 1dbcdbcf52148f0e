/*
 * Checks how a folder of versioned shared libraries is searched, how one library is accepted by
 * its reported ABI range, and how objects made through it are given back. The first tests call the
 * name, range and search functions directly, and the later ones drive a whole VqLibraryBinding.
 * Those later tests fill a LibraryFolder, build a binding on it, then compare the binding's
 * answers with evidence from outside it: the load log, the dynamic loader's own view, and counters
 * kept inside the loaded library. The log path travels in a process-wide environment variable, so
 * a LibraryFolder must exist before the first load it is meant to record.
 */
#include "support/TempFolder.h"

#include "processor/VqLibraryBinding.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The loader is exercised with real dlopen on small libraries built next to
// this test (see tests.cmake), copied under libvq's file names into a
// temporary folder. Every copy is a separate file, so each folder loads its
// own instance with its own counters.
namespace
{
// Maps the behaviour a test asks for to the built library that shows it; the build supplies the
// paths as macros. Lookups go through at(), so a misspelt key throws instead of quietly adding an
// empty entry.
const std::map<std::string, juce::File> testLibraries {
    { "good",           juce::File (VQTEST_LIB_GOOD) },
    { "range_5_6",      juce::File (VQTEST_LIB_RANGE_5_6) },
    { "range_0_3",      juce::File (VQTEST_LIB_RANGE_0_3) },
    { "range_negative", juce::File (VQTEST_LIB_RANGE_NEGATIVE) },
    { "no_range",       juce::File (VQTEST_LIB_NO_RANGE) },
    { "range_throws",   juce::File (VQTEST_LIB_RANGE_THROWS) },
    { "create_throws",  juce::File (VQTEST_LIB_CREATE_THROWS) },
    { "release_throws", juce::File (VQTEST_LIB_RELEASE_THROWS) },
};

struct Counters
{
    // The two -1 values mean that CreateApi has not run yet. They cannot be confused with a real
    // config flag, which is 0 or 1, or with the version 4 the tests expect.
    int created = 0, released = 0, releasedNull = 0, lastAbiVersion = -1, lastConfigWasNull = -1;
};

// A folder of libraries under chosen names, with a log of every load.
class LibraryFolder
{
public:
    // The libraries read this variable while they are being loaded, so it has to be set before a
    // binding opens one. With two folders alive, the one built later receives the log lines.
    LibraryFolder()
    {
        ::setenv ("VQTEST_LOAD_LOG", log.getFullPathName().toRawUTF8(), 1);
    }

    ~LibraryFolder()
    {
        ::unsetenv ("VQTEST_LOAD_LOG");
        // The log lies beside the folder, not in it, so removing the folder would leave it behind.
        log.deleteFile();
    }

    juce::String add (const std::string& library, const juce::String& name)
    {
        const auto target = folder.getChildFile (name);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_TRUE (testLibraries.at (library).copyFileTo (target)) << library;
        return target.getFullPathName();
    }

    void addText (const juce::String& name)
    {
        // Such a file passes the name search but fails in dlopen. No library code runs, so it
        // leaves no line in the log.
        folder.getChildFile (name).replaceWithText ("not a library");
    }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // Files loaded so far, in order.
    juce::StringArray loads() const
    {
        juce::StringArray lines;
        // A log that was never written reads as empty text, so a case without loads gives an empty
        // array rather than an error.
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

private:
    // A fresh name every time: the dynamic loader knows a library it keeps
    // loaded by its path, so a reused path would hand back a library from an
    // earlier case.
    testsupport::TempFolder temporary { "vqloader" };

public:
    // Members are initialised in declaration order: this one needs `temporary` above it, and `log`
    // needs this one. A folder "x" gets the log "x.log" next to it.
    juce::File folder = temporary.get();
    juce::File log = folder.getSiblingFile (folder.getFileName() + ".log");
};

// RTLD_NOLOAD yields a handle only if the library is already in memory, so asking does not load
// it. A successful call still adds a reference, and the dlclose takes it back; otherwise the check
// itself would keep the library loaded and falsify later checks.
bool isStillLoaded (const juce::String& path)
{
    if (auto* handle = ::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD))
    {
        ::dlclose (handle);
        return true;
    }

    return false;
}

// The file a resolved address belongs to.
juce::String fileOf (void* address)
{
    Dl_info info {};
    // An address in no loaded object, such as the null of an unresolved symbol, makes dladdr
    // return 0. The empty string then fails a path comparison instead of crashing the test.
    return ::dladdr (address, &info) != 0 && info.dli_fname != nullptr ? juce::String (info.dli_fname) : juce::String();
}

// Asks through the binding, so the numbers come from the very copy it accepted and not from
// another test's instance. If the symbol is missing, the test is marked as failed and the default
// values are returned.
Counters countersOf (VqLibraryBinding& binding)
{
    using CountersFunction = void (*) (int*, int*, int*, int*, int*);
    Counters c;

    if (auto* function = binding.resolveSymbol ("VqTestGetCounters"))
        reinterpret_cast<CountersFunction> (function) (&c.created, &c.released, &c.releasedNull,
                                                       &c.lastAbiVersion, &c.lastConfigWasNull);
    else
        ADD_FAILURE() << "no test library loaded";

    return c;
}
} // namespace

TEST (VqLibraryBinding, FileNumbers)
{
    struct Case { const char* name; std::optional<std::uint32_t> version; };

    // A name counts only if it is the exact, case-sensitive prefix followed by nothing but decimal
    // digits whose value fits 32 bits. Leading zeros are allowed, so "04" and "4" give the same
    // version.
    const Case cases[] = {
        { "libvq.so.4",          4u },
        { "libvq.so.04",         4u },
        { "libvq.so.0",          0u },
        { "libvq.so.4294967295", 4294967295u },
        { "libvq.so.4294967296", std::nullopt }, // 2^32 would wrap to 0
        { "libvq.so.4294967300", std::nullopt }, // ... and this one to 4
        { "libvq.so.99999999999999999999999", std::nullopt },
        { "libvq.so.",           std::nullopt },
        { "libvq.so",            std::nullopt },
        { "libvq.so.4a",         std::nullopt },
        { "libvq.so.+4",         std::nullopt },
        { "libvq.so.-4",         std::nullopt },
        { "libvq.so. 4",         std::nullopt },
        { "libvq.so.4.1",        std::nullopt },
        { "libvq.so.4 ",         std::nullopt },
        { "libvq.4.so",          std::nullopt },
        { "libVQ.so.4",          std::nullopt },
        { "xlibvq.so.4",         std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseVqLibraryFileVersion (c.name), c.version) << c.name;
}

TEST (VqLibraryBinding, AbiRangeMustHoldFour)
{
    struct Case { int min, max; bool compatible; };

    // Both bounds are compared as unsigned numbers. That is why -1 as a maximum admits 4, while -1
    // as a minimum becomes 4294967295 and shuts it out.
    const Case cases[] = {
        { 2, 4, true }, { 4, 4, true }, { 0, 100, true }, { 4, -1, true },  // -1 reads as 2^32 - 1
        { 5, 6, false }, { 0, 3, false }, { -1, 4, false }, { 0, 0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isVqAbiRangeCompatible (c.min, c.max), c.compatible) << c.min << ".." << c.max;
}

TEST (VqLibraryBinding, SearchListsOnlyWellNamedFiles)
{
    LibraryFolder libs;

    // Each name breaks the naming rule in its own way. 4294967300 is 2^32 + 4, so a wrapping
    // parser would list it as version 4.
    for (auto name : { "libvq.so.4a", "libvq.so.", "libvq.so.+4", "libvq.so. 4", "libvq.so.4294967300",
                       "libvq.so.4.1", "libvq.4.so", "libvq.so" })
        libs.addText (name);

    libs.addText ("libvq.so.04");
    libs.addText ("libvq.so.7");

    // Keyed by path, so the comparison does not depend on the order in which the directory is
    // listed.
    std::map<juce::String, std::uint32_t> found;

    for (const auto& candidate : findVersionedVqLibraries (libs.folder))
        found[candidate.path] = candidate.version;

    const std::map<juce::String, std::uint32_t> expected { { libs.path ("libvq.so.04"), 4u },
                                                           { libs.path ("libvq.so.7"), 7u } };
    EXPECT_EQ (found, expected);
}

TEST (VqLibraryBinding, SearchTakesTheFolderLiterally)
{
    // A folder whose name is itself a glob pattern must not match its
    // neighbours, and must still find its own files.
    const testsupport::TempFolder parent ("vqglob");
    // Read as a pattern, this name matches "libs-x": [s] takes the "s", * the "-" and ? the "x".
    // It does not match itself, since [s] cannot take a "[". A globbing search would therefore
    // return the neighbour's version 2 and miss version 3.
    const auto tricky = parent.child ("lib[s]*?");
    const auto neighbour = parent.child ("libs-x");
    ASSERT_TRUE (tricky.createDirectory());
    ASSERT_TRUE (neighbour.createDirectory());
    tricky.getChildFile ("libvq.so.3").replaceWithText ("x");
    neighbour.getChildFile ("libvq.so.2").replaceWithText ("x");

    const auto found = findVersionedVqLibraries (tricky);
    // Fatal on purpose, because the next lines index the first element.
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].path, tricky.getChildFile ("libvq.so.3").getFullPathName());
    EXPECT_EQ (found[0].version, 3u);
}

TEST (VqLibraryBinding, TrialOrderIsNewestFirstUpToFourThenUnversioned)
{
    LibraryFolder libs;

    for (auto name : { "libvq.so.2", "libvq.so.5", "libvq.so.4", "libvq.so.1", "libvq.so.3", "libvq.so.4294967295" })
        libs.addText (name);

    // Versions 5 and 4294967295 are dropped for being above 4. The plain "libvq.so" is listed last
    // although no such file was created: it is a fallback path to try, not a search result.
    const juce::StringArray expected { libs.path ("libvq.so.4"), libs.path ("libvq.so.3"), libs.path ("libvq.so.2"),
                                       libs.path ("libvq.so.1"), libs.path ("libvq.so") };
    EXPECT_EQ (getVqLibraryTrialOrder (libs.folder), expected);

    LibraryFolder empty;
    EXPECT_EQ (getVqLibraryTrialOrder (empty.folder), juce::StringArray { empty.path ("libvq.so") });
}

TEST (VqLibraryBinding, OpensInOrderAndStopsAtTheFirstCompatible)
{
    LibraryFolder libs;
    libs.add ("good", "libvq.so.5");        // newer than our ABI: never opened
    const auto four = libs.add ("range_5_6", "libvq.so.4");
    // Its file number is 2, yet it is accepted because the range it reports, 2..4, holds 4. The
    // number in the name settles the order of trial; the reported range settles acceptance.
    const auto two = libs.add ("good", "libvq.so.2");
    libs.add ("good", "libvq.so");

    VqLibraryBinding binding (libs.folder);
    EXPECT_EQ (binding.getLoadStatus(), VqLibraryBinding::loaded);
    EXPECT_EQ (fileOf (binding.resolveSymbol ("CreateApi")), two);

    // The missing entries matter as much as the two present: libvq.so.5 was skipped by its number,
    // and the plain file was not reached because version 2 had already been accepted.
    EXPECT_EQ (libs.loads(), (juce::StringArray { four, two }));
    EXPECT_FALSE (isStillLoaded (four)) << "a rejected library stays open";
    EXPECT_TRUE (isStillLoaded (two));

    // Once accepted, the library is not searched for again.
    binding.resolveSymbol ("ReleaseApi");
    binding.getLoadStatus();
    EXPECT_EQ (libs.loads().size(), 2);
}

TEST (VqLibraryBinding, StatusAndAcceptedFile)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, const char*>> files; // library ("" for a text file), file name
        int status;
        const char* accepted; // file name, or nullptr when nothing is accepted
    };

    // notInstalled means that no file with an acceptable name was found, and notUsable that there
    // was one but none could be accepted. A lone libvq.so.5 is notUsable even though its number
    // keeps it from being opened.
    const std::vector<Case> cases = {
        { "nothing installed",              {}, VqLibraryBinding::notInstalled, nullptr },
        { "only the unversioned file",      { { "good", "libvq.so" } }, VqLibraryBinding::loaded, "libvq.so" },
        { "leading zeros",                  { { "good", "libvq.so.04" } }, VqLibraryBinding::loaded, "libvq.so.04" },
        { "newest excludes four",           { { "range_5_6", "libvq.so.4" }, { "good", "libvq.so.3" } }, VqLibraryBinding::loaded, "libvq.so.3" },
        { "range below four",               { { "range_0_3", "libvq.so.4" } }, VqLibraryBinding::notUsable, nullptr },
        { "negative minimum",               { { "range_negative", "libvq.so.4" } }, VqLibraryBinding::notUsable, nullptr },
        { "range function missing",         { { "no_range", "libvq.so.4" } }, VqLibraryBinding::notUsable, nullptr },
        { "range function throws",          { { "range_throws", "libvq.so.4" } }, VqLibraryBinding::notUsable, nullptr },
        { "throwing one skipped",           { { "range_throws", "libvq.so.4" }, { "good", "libvq.so" } }, VqLibraryBinding::loaded, "libvq.so" },
        { "only newer than four",           { { "good", "libvq.so.5" } }, VqLibraryBinding::notUsable, nullptr },
        { "number overflows 32 bits",       { { "good", "libvq.so.4294967300" } }, VqLibraryBinding::notInstalled, nullptr },
        { "badly named files",              { { "good", "libvq.so.4a" }, { "good", "libvq.so." }, { "good", "libvq.so.4.0" } }, VqLibraryBinding::notInstalled, nullptr },
        { "not a library",                  { { "", "libvq.so" } }, VqLibraryBinding::notUsable, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Declared before the binding, so the binding is destroyed first, while its files and log
        // still exist.
        LibraryFolder libs;

        for (const auto& [library, name] : c.files)
        {
            if (library.empty())
                libs.addText (name);
            else
                libs.add (library, name);
        }

        VqLibraryBinding binding (libs.folder);
        EXPECT_EQ (binding.getLoadStatus(), c.status);

        auto* symbol = binding.resolveSymbol ("CreateApi");

        if (c.accepted == nullptr)
            EXPECT_EQ (symbol, nullptr);
        else
            EXPECT_EQ (fileOf (symbol), libs.path (c.accepted));

        // Files that could never be candidates are never even opened.
        if (c.status == VqLibraryBinding::notInstalled)
        {
            // The files in these cases are working libraries, not text, so opening one by mistake
            // would leave a line in the log.
            EXPECT_TRUE (libs.loads().isEmpty()) << libs.loads().joinIntoString (", ");
        }
    }
}

TEST (VqLibraryBinding, ApiObjectIsReleasedExactlyOnce)
{
    LibraryFolder libs;
    libs.add ("good", "libvq.so.4");
    VqLibraryBinding binding (libs.folder);

    auto api = binding.createApi();
    ASSERT_NE (api, nullptr);

    auto c = countersOf (binding);
    EXPECT_EQ (c.created, 1);
    EXPECT_EQ (c.lastAbiVersion, 4);
    EXPECT_EQ (c.lastConfigWasNull, 1);

    // The last owner gives it back, once.
    auto secondOwner = api;
    api.reset();
    // The remaining owner still holds the object, so dropping the first reference must not reach
    // ReleaseApi.
    EXPECT_EQ (countersOf (binding).released, 0);
    secondOwner.reset();

    c = countersOf (binding);
    EXPECT_EQ (c.released, 1);
    EXPECT_EQ (c.releasedNull, 0);

    // Two objects, two releases.
    {
        auto a = binding.createApi();
        auto b = binding.createApi();
        // Both objects are alive here, so equal pointers could not come from a reused address.
        EXPECT_NE (a, b);
    }

    c = countersOf (binding);
    // One object from the first part plus two from the block above.
    EXPECT_EQ (c.created, 3);
    EXPECT_EQ (c.released, 3);
}

TEST (VqLibraryBinding, FailedCreationStillReleasesNullOnce)
{
    LibraryFolder libs;
    libs.add ("create_throws", "libvq.so.4");
    VqLibraryBinding binding (libs.folder);

    {
        // The inner scope ends the owner's life before the counters are read. Even an owner
        // holding null passes its pointer to ReleaseApi, which is what releasedNull counts.
        auto api = binding.createApi();
        EXPECT_EQ (api, nullptr);
    }

    const auto c = countersOf (binding);
    // The test library notes the version before it throws and counts a creation only afterwards.
    // Hence 4 here with created still 0, whereas -1 would mean the call was never made.
    EXPECT_EQ (c.lastAbiVersion, 4) << "CreateApi was not called";
    EXPECT_EQ (c.created, 0);
    EXPECT_EQ (c.released, 0);
    EXPECT_EQ (c.releasedNull, 1);
}

TEST (VqLibraryBinding, ThrowingReleaseIsDiscarded)
{
    LibraryFolder libs;
    libs.add ("release_throws", "libvq.so.4");
    VqLibraryBinding binding (libs.folder);

    auto api = binding.createApi();
    ASSERT_NE (api, nullptr);
    EXPECT_NO_THROW (api.reset());
    // The library counts the release and deletes the object before throwing, so the count is 1
    // although the call failed.
    EXPECT_EQ (countersOf (binding).released, 1);
}

TEST (VqLibraryBinding, NoUsableLibraryGivesNullObjectAndNoCalls)
{
    LibraryFolder libs;
    libs.add ("range_5_6", "libvq.so.4");
    VqLibraryBinding binding (libs.folder);

    {
        auto api = binding.createApi();
        EXPECT_EQ (api, nullptr);
    }

    // The library was tried at creation and once more at release, and
    // closed again each time.
    const auto four = libs.path ("libvq.so.4");
    // Two lines also show that the library was really unloaded in between: its load hook does not
    // run again for a copy still in memory.
    EXPECT_EQ (libs.loads(), (juce::StringArray { four, four }));
    EXPECT_FALSE (isStillLoaded (four));
}

TEST (VqLibraryBinding, LibraryInstalledLaterIsFoundByTheNextSearch)
{
    LibraryFolder libs;
    VqLibraryBinding binding (libs.folder);
    // A failed search is not remembered. Both this call and the next find nothing, and the same
    // binding still picks up the file added afterwards.
    EXPECT_EQ (binding.getLoadStatus(), VqLibraryBinding::notInstalled);
    EXPECT_EQ (binding.resolveSymbol ("CreateApi"), nullptr);

    libs.add ("good", "libvq.so.3");
    EXPECT_EQ (binding.getLoadStatus(), VqLibraryBinding::loaded);
    EXPECT_EQ (fileOf (binding.resolveSymbol ("CreateApi")), libs.path ("libvq.so.3"));
}
