#include "processor/VqLibraryBinding.h"
#include "libvq/LibvqTestSupport.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// /proc lists a thread a moment longer than it runs, and a thread the loop
// starts carries the loop's name until it names itself: counts are read
// once they have settled.
bool settlesAt (const std::function<size_t()>& count, size_t expected)
{
    return vqtest::waitUntil ([&] { return count() == expected; }, 2000);
}

size_t messageThreadCount()
{
    return messageThreads().size();
}

// The loop's own thread: the oldest of that name (threads it starts are
// younger and only carry its name for a moment).
int loopThread()
{
    const auto threads = messageThreads();
    return threads.empty() ? 0 : *std::min_element (threads.begin(), threads.end());
}
} // namespace

TEST (VqLibraryAbi, TheLoaderAcceptsTheBuiltLibrary)
{
    EXPECT_EQ (library().getLoadStatus(), VqLibraryBinding::loaded);
    EXPECT_EQ (getVqLibraryTrialOrder (juce::File (VQ_LIBRARY_FOLDER))[0], juce::String (VQ_LIBRARY_FILE));

    Dl_info info {};
    ASSERT_NE (::dladdr (library().resolveSymbol ("CreateApi"), &info), 0);
    EXPECT_EQ (juce::String (info.dli_fname), juce::String (VQ_LIBRARY_FILE));
}

TEST (VqLibraryAbi, ExportsExactlyTheFiveFunctions)
{
    juce::ChildProcess nm;
    ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", VQ_LIBRARY_FILE }));
    const auto output = nm.readAllProcessOutput();
    ASSERT_EQ (nm.getExitCode(), 0u) << output;

    std::set<juce::String> names;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.trim().isNotEmpty())
            names.insert (line.fromLastOccurrenceOf (" ", false, false));

    EXPECT_EQ (names, (std::set<juce::String> { "CreateApi", "CreateAssistantServer", "GetVqAbiVersionRange",
                                                "ReleaseApi", "ReleaseAssistantServer" })) << output;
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

    EXPECT_TRUE (settlesAt (messageThreadCount, 1));
    EXPECT_TRUE (settlesAt (poolAndOtherThreads, before + 2 * 6));

    releaseApi (first);
    EXPECT_TRUE (settlesAt (poolAndOtherThreads, before + 6)) << "the released object's pool is still there";

    releaseApi (second);
    EXPECT_TRUE (messageLoopEndsWithinASecond());
    EXPECT_TRUE (settlesAt (poolAndOtherThreads, before));
    // The timer thread ends on its own after the release, maybe a little later.
    EXPECT_TRUE (settlesAt ([] { return vqtest::threadsNamed ("JUCE Timer").size(); }, 0));
}

TEST (VqLibraryAbi, ReleaseAndImmediateRecreateKeepTheMessageThread)
{
    auto* api = createApi (nullptr, 4);
    ASSERT_NE (api, nullptr);
    ASSERT_TRUE (settlesAt (messageThreadCount, 1));
    const auto loop = loopThread();

    for (int i = 0; i < 20; ++i)
    {
        releaseApi (api);
        api = createApi (nullptr, 4);
        ASSERT_NE (api, nullptr);
        EXPECT_EQ (loopThread(), loop) << "cycle " << i;
    }

    releaseApi (api);
    EXPECT_TRUE (messageLoopEndsWithinASecond());

    // A new object after the loop has ended gets a new one.
    api = createApi (nullptr, 4);
    ASSERT_NE (api, nullptr);
    EXPECT_TRUE (settlesAt (messageThreadCount, 1));
    releaseApi (api);
    EXPECT_TRUE (messageLoopEndsWithinASecond());
}

TEST (VqLibraryAbi, TheProcessorsOwnerReleasesItsObjectOnce)
{
    ASSERT_TRUE (messageLoopEndsWithinASecond());
    const auto before = poolAndOtherThreads();

    auto owner = library().createApi();
    ASSERT_NE (owner, nullptr);
    EXPECT_TRUE (settlesAt (poolAndOtherThreads, before + 6));

    auto secondOwner = owner;
    owner.reset();
    EXPECT_TRUE (settlesAt (poolAndOtherThreads, before + 6)) << "released while still owned";

    secondOwner.reset();
    EXPECT_TRUE (settlesAt (poolAndOtherThreads, before));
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

TEST (VqLibraryAbi, AnUnreadableSessionFileIsSetAsideAndCreationSucceeds)
{
    const auto folder = vqtest::testHome().getChildFile (".config/VQ");
    const auto sessionFile = folder.getChildFile (".production.session");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (sessionFile.replaceWithText ("\x01\x02 not json"));

    auto* api = createApi (nullptr, 4);
    EXPECT_NE (api, nullptr);
    releaseApi (api);

    EXPECT_FALSE (sessionFile.exists());
    EXPECT_EQ (folder.getChildFile (".production.session.corrupt").loadFileAsString(), "\x01\x02 not json");
    folder.deleteRecursively();
    EXPECT_TRUE (messageLoopEndsWithinASecond());
}
