#include "processor/VqLibraryBinding.h"
#include "libvq/LibvqTestSupport.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

// The built libvq.so.4 loaded for real, the way the plug-in loads it: with
// dlopen, through the plug-in's own loader, on the build folder. Nothing
// here uses an installed copy.
namespace
{
using RangeFunction = void (*) (int*, int*);
using CreateFunction = vq::Api* (*) (const void*, int);
using ReleaseFunction = void (*) (vq::Api*);

// The record CreateApi reads, declared as a host declares it: five texts.
struct Config
{
    const char* assistantApiBaseUrl;
    const char* accountApiBaseUrl;
    const char* loginBaseUrl;
    const char* oauthClientId;
    const char* environment;
};

VqLibraryBinding& library()
{
    static VqLibraryBinding binding { juce::File (VQ_LIBRARY_FOLDER) };
    return binding;
}

template <typename Function>
Function entry (const char* name)
{
    return reinterpret_cast<Function> (library().resolveSymbol (name));
}

vq::Api* createApi (const void* config, int abiVersion)
{
    return entry<CreateFunction> ("CreateApi") (config, abiVersion);
}

void releaseApi (vq::Api* api)
{
    entry<ReleaseFunction> ("ReleaseApi") (api);
}

// Threads other than the library's message loop and its JUCE timer: the
// request pools, whose threads Linux shows under their creator's name.
size_t poolAndOtherThreads()
{
    size_t count = 0;

    for (const auto& task : vqtest::processThreads())
        if (task.name != "vq::messages" && task.name != "JUCE Timer")
            ++count;

    return count;
}

std::vector<int> messageThreads()
{
    return vqtest::threadsNamed ("vq::messages");
}

// A released object's pool is gone when ReleaseApi returns; its message
// loop follows within a second once no object is left.
bool messageLoopEndsWithinASecond()
{
    return vqtest::waitUntil ([] { return messageThreads().empty(); }, 1000);
}
} // namespace

TEST (VqLibraryAbi, TheLoaderAcceptsTheBuiltLibrary)
{
    EXPECT_EQ (library().getStatus(), VqLibraryBinding::loaded);
    EXPECT_EQ (getVqLibraryTrialOrder (juce::File (VQ_LIBRARY_FOLDER))[0], juce::String (VQ_LIBRARY_FILE));

    Dl_info info {};
    ASSERT_NE (::dladdr (library().resolveSymbol ("CreateApi"), &info), 0);
    EXPECT_EQ (juce::String (info.dli_fname), juce::String (VQ_LIBRARY_FILE));
}

TEST (VqLibraryAbi, ExportsExactlyTheThreeFunctions)
{
    juce::ChildProcess nm;
    ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", VQ_LIBRARY_FILE }));
    const auto output = nm.readAllProcessOutput();
    ASSERT_EQ (nm.getExitCode(), 0u) << output;

    std::set<juce::String> names;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.trim().isNotEmpty())
            names.insert (line.fromLastOccurrenceOf (" ", false, false));

    EXPECT_EQ (names, (std::set<juce::String> { "CreateApi", "GetVqAbiVersionRange", "ReleaseApi" })) << output;
}

TEST (VqLibraryAbi, VersionRangeSkipsNullPointers)
{
    auto range = entry<RangeFunction> ("GetVqAbiVersionRange");
    ASSERT_NE (range, nullptr);

    range (nullptr, nullptr);

    int low = -7, high = -7;
    range (&low, nullptr);
    range (nullptr, &high);
    EXPECT_EQ (low, 2);
    EXPECT_EQ (high, 4);

    low = high = 0;
    range (&low, &high);
    EXPECT_EQ (low, 2);
    EXPECT_EQ (high, 4);
}

TEST (VqLibraryAbi, CreatesForVersionsTwoToFourOnly)
{
    const Config blank { nullptr, nullptr, nullptr, nullptr, nullptr };
    const Config empty { "", "", "", "", "" };
    const Config local { "http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", "client", "staging" };

    struct Case { const void* config; int version; bool created; };
    const Case cases[] = {
        { nullptr, 1, false }, { nullptr, 5, false }, { nullptr, 0, false }, { nullptr, -1, false },
        { nullptr, 2, true }, { nullptr, 3, true }, { nullptr, 4, true },
        { &blank, 4, true }, { &empty, 4, true }, { &local, 2, true }, { &local, 5, false },
    };

    for (const auto& c : cases)
    {
        auto* api = createApi (c.config, c.version);
        EXPECT_EQ (api != nullptr, c.created) << "version " << c.version;
        releaseApi (api);
    }

    releaseApi (nullptr);
    EXPECT_TRUE (messageLoopEndsWithinASecond());
}

TEST (VqLibraryAbi, OneMessageThreadAndSixPoolThreadsPerObject)
{
    ASSERT_TRUE (messageLoopEndsWithinASecond());
    const auto before = poolAndOtherThreads();

    auto* first = createApi (nullptr, 4);
    auto* second = createApi (nullptr, 4);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    EXPECT_EQ (messageThreads().size(), 1u);
    EXPECT_EQ (poolAndOtherThreads(), before + 2 * 6);

    releaseApi (first);
    EXPECT_EQ (poolAndOtherThreads(), before + 6) << "the released object's pool is still there";

    releaseApi (second);
    EXPECT_TRUE (messageLoopEndsWithinASecond());
    EXPECT_EQ (poolAndOtherThreads(), before);
    EXPECT_TRUE (vqtest::threadsNamed ("JUCE Timer").empty());
}

TEST (VqLibraryAbi, ReleaseAndImmediateRecreateKeepTheMessageThread)
{
    auto* api = createApi (nullptr, 4);
    ASSERT_NE (api, nullptr);
    const auto loop = messageThreads();
    ASSERT_EQ (loop.size(), 1u);

    for (int i = 0; i < 20; ++i)
    {
        releaseApi (api);
        api = createApi (nullptr, 4);
        ASSERT_NE (api, nullptr);
        EXPECT_EQ (messageThreads(), loop) << "cycle " << i;
    }

    releaseApi (api);
    EXPECT_TRUE (messageLoopEndsWithinASecond());

    // A new object after the loop has ended gets a new one.
    api = createApi (nullptr, 4);
    ASSERT_NE (api, nullptr);
    EXPECT_EQ (messageThreads().size(), 1u);
    releaseApi (api);
    EXPECT_TRUE (messageLoopEndsWithinASecond());
}

TEST (VqLibraryAbi, TheProcessorsOwnerReleasesItsObjectOnce)
{
    ASSERT_TRUE (messageLoopEndsWithinASecond());
    const auto before = poolAndOtherThreads();

    auto owner = library().createApi();
    ASSERT_NE (owner, nullptr);
    EXPECT_EQ (poolAndOtherThreads(), before + 6);

    auto secondOwner = owner;
    owner.reset();
    EXPECT_EQ (poolAndOtherThreads(), before + 6) << "released while still owned";

    secondOwner.reset();
    EXPECT_EQ (poolAndOtherThreads(), before);
    EXPECT_TRUE (messageLoopEndsWithinASecond());
}

TEST (VqLibraryAbi, CreatedOnOneHostThreadReleasedOnAnother)
{
    for (int i = 0; i < 5; ++i)
    {
        vq::Api* api = nullptr;
        std::thread ([&api] { api = createApi (nullptr, 4); }).join();
        ASSERT_NE (api, nullptr);
        std::thread ([api] { releaseApi (api); }).join();
    }

    EXPECT_TRUE (messageLoopEndsWithinASecond());
}
